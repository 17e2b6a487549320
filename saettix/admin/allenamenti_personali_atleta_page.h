#pragma once
// The personal trainings an athlete shares with the instructors
// ("get_allenamenti_publici"), in the server's order; a tap opens the read-only
// detail.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoroTask>

class AllenamentiPersonaliAtletaPage : public tk::Pagina
{
    Q_OBJECT
public:
    AllenamentiPersonaliAtletaPage(QString tessera, QString nomeAtleta, QWidget *genitore = nullptr);

    const Json &allenamenti() const { return m_allenamenti; }
    bool caricamento() const { return _caricamento; }

    QCoro::Task<> _caricaAllenamenti();

signals:
    void caricamentoFinito();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    const QString m_tessera, m_nomeAtleta;
    Json m_allenamenti = Json::array();
    bool _caricamento = true;
};
