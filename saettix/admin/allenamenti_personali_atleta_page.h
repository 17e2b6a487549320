#pragma once
// The personal trainings an athlete shares with the instructors
// ("get_allenamenti_publici"), in the server's order; a tap opens the read-only
// detail. One tk::ElencoSchede; the reply is read and its rows made on a worker.
#include "json.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/pagina.h"

#include <QCoroTask>

class AllenamentiPersonaliAtletaPage : public tk::Pagina
{
    Q_OBJECT
public:
    AllenamentiPersonaliAtletaPage(QString tessera, QString nomeAtleta, QWidget *genitore = nullptr);

    const Json &allenamenti() const { return m_allenamenti; }
    bool caricamento() const { return m_caricamento; }
    tk::ElencoSchede *elenco() const { return m_elenco; }

    QCoro::Task<> caricaAllenamenti();

signals:
    void caricamentoFinito();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    const QString m_tessera, m_nomeAtleta;
    Json m_allenamenti = Json::array();
    bool m_caricamento = true;
    tk::ElencoSchede *m_elenco = nullptr;
    tk::ModelloSchedeFisse *m_modello = nullptr;
};
