#pragma once
// The staff's notice board: the paged, searchable list of the members' board with
// a selection mode (long press, the card's menu or its check box), deletion of one
// or of the selected messages, "Nuovo Messaggio" for the composer and, on a tap,
// the staff detail. The list reloads when the composer or the detail return true.
#include "json.h"

#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QList>

class ElencoMessaggiBacheca;
namespace tk {
struct Scheda;
}

class GestioneBachecaAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GestioneBachecaAdminPage(QWidget *genitore = nullptr);

    ElencoMessaggiBacheca *elenco() const { return m_elenco; }
    bool modalitaSelezione() const { return m_modalitaSelezione; }
    const QList<qint64> &selezionati() const { return m_selezionati; }

    QCoro::Task<> eliminaSingolo(qint64 id);
    QCoro::Task<> eliminaSelezionati();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    void decora(tk::Scheda &s, const Json &m) const;
    void aggiungi(qint64 id);
    void togli(qint64 id);
    void inverti(qint64 id);
    void esciDallaSelezione();
    void aggiornaSelezione();
    void toccato(const Json &m);
    QCoro::Task<> apriEditor();
    QCoro::Task<> apriDettaglio(Json m);

    ElencoMessaggiBacheca *m_elenco;
    bool m_modalitaSelezione = false;
    QList<qint64> m_selezionati;   // in the order of selection
};
