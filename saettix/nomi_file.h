#pragma once
// Names of the files that travel between the application and the club server: the
// stored name a file is sent under, the name shown for it, its extension.
//
//     const QString nome = NomiFile::nomeMemorizzato(f.nome);   // "1700000000000_foto_1.jpg"
//     NomiFile::nomeVisualizzato(nome);                         // "foto 1.jpg"
#include <QString>

#include <functional>

class NomiFile
{
public:
    NomiFile() = delete;

    // The last segment of a path after "/" and after "\".
    static QString nomeBase(const QString &percorso);
    // Milliseconds of `orologio` (the local clock by default), "_", then `nome` with
    // blanks, "|", "/", "\" and control characters as "_".
    static QString nomeMemorizzato(const QString &nome, const std::function<qint64()> &orologio = {});
    // The text after the first "_" with the other "_" as blanks; `nome` when it has none.
    static QString nomeVisualizzato(const QString &nome);
    // After the last ".", lower-cased; the whole name lower-cased when there is none.
    static QString estensione(const QString &nome);
    static bool isImmagine(const QString &estensione);   // jpg, jpeg, png
};
