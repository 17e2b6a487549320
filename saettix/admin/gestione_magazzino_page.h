#pragma once
// The warehouse: the items with the pieces free ("Inventario") and every loan with a
// search and a status filter ("Prestiti & Storico"); lending and returns through two
// dialogs, each change followed by a full reload. Both lists are tk::ElencoSchede:
// the replies are read on a worker while the spinner turns. The items are shown by name,
// then code, numbers within them as numbers; their rows are made when painted and shown
// before the loans are asked for. Every `Cambiamenti::magazzino` reloads it; the item
// detail and the "Presta" dialog of an item a load no longer holds (deleted elsewhere)
// are closed with the reason.
#include "comando.h"
#include "json.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <vector>

class DettaglioArticoloMagazzinoPage;
class QLabel;
namespace tk {
class Dialogo;
class Schede;
}

class GestioneMagazzinoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GestioneMagazzinoPage(QWidget *genitore = nullptr);

    const Json &inventario() const;
    const Json &prestiti() const { return m_prestiti; }
    bool caricamento() const { return m_caricamento; }
    tk::Schede *schede() const { return m_schede; }
    tk::ElencoSchede *elencoInventario() const { return m_elencoInventario; }
    tk::ElencoSchede *elencoPrestiti() const { return m_elencoPrestiti; }   // null until its tab is shown
    // Whether a loan passes the search text and the status filter.
    static bool passaFiltro(const Json &prestito, const QString &ricerca, const QString &filtroStato);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    QCoro::Task<> caricaDati();
    QCoro::Task<> mostraDialogPrestito(Json articolo);
    QCoro::Task<> mostraDialogRestituzione(Json prestito);
    QCoro::Task<> apriEditor();
    QCoro::Task<> apriDettaglio(Json articolo);
    // Sends a loan or a return (a failure or a refusal shows in red), then reloads.
    QCoro::Task<> inviaModifica(Comando comando, QString cosa);
    void costruisciInventario();
    QWidget *tabPrestiti();
    void costruisciPrestiti();
    void aggiornaAttesa();
    class ModelloArticoli;

    // A loan's row and what its filter reads, made once per load.
    struct RigaPrestito
    {
        tk::Scheda scheda;
        QString arciere, articolo;   // lower-cased
        bool aperto = false;
    };
    struct Letto
    {
        std::optional<Json> lista;   // none: the reply is no list
        QString errore;
        std::vector<RigaPrestito> prestiti;
    };
    static Letto leggiInventario(QByteArray risposta);
    static Letto leggiPrestiti(QByteArray risposta);

    Json m_prestiti = Json::array();
    bool m_caricamento = true;          // until both lists are read
    bool m_attesaInventario = true;     // the spinner stands until the inventory is read
    QString m_filtroStato = QStringLiteral("Tutti");
    QString m_ricerca;

    tk::Schede *m_schede = nullptr;
    QWidget *m_attesa = nullptr;
    std::vector<RigaPrestito> m_righePrestiti;
    QWidget *m_tabInventario = nullptr, *m_tabPrestiti = nullptr;
    tk::ElencoSchede *m_elencoInventario = nullptr, *m_elencoPrestiti = nullptr;
    ModelloArticoli *m_modelloInventario = nullptr;
    tk::ModelloSchedeFisse *m_modelloPrestiti = nullptr;
    QLabel *m_vuotoInventario = nullptr, *m_vuotoPrestiti = nullptr;
    QMetaObject::Connection m_ascolto;
    // What is open over an item, and which item (`id_articolo` as text).
    void chiudiSeEliminato();
    QPointer<DettaglioArticoloMagazzinoPage> m_dettaglio;
    QPointer<tk::Dialogo> m_dialogoPrestito;
    QString m_articoloAperto;
};
