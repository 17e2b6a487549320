#pragma once
// The personal-data page: profile photo and its change, the membership pass,
// the fee summary and the loans (`RiepilogoPersonale`), the certificate expiry (read only), shooting
// hand, birth date and the club's custom fields (`agg`).
//
// Every keystroke goes into the archer record in memory; `ritardoSalvataggio` (1500 ms)
// after the last one `set_dp` is sent through SalvataggioScheda (ArchivioRecord::salvaDatiPersonali).
// A picked birth date is sent at once; a keystroke's pending delay still sends
// again when it ends. The title bar shows "Salvataggio...", "Salvato ✓" (cleared
// after `durataConferma`, 2 s, when unchanged) or "Errore ❌" (refused, or not even kept on
// the device), and the photo change's own texts ("Foto Aggiornata ✓" also for
// `durataConferma`). A change kept on the device while the server is out of reach is no
// error: only the quiet unsent mark shows it.
// Back waits for a pending save, then closes. A change of card number (the
// assistance mode) reloads photo, fees and loans after the frame.
#include "json.h"
#include "riepilogo_personale.h"
#include "salvataggio_scheda.h"

#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QDate>
#include <QMap>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace tk {
class CampoTesto;
}

class DatiPersonaliPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DatiPersonaliPage(QWidget *genitore = nullptr);

    bool richiestaIndietro() override;
    QString statoSalvataggio() const { return m_statoSalvataggio; }
    bool quoteInCaricamento() const { return m_riepilogoQuote->inCaricamento(); }
    bool caricamentoPrestiti() const { return m_prestiti->inCaricamento(); }

    // For pages made from now on.
    static inline std::chrono::milliseconds ritardoSalvataggio{1500};
    static inline std::chrono::milliseconds durataConferma{2000};

    // The day the birth-date picker starts on: `testo` as day/month/year (a day or
    // month beyond its range carries over) when it lies in [1 Jan 1900, oggi], else oggi.
    static QDate dataInizialeNascita(const QString &testo, const QDate &oggi);
    // The certificate expiry as shown: "Nessuna data registrata", "dd/MM/yyyy" or the text.
    static QString testoCertificato(const QString &scadenza);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;
    bool eventFilter(QObject *oggetto, QEvent *evento) override;

private:
    QWidget *costruisciCampo(const QString &etichetta, const QString &chiave, bool isAgg = false);
    void scrivi(const QString &chiave, bool isAgg, const QString &testo);
    QCoro::Task<> selezionaDataNascita();
    void impostaStato(const QString &stato);
    QCoro::Task<> esciDopoSalvataggio();
    void caricaTutto();
    // The store of the personal data; notes on `pagina` whether a failure kept the change pending.
    static QCoro::Task<ArchivioAllenamenti::EsitoSalvataggio> memorizza(QPointer<DatiPersonaliPage> pagina);
    void _caricaRiepilogoContabile() { m_riepilogoQuote->carica(); }
    void _caricaPrestitiUtente() { m_prestiti->carica(); }
    QWidget *_buildSezioneContabilita() { return m_riepilogoQuote->costruisci(); }
    QWidget *_buildSezioneMagazzino() { return m_prestiti->costruisci(); }

    // The photo (the file of `percorsoFotoProfilo`; nullopt for a card that has none).
    std::optional<QString> getPercorsoFoto() const;
    void caricaFotoEsistente();
    QCoro::Task<> cambiaFotoProfilo();
    void fotoNonCambiata(const QString &errore);

    RiepilogoPersonale *const m_riepilogoQuote;      // children of the page
    RiepilogoPersonale *const m_prestiti;
    QString m_tesseraCorrente;
    QString m_statoSalvataggio;
    QMap<QString, tk::CampoTesto *> m_controllers;
    std::optional<QString> m_fotoProfilo;
    bool m_uscitaInCorso = false;
    bool m_inSospeso = false;   // the last store failed on the channel, the change kept on the device
    SalvataggioScheda m_salvataggio;   // last: destroyed first, its flush still finds the state
};
