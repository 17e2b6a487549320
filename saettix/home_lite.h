#pragma once
// The Lite page's home face, once the Lite identity is known: three kept-alive pages
// (national search, home with the identity, tools and competitions chart, Lite
// trainings) with a bottom bar and, on the home page, the settings drawer "Impostazioni
// Lite" with the backups, the theme and the exits. It reads the identity and keeps the
// trainings list of DatiLite; the Lite page coordinates what its entries ask for.
//
//     m_home = new HomeLite(this, m_dati);       // the Lite page: guards, dialogs, the view
//     impostaBarraInferiore(m_home->barra());
//     m_home->costruisci(area);                  // the home face's build
//
// The view is made at its first build and anew after "Elimina Tutto ed Esci" (`azzera`).
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class DatiLite;
class QWidget;
namespace tk {
class BarraNavigazione;
class Pagina;
class VistaPagine;
}

class HomeLite : public QObject
{
    Q_OBJECT
public:
    HomeLite(tk::Pagina *pagina, DatiLite &dati);

    // The score page's list index of a Lite sheet type (0 for unknown ones).
    static int indiceTipo(const QString &tipo);

    tk::BarraNavigazione *barra() const { return m_barra; }
    int pagina() const { return m_paginaCorrente; }
    tk::VistaPagine *vistaPagine() const { return m_controllerPagine; }

    // The title bar, the view and the bottom bar.
    void costruisci(QWidget *area);
    // The access face shows: no bottom bar, no drawer.
    void nascondi();
    // The home and trainings pages rebuilt from the data.
    void ricostruisciPagine();
    // Back to the home page, the drawer closed, the view gone until the next build.
    void azzera();

signals:
    void allenamentiCambiati();   // one added or removed, saving
    void ricaricaRichiesta();     // after a score page: the stored data again
    void importaRichiesto();
    void esportaRichiesto();
    void eliminaTuttoRichiesto();

private:
    void creaVista();
    void costruisciPaginaHome(QWidget *area);
    void costruisciPaginaAllenamenti(QWidget *area);
    void aggiungiAllenamento();
    QCoro::Task<> chiediEliminazione(int indice);
    void eliminaAllenamento(int indice);
    QCoro::Task<> apriAllenamento(int indice);
    void apriDrawer();
    void costruisciDrawer(QWidget *pannello);
    QCoro::Task<> chiediEliminaTutto();

    tk::Pagina *m_pagina;
    DatiLite &m_dati;
    int m_paginaCorrente = 1;
    tk::VistaPagine *m_controllerPagine = nullptr;
    QString m_tipoNuovoAllenamento = QStringLiteral("score18");
    tk::BarraNavigazione *m_barra = nullptr;
    QWidget *m_titolo = nullptr;
    QPointer<tk::Pagina> m_paginaHome, m_paginaAllenamenti;
};
