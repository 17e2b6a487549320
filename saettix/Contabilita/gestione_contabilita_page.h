#pragma once
// The accounting years: list with search, new year (from zero or carried over), delete,
// and the year screen for a tapped year. Reloads on a `Cambiamenti::contabilita` of the
// years ("anni": one made or deleted elsewhere) and whenever the year screen closes.
#include "Contabilita/anno_contabile.h"
#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>

namespace tk {
class CampoTesto;
}

class GestioneContabilitaPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GestioneContabilitaPage(QWidget *genitore = nullptr);

    const std::vector<AnnoContabile> &anni() const { return m_anni; }
    bool caricamento() const { return m_caricamento; }

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    QCoro::Task<> caricaAnni();
    QCoro::Task<> mostraDialogNuovoAnno();
    QCoro::Task<> eliminaAnno(qint64 idAnno, QString nomeAnno);
    QCoro::Task<> apriAnno(AnnoContabile anno);
    QWidget *cardAnno(const AnnoContabile &anno);

    std::vector<AnnoContabile> m_anni;
    bool m_caricamento = true;
    QString m_ricerca;
    tk::CampoTesto *m_cerca = nullptr;
    QMetaObject::Connection m_ascolto;
};
