#pragma once
// One athlete's hub for the instructor: the note, the shared personal trainings,
// the score chart and the assigned trainings by month. "Assegna" and the
// details' whole-list saves are offered only once a load succeeded. Reloads on
// every change of `DatiGlobali::triggerAggiornamento` while open.
//
// The list is shared with the detail screen (`std::shared_ptr`), which updates a
// training's instructions in it after a save. The trainings are rows of one
// tk::ElencoSchede under the fixed block, made on a worker, scrolling with the page.
#include "json.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QString>

#include <memory>

class HubAllenamentiAtletaPage : public tk::Pagina
{
    Q_OBJECT
public:
    HubAllenamentiAtletaPage(QString tessera, QString parteNome1, QString parteNome2, QWidget *genitore = nullptr);

    QString nomeAtleta() const { return m_parteNome2 + QLatin1Char(' ') + m_parteNome1; }
    const Json &allenamenti() const { return *m_allenamenti; }
    bool caricamento() const { return m_caricamento; }
    // A load succeeded: the whole-list actions are offered.
    bool caricato() const { return m_caricato; }
    int caricamenti() const { return m_caricamenti; }
    tk::ElencoSchede *elenco() const { return m_elenco; }

    QCoro::Task<> caricaAllenamenti();
    QCoro::Task<> apriNuovo();
    QCoro::Task<> apriDettaglio(int indice);

signals:
    void caricamentoFinito();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    QWidget *bloccoFisso();

    const QString m_tessera, m_parteNome1, m_parteNome2;
    std::shared_ptr<Json> m_allenamenti = std::make_shared<Json>(Json::array());
    bool m_caricamento = true;
    bool m_caricato = false;
    int m_caricamenti = 0;
    QMetaObject::Connection m_ascoltatore;
    tk::ElencoSchede *m_elenco = nullptr;
    tk::ModelloSchedeFisse *m_modello = nullptr;
};
