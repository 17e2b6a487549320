#pragma once
// The staff's answers to the registration and unsubscription requests: every
// request of every competition, by turn, each with its status menu. A change reads
// the athlete's followed competitions, edits the one entry and sends the list back.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QHash>
#include <QMetaObject>

class IscrittiGareAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit IscrittiGareAdminPage(QWidget *genitore = nullptr);

    const Json &iscritti() const { return _iscritti; }
    bool caricamento() const { return _caricamento; }
    bool tuttoEspanso() const { return _tuttoEspanso; }

    QCoro::Task<> _caricaIscritti();
    QCoro::Task<> _cambiaStato(QString codice, int turno, QString tessera, QString stato, bool disiscrizione);
    void alternaTutto();
    void _mostraLegenda();

protected:
    void impostazione() override;
    void eliminazione() override;
    void costruisci(QWidget *area) override;

private:
    QWidget *rigaRichiesta(const QString &codice, int turno, const Json &riga);
    void espansioneCambiata(const QString &codice, bool aperta);

    Json _iscritti = Json::object();
    bool _caricamento = true;
    QHash<QString, bool> _espanse;
    bool _tuttoEspanso = false;
    bool _occupato = false;
    QMetaObject::Connection m_ascoltatore;
};
