#pragma once
// One competition: organiser, place, date and type; the athlete's registration
// for each turn (left out with `daLite`) with registering (the choices asked by
// `FoglioIscrizioneGara`) and unsubscribing;
// the invitation and the weather in the system browser. Shows the athlete's own
// record of vet[0] when it follows the competition, else `gara` as handed over;
// rebuilt on every `DatiGlobali::triggerAggiornamento`.
//
// A registration or unsubscription that the server did not take is undone (the
// record of that `codice` goes back to what it held, in memory and locally) and
// a red message says so; it never looks done.
#include "foglio_iscrizione_gara.h"
#include "json.h"

#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QPixmap>

#include <optional>

class DettaglioGaraPage : public tk::Pagina
{
    Q_OBJECT
public:
    DettaglioGaraPage(Json gara, bool daLite, QWidget *genitore = nullptr);

    const Json &gara() const { return m_gara; }
    bool daLite() const { return m_daLite; }

    QString nomeSocieta() const { return m_nomeSocieta; }
    QString urlLogoSocieta() const { return m_urlLogoSocieta; }
    bool logoCaricato() const { return !m_logo.isNull(); }
    // The addresses of "Leggi Invito" and "Vedi Meteo" in the current theme.
    QString indirizzoInvito() const;
    QString indirizzoMeteo() const;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    int trovaIndiceLocale() const;
    QWidget *costruisciRigaInfo(const QString &icona, const QString &etichetta, const QString &valore);
    QWidget *costruisciTurno(const Json &record, int turno, int turni, bool chiusa, bool primoLibero);
    QCoro::Task<> caricaInfoSocieta();
    QCoro::Task<> caricaLogo(QString indirizzo);
    QCoro::Task<> caricaPreferenze();
    QCoro::Task<> gestisciIscrizione(int turno, bool disiscrivi, QString voce);
    void mostraDialogoIscrizione(int turno, int indice);
    QCoro::Task<> apriFoglioIscrizione(int turno, int indice);
    QCoro::Task<> salvaEInviaNotifica(QString frase, QString codice, std::optional<Json> precedente,
                                      bool disiscrizione);

    const Json m_gara;
    const bool m_daLite;
    QString m_nomeSocieta = QStringLiteral("Caricamento...");
    QString m_urlLogoSocieta;
    FoglioIscrizioneGara::Preferite m_preferite;   // the registration choices last remembered
    QPixmap m_logo;
    QString m_logoDi;   // the address whose logo is loaded or loading
    QMetaObject::Connection m_ascolto;
};
