#pragma once
// The base of the staff pages that list the club's archers: a search field filtering
// card, part 1 and part 2 one by one over one tk::ElencoSchede of cards, the spinner
// while loading, and the loading itself (the reply read and its cards made on a worker).
//
//     MiaPagina::MiaPagina() : PaginaArcieri(QStringLiteral("Cerca atleta..."), &schedaArciere) {}
//     void MiaPagina::costruisci(QWidget *area)
//     {
//         if (QVBoxLayout *testa = costruisciElenco(area)) { ... under the search field ... }
//     }
//     void MiaPagina::rigaPremuta(const Json &riga, const QString &) { ... }
#include "elenco_arcieri.h"
#include "json.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/pagina.h"

#include <QCoroTask>

class QLineEdit;
class QVBoxLayout;

class PaginaArcieri : public tk::Pagina
{
    Q_OBJECT
public:
    const Json &arcieri() const { return m_arcieri; }
    const Json &arcieriFiltrati() const { return m_arcieriFiltrati; }
    bool caricamento() const { return m_caricamento; }
    QLineEdit *campoRicerca() const { return m_controllerRicerca; }
    tk::ElencoSchede *elenco() const { return m_elenco; }

    void filtraArcieri(const QString &testo);

protected:
    // `suggerimento` in the empty search field; `scheda` makes one row's card (on a worker too).
    PaginaArcieri(const QString &suggerimento, ElencoArcieri::FaiScheda scheda, QWidget *genitore);

    // The spinner while loading (nullptr back); else the search head over the list, and
    // the head's column (the search field in it) back for what goes under the field.
    QVBoxLayout *costruisciElenco(QWidget *area);
    // `ElencoArcieri::carica`, then `mostra`; a failure is a console line `erroreConsole` + cause
    // and an empty page. `conSpinner`: the spinner shows while it loads.
    QCoro::Task<> caricaElenco(QString erroreConsole, bool conSpinner);
    // Loading ends with `elenco`, prepared for `ricerca`: filtered again if the search changed meanwhile.
    void mostra(ElencoArcieri elenco, const QString &ricerca);
    // A tap on row `riga` (`pulsante` "") or on one of its buttons.
    virtual void rigaPremuta(const Json &riga, const QString &pulsante) = 0;

    bool m_caricamento = true;
    Json m_arcieri = Json::array();
    Json m_arcieriFiltrati = Json::array();
    QLineEdit *m_controllerRicerca = nullptr;

private:
    void mostraFiltrati(std::vector<tk::Scheda> righe);

    ElencoArcieri::FaiScheda m_scheda;
    tk::ElencoSchede *m_elenco = nullptr;
    tk::ModelloSchedeFisse *m_modello = nullptr;
};
