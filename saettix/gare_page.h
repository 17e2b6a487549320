#pragma once
// The followed competitions: page 2 of the home shell. Lists vet[0] by first day
// under month headings (a withdrawn one-turn manual record is left out), opens
// the detail, the registered archers and the national search. At set-up and
// after every `DatiGlobali::triggerAggiornamento` it removes the manual records
// whose first day lies more than 48 hours back, then stores `vet`. The list is one
// tk::ElencoSchede keyed by each record's `codice`.
#include "json.h"

#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QDateTime>

#include <vector>

namespace tk {
class ElencoSchede;
class ModelloSchedeFisse;
}

class GarePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GarePage(QWidget *genitore = nullptr);

    // The records listed, in the shown order.
    static std::vector<Json> gareElencate();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    void onDatiAggiornati();
    QCoro::Task<> pulisciGarePassateAsync();
    static QDateTime dataDaTesto(const QString &testo);
    static QString getNomeMese(int mese);

    QMetaObject::Connection m_ascolto;
    tk::ElencoSchede *m_elenco;
    tk::ModelloSchedeFisse *m_modello;
};
