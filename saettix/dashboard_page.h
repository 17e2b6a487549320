#pragma once
// The home dashboard: page 1 of the home shell. What it shows comes from the
// session (DatiGlobali) and from the shell as data (board preview, profile
// photo, whether the server message is expanded); what it asks of the shell
// goes through `Azioni`. Cards: server message, birthday, certificate banner,
// profile, "Strumenti", board, competitions, and the staff button by role.
#include "json.h"
#include "tipi_server.h"

#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QImage>

#include <functional>
#include <optional>

class DashboardPage : public tk::Pagina
{
    Q_OBJECT
public:
    struct Azioni
    {
        std::function<void()> primaDellaCostruzione;   // the shell's card-change check
        std::function<void()> messaggioToccato;        // flip the expanded flag
        std::function<void()> bachecaChiusa;           // reload the preview
        std::function<void()> datiPersonaliChiusi;     // photo refresh
    };

    explicit DashboardPage(QWidget *genitore = nullptr);

    void impostaAzioni(Azioni azioni) { m_azioni = std::move(azioni); }
    // Take effect at the next build.
    void impostaMessaggi(Json messaggi);
    const Json &messaggi() const { return m_ultimiMessaggi; }
    void impostaFoto(std::optional<QImage> foto) { m_foto = std::move(foto); }
    void impostaMessaggioEspanso(bool si) { m_messaggioEspanso = si; }

    // Label and icon of the staff button; nullopt for none.
    struct PulsanteStaff
    {
        QString testo;
        QString icona;
    };
    static std::optional<PulsanteStaff> pulsanteStaff(const QString &ruoli, bool assistenza);
    // Whether a board message has attachments (`paths_allegati` a non-empty JSON list).
    static bool haAllegati(const MessaggioBacheca &messaggio);
    // The "Le mie gare" address.
    static QString indirizzoMieGare(bool scuro);

protected:
    void costruisci(QWidget *area) override;

private:
    class GraficoMieGare *m_graficoGare = nullptr;   // kept across builds: one load per card
    QCoro::Task<> apriDatiPersonali();
    QCoro::Task<> apriBacheca();
    void apriWeb(const QString &indirizzo);

    Azioni m_azioni;
    Json m_ultimiMessaggi = Json::array();
    std::optional<QImage> m_foto;
    bool m_messaggioEspanso = false;
};
