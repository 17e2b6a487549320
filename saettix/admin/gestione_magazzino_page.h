#pragma once
// The warehouse: the items with the pieces free ("Inventario") and every loan with a
// search and a status filter ("Prestiti & Storico"); lending and returns through two
// dialogs, each change followed by a full reload.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>

class QLabel;
namespace tk {
class CampoTesto;
class Schede;
}

class GestioneMagazzinoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GestioneMagazzinoPage(QWidget *genitore = nullptr);

    const Json &inventario() const { return _inventario; }
    const Json &prestiti() const { return _prestiti; }
    bool caricamento() const { return _caricamento; }
    tk::Schede *schede() const { return m_schede; }
    // Whether a loan passes the search text and the status filter.
    static bool passaFiltro(const Json &prestito, const QString &ricerca, const QString &filtroStato);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    QCoro::Task<> _caricaDati();
    QCoro::Task<> _mostraDialogPrestito(Json articolo);
    QCoro::Task<> _mostraDialogRestituzione(Json prestito);
    QCoro::Task<> apriEditor();
    QCoro::Task<> apriDettaglio(Json articolo);
    // Sends a loan or a return, then reloads; a channel failure ends the busy state.
    QCoro::Task<> inviaModifica(QString comando, QString cosa);
    void costruisciInventario();
    void costruisciPrestiti();
    void aggiornaAttesa();

    Json _inventario = Json::array();
    Json _prestiti = Json::array();
    bool _caricamento = true;
    QString _filtroStato = QStringLiteral("Tutti");
    QString _ricerca;

    tk::Schede *m_schede = nullptr;
    QWidget *m_attesa = nullptr;
    QWidget *m_tabInventario = nullptr, *m_corpoInventario = nullptr;
    QWidget *m_tabPrestiti = nullptr, *m_corpoPrestiti = nullptr;
    tk::CampoTesto *m_cerca = nullptr;
    QMetaObject::Connection m_ascolto;
};
