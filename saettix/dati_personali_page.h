#pragma once
// The personal-data page: profile photo and its change, the membership pass,
// the fee summary and the loans, the certificate expiry (read only), shooting
// hand, birth date and the club's custom fields (`agg`).
//
// Every keystroke goes into the archer record in memory; `ritardoSalvataggio` (1500 ms)
// after the last one `set_dp` is sent through SalvataggioScheda (ArchivioRecord::salvaDatiPersonali).
// A picked birth date is sent at once; a keystroke's pending delay still sends
// again when it ends. The title bar shows "Salvataggio...", "Salvato ✓" (cleared
// after `durataConferma`, 2 s, when unchanged) or "Errore ❌", and the photo change's own
// texts ("Foto Aggiornata ✓" also for `durataConferma`).
// Back waits for a pending save, then closes. A change of card number (the
// assistance mode) reloads photo, fees and loans after the frame.
#include "json.h"
#include "salvataggio_scheda.h"

#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QDate>
#include <QMap>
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
    QString statoSalvataggio() const { return _statoSalvataggio; }
    bool quoteInCaricamento() const { return _caricamentoQuote; }
    bool prestitiInCaricamento() const { return _caricamentoPrestiti; }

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
    QWidget *_creaCampo(const QString &etichetta, const QString &chiave, bool isAgg = false);
    void scrivi(const QString &chiave, bool isAgg, const QString &testo);
    QCoro::Task<> _selezionaDataNascita();
    void impostaStato(const QString &stato);
    QCoro::Task<> esciDopoSalvataggio();
    void caricaTutto();

    // The photo (the file of `percorsoFotoProfilo`; nullopt for a card that has none).
    std::optional<QString> _getPercorsoFoto() const;
    void _caricaFotoEsistente();
    QCoro::Task<> _cambiaFotoProfilo();
    void fotoNonCambiata(const QString &errore);

    QCoro::Task<> _caricaRiepilogoContabile();
    QCoro::Task<> _caricaPrestitiUtente();
    QWidget *_buildSezioneContabilita();
    QWidget *_buildSezioneMagazzino();
    QWidget *cardSezione(QWidget *contenuto);

    QString _tesseraCorrente;
    QString _statoSalvataggio;
    QMap<QString, tk::CampoTesto *> _controllers;
    std::optional<QString> _fotoProfilo;
    Json _riepilogoQuote = Json::array();
    bool _caricamentoQuote = true;
    Json _prestiti = Json::array();
    bool _caricamentoPrestiti = true;
    int m_generazione = 0;   // loads of an earlier card number drop their reply
    QMap<QString, bool> m_aperte;
    bool m_uscitaInCorso = false;
    SalvataggioScheda m_salvataggio;   // last: destroyed first, its flush still finds the state
};
