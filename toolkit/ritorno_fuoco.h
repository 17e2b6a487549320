#pragma once
// tk::RitornoFuoco: where the keyboard focus stood when something opened over it (a
// page pushed, a dialog, a sheet, the drawer, a face of the page shown in place of
// another), to give it back when that closes.
//
//     tk::RitornoFuoco ritorno = tk::RitornoFuoco::qui(this);   // as it opens
//     ...
//     ritorno.ripristina();                                      // once it has closed
//
// The navigator and tk::Modale do it for every push and every dialog; a page calls it
// only for faces of its own (`tk::Pagina::ripristinaFuocoDopoRicostruzione`).
// Giving it back: the widget itself while it is shown and enabled; else the one that
// took its place in the same page or panel (a rebuild made it again: same object name
// and kind, the same place among those of that name); else the Tab stop of that page
// nearest to where it stood. A tk::ElencoSchede keeps its current card and button
// itself, across reloads too (by the row's key, else the nearest card).
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tk {

class RitornoFuoco
{
public:
    RitornoFuoco() = default;
    // The focus of `w`'s window now; within `radice` only when one is given (the
    // page's own remembered focus otherwise, when the focus is outside it).
    static RitornoFuoco qui(const QWidget *w, QWidget *radice = nullptr);
    // `w` as if it had the focus, in the page or panel that holds it.
    static RitornoFuoco di(QWidget *w, QWidget *radice = nullptr);

    bool valido() const { return !m_radice.isNull(); }
    QWidget *widget() const { return m_widget; }
    QWidget *radice() const { return m_radice; }

    enum class Sostituto {
        Uguale,      // only the widget or the one rebuilt in its place
        Vicino,      // or else the nearest Tab stop
    };
    // Gives the focus back; false when nothing in its page or panel could take it
    // (gone or hidden).
    bool ripristina(Qt::FocusReason motivo = Qt::OtherFocusReason, Sostituto fin = Sostituto::Vicino) const;

    // Hides `w` while something stands in its place (a spinner while it loads again),
    // or shows it back. A focus inside it waits on its page meanwhile, and comes back
    // as it shows again unless it has been moved elsewhere.
    static void nascondiPerUnPo(QWidget *w, bool nascosto);

    // The page or panel a focus in `w` belongs to: a dialog's panel, the page of a
    // navigator (a page inside another counts as the outer one's), else the window.
    static QWidget *radiceDi(const QWidget *w);

private:
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_radice;
    QString m_nome;
    QByteArray m_classe;
    int m_ordinale = -1;   // among the stops of that name and kind
    QPoint m_centro;       // in the root's coordinates
};

} // namespace tk
