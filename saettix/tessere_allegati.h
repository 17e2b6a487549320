#pragma once
// The tiles of an attachments section and their previews: the pictures of the files
// waiting or sent (by their key) and of the record's listed files (by their path) are
// decoded on a worker at tile size for the page's screen, kept, and the page rebuilt as
// each arrives; `griglia` lays the tiles out on each build.
//
//     TessereAllegati m_tessere{pagina, 120};
//     m_tessere.decodificaFile(voce.chiave, voce.file.b64, [this, k] { return inCoda(k); });
//     col->addWidget(m_tessere.griglia(inviati, elenco, attesa, {.apri = ..., .togli = ...}));
#include "lettura_file.h"
#include "trasferimento_a_pacchetti.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class GrigliaTessere;
namespace tk { class Pagina; }

// A file of a section's queue and its preview's key.
struct VoceInCoda
{
    FileDaCaricare file;
    quint64 chiave = 0;
};

class TessereAllegati
{
public:
    TessereAllegati(tk::Pagina *pagina, int lato);

    int lato() const { return m_lato; }
    QImage anteprimaFile(quint64 chiave) const { return m_anteprimeFile.value(chiave); }
    QImage anteprimaElenco(const QString &path) const { return m_anteprimeElenco.value(path); }
    void togliFile(quint64 chiave) { m_anteprimeFile.remove(chiave); }
    void svuotaFile() { m_anteprimeFile.clear(); }
    void togliElenco(const QString &path) { m_anteprimeElenco.remove(path); }

    // A queued file's preview, kept when `ancora()` still holds once decoded.
    QCoro::Task<> decodificaFile(quint64 chiave, QString b64, std::function<bool()> ancora);
    // The listed pictures' previews not decoded yet, one after the other while `attuale()`.
    QCoro::Task<> decodificaElenco(QList<VoceAllegato> voci, std::function<bool()> attuale);

    struct Azioni
    {
        bool gestione = false;    // the listed files show the bin instead of opening
        bool veloAttesa = false;  // the files waiting are veiled "In attesa"
        std::function<void(int indice)> apri;
        std::function<void(const QString &path)> elimina;
        std::function<void(quint64 chiave)> togli;
    };
    // The files already sent (no cross), the listed ones, then those waiting (a cross).
    GrigliaTessere *griglia(const QList<VoceInCoda> &inviati, const QList<VoceAllegato> &elenco,
                            const QList<VoceInCoda> &attesa, const Azioni &azioni) const;

private:
    tk::Pagina *m_pagina;
    int m_lato;
    QHash<quint64, QImage> m_anteprimeFile;
    QHash<QString, QImage> m_anteprimeElenco;   // by path
};
