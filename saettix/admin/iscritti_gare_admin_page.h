#pragma once
// The staff's answers to the registration and unsubscription requests: every
// request of every competition, by turn, each with its status menu. A change reads
// the athlete's followed competitions, edits the one entry and sends the list back.
// One tk::ElencoSchede: a competition is a card split over rows (its head, then
// per turn a header row and the request rows); the reply is read on a worker.
#include "competizioni.h"
#include "json.h"
#include "tipi_server.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QHash>
#include <QMetaObject>

#include <optional>
#include <vector>

class IscrittiGareAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit IscrittiGareAdminPage(QWidget *genitore = nullptr);

    const Json &iscritti() const { return m_iscritti; }
    bool caricamento() const { return m_caricamento; }
    bool tuttoEspanso() const { return m_tuttoEspanso; }
    bool espansa(const QString &codice) const { return m_espanse.value(codice); }
    tk::ElencoSchede *elenco() const { return m_elenco; }

    QCoro::Task<> caricaIscritti();
    QCoro::Task<> cambiaStato(QString codice, int turno, QString tessera, QString stato, bool disiscrizione);
    void alternaTutto();
    void mostraLegenda();

protected:
    void impostazione() override;
    void eliminazione() override;
    void costruisci(QWidget *area) override;

private:
    void espansioneCambiata(const QString &codice, bool aperta);
    void costruisciRighe();
    void apriStati(const QModelIndex &i, tk::Menu *menu);

    // What a model row stands for: a competition's head, a turn header or a request.
    struct Riga
    {
        QString codice;
        int turno = -1;                          // -1: the head
        std::optional<Competizioni::RigaIscrizione> richiesta;
    };

    IscrizioniPerGara m_iscritti = Json::object();
    bool m_caricamento = true;
    QHash<QString, bool> m_espanse;
    bool m_tuttoEspanso = false;
    bool m_occupato = false;
    QMetaObject::Connection m_ascoltatore;
    std::vector<Riga> m_righe;
    tk::ElencoSchede *m_elenco = nullptr;
    tk::ModelloSchedeFisse *m_modello = nullptr;
};
