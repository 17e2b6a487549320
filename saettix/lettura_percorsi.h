#pragma once
// The road of picked paths to files for upload, the same for every screen that picks
// files: each path in turn is checked (room left, kind, size), read on a worker, its
// picture prepared, and handed on; what is refused is told on the page as the options ask.
//
//     auto lettura = leggiPercorsi(this, percorsi, {.posti = [this] { return 10 - conteggio(); },
//                                                   .testoTroppoGrande = QStringLiteral("%1 supera i 20MB.")},
//                                  [this](FileDaCaricare f) -> QCoro::Task<bool> { accoda(f); co_return true; });
//     const EsitoLettura esito = co_await lettura;
#include "lettura_file.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct OpzioniLettura
{
    // The room left for files (checked before and after each read); none: no limit.
    std::function<int()> posti;
    bool limiteDimensione = true;   // files over `massimo` are refused before they are read
    QString testoTroppoGrande;      // "%1" the file's name; empty: refused without a message
    // The reader's own limit in bytes (over it a file is unreadable); 0: none.
    qint64 massimo = LetturaFile::dimensioneMassima;
    // Pictures only: any other file is refused with this orange text, "%1" its extension;
    // empty: every kind is read.
    QString testoFormato;
    bool mostraIlleggibile = false;   // an unreadable file's cause shows in red
    std::function<void(const QString &percorso)> illeggibile;
    bool fermaSeIlleggibile = false;
    // Set: a picture that cannot be prepared is refused and handed here (which says so);
    // none: it goes as its own bytes.
    std::function<void(const QString &percorso)> nonPreparata;
};

// Finita: every path was tried; Piena: no room left for the rest; Fermata: an
// unreadable file (with `fermaSeIlleggibile`) or `prendi` stopped it; Chiusa: the page went.
enum class EsitoLettura { Finita, Piena, Fermata, Chiusa };

// Reads `percorsi` in turn and hands each file to `prendi` (false stops). A refused
// file shows its message on `pagina`.
QCoro::Task<EsitoLettura> leggiPercorsi(QWidget *pagina, QStringList percorsi, OpzioniLettura o,
                                        std::function<QCoro::Task<bool>(FileDaCaricare)> prendi);
