#pragma once
// The base of the staff lists of archers (the administrator's archers management
// and the athletes manager): the "get_tessere" rows without "base" rows, a search
// field filtering card, part 1 and part 2 one by one, the add-archer dialog with
// its server-made password and the delete dialog. The derived page configures
// titles, counts and reply rules and makes the rows (tk::Scheda cards of one
// tk::ElencoSchede; a reply is read and its rows made on a worker).
//
// The generated password is shown only in the add dialog: it is never written to
// the console and goes away with the dialog.
#include "json.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/pagina.h"

#include <QCoroTask>

class QLineEdit;
class QLabel;
namespace tk {
class Dialogo;
}

class ListaArcieriPage : public tk::Pagina
{
    Q_OBJECT
public:
    struct Configurazione
    {
        QString titolo;
        QString suggerimento;
        bool spinnerARicarica = false;    // every load shows the spinner
        bool richiediParentesi = true;    // a reply must begin with "[" once trimmed
        bool escludiPropria = false;      // leaves the user's own card out
        bool conteggioMostrati = false;   // "Arcieri totali: " counts the shown rows
        bool trovati = true;              // "Trovati: " while searching
        QString consoleNonJson;           // the console line of a reply refused by the "[" test
        // One row's card; called on a worker too, so it reads only the row.
        tk::Scheda (*scheda)(const Json &riga) = nullptr;
    };

    explicit ListaArcieriPage(Configurazione configurazione, QWidget *genitore = nullptr);

    const Json &arcieri() const { return _arcieri; }
    const Json &arcieriFiltrati() const { return _arcieriFiltrati; }
    bool caricamento() const { return _caricamento; }
    QLineEdit *campoRicerca() const { return _controllerRicerca; }
    tk::ElencoSchede *elenco() const { return m_elenco; }

    QCoro::Task<> _caricaArcieri();
    void _filtraArcieri(const QString &testo);
    QCoro::Task<> _mostraDialogAggiungi();
    QCoro::Task<> _mostraDialogElimina(Json riga);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    // A tap on row `riga` (`pulsante` "") or on one of its buttons.
    virtual void rigaPremuta(const Json &riga, const QString &pulsante) = 0;

    bool _caricamento = true;
    Json _arcieri = Json::array();
    Json _arcieriFiltrati = Json::array();
    QLineEdit *_controllerRicerca = nullptr;

private:
    QCoro::Task<> creaAtleta(tk::Dialogo *d);
    void mostraFiltrati(std::vector<tk::Scheda> righe);
    Configurazione m_conf;
    tk::ElencoSchede *m_elenco = nullptr;
    tk::ModelloSchedeFisse *m_modello = nullptr;
};
