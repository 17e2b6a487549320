#pragma once
// A window for the toolkit tests: a navigator with one page holding a text field, shown,
// active and exposed; and the theme applied at once.
//
//     prova::Finestra f;                 // 800 x 600
//     f.pagina->campo->setFocus();
//     tk::Overlay *o = f.overlay();
#include "toolkit/tk.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace prova {

class PaginaVuota : public tk::Pagina
{
protected:
    void costruisci(QWidget *area) override
    {
        auto *c = new QVBoxLayout(area);
        campo = new QLineEdit;
        campo->setObjectName(QStringLiteral("campoPagina"));
        c->addWidget(campo);
    }

public:
    QLineEdit *campo = nullptr;
};

struct Finestra
{
    QWidget w;
    tk::Navigatore *nav;
    PaginaVuota *pagina;
    explicit Finestra(QSize dimensione = {800, 600})
    {
        w.resize(dimensione);
        nav = new tk::Navigatore(&w);
        auto *l = new QVBoxLayout(&w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(nav);
        pagina = new PaginaVuota;
        nav->push(pagina);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    tk::Overlay *overlay() { return tk::Overlay::di(&w); }
};

inline void applicaTema(bool scuro)
{
    tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
}

} // namespace prova
