#pragma once
// The base of the staff lists of archers (the administrator's archers management
// and the athletes manager): the "get_tessere" rows without "base" rows, the search
// and list of PaginaArcieri, the add-archer dialog with
// its server-made password and the delete dialog. The derived page configures
// titles, counts and reply rules and makes the rows (tk::Scheda cards of one
// tk::ElencoSchede; a reply is read and its rows made on a worker). It reloads on every
// `Cambiamenti::arcieri` (an archer added or deleted elsewhere).
//
// The generated password is shown only in the add dialog: it is never written to
// the console and goes away with the dialog.
#include "admin/pagina_arcieri.h"
#include "json.h"

#include <QCoroTask>

class QLabel;
namespace tk {
class Dialogo;
}

class ListaArcieriPage : public PaginaArcieri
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

    QCoro::Task<> caricaArcieri();
    QCoro::Task<> mostraDialogAggiungi();
    QCoro::Task<> mostraDialogElimina(Json riga);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> creaAtleta(tk::Dialogo *d);
    Configurazione m_conf;
};
