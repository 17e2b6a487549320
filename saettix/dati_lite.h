#pragma once
// What the Lite mode keeps on the device: the identity (card number, name, club) in the
// preferences "lite_tessera", "lite_nome", "lite_societa", and the trainings in the Lite
// trainings file (FileAllenamentiLite), which this object registers as the score pages'
// ArchivioLite until `chiudiArchivio`. It never uses the command channel or the archer
// record.
//
//     DatiLite dati;                          // the Lite page's, for its whole life
//     if (dati.carica()) ...                  // the identity of an earlier session
//     dati.identifica(tessera, nome, societa);
//     const tk::Esito<> salvato = co_await dati.salva();
#include "json.h"

#include "toolkit/esito.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class FileAllenamentiLite;

class DatiLite
{
public:
    DatiLite();
    ~DatiLite();
    DatiLite(const DatiLite &) = delete;
    DatiLite &operator=(const DatiLite &) = delete;

    bool identificato() const { return m_identificato; }
    const QString &tessera() const { return m_tessera; }
    const QString &nome() const { return m_nome; }
    const QString &societa() const { return m_societa; }
    const Json &allenamenti() const { return m_allenamenti; }

    // The identity known; the trainings already in the file stay: they are the user's only copy.
    void identifica(QString tessera, QString nome, QString societa);
    // The identity the preferences hold, with the file's trainings; false (nothing
    // changed) when none is stored.
    bool carica();

    void aggiungiAllenamento(Json record);   // first in the list
    void rimuoviAllenamento(int indice);     // an index of the list
    void sostituisciAllenamenti(Json lista);

    // The identity and the whole list written; a failure is also a console line.
    QCoro::Task<tk::Esito<>> salva();
    // The same, its failure only the console line; the list on screen stays.
    QCoro::Task<> salvaSenzaAttendere();
    // The preferences and the file removed (failures are console lines); nothing known.
    void elimina();

    // The score pages save into the file only while the Lite page lives.
    void chiudiArchivio();

private:
    void caricaAllenamenti();

    bool m_identificato = false;
    QString m_tessera, m_nome, m_societa;
    Json m_allenamenti = Json::array();
    std::unique_ptr<FileAllenamentiLite> m_archivio;
};
