#pragma once
// The base of the staff lists of archers (the administrator's archers management
// and the athletes manager): the "get_tessere" rows without "base" rows, a search
// field filtering card, part 1 and part 2 one by one, the add-archer dialog with
// its server-made password and the delete dialog. The derived page configures
// titles, counts and reply rules and builds the rows.
//
// The generated password is shown only in the add dialog: it is never written to
// the console and goes away with the dialog.
#include "json.h"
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
    };

    explicit ListaArcieriPage(Configurazione configurazione, QWidget *genitore = nullptr);

    const Json &arcieri() const { return _arcieri; }
    const Json &arcieriFiltrati() const { return _arcieriFiltrati; }
    bool caricamento() const { return _caricamento; }
    QLineEdit *campoRicerca() const { return _controllerRicerca; }

    QCoro::Task<> _caricaArcieri();
    void _filtraArcieri(const QString &testo);
    QCoro::Task<> _mostraDialogAggiungi();
    QCoro::Task<> _mostraDialogElimina(Json riga);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    // One card of the list.
    virtual QWidget *rigaArciere(const Json &riga) = 0;

    bool _caricamento = true;
    Json _arcieri = Json::array();
    Json _arcieriFiltrati = Json::array();
    QLineEdit *_controllerRicerca = nullptr;

private:
    QCoro::Task<> creaAtleta(tk::Dialogo *d);
    Configurazione m_conf;
};
