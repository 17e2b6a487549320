#pragma once
// The one helper for "after every wait, check that the page is still shown".
//
//     QCoro::Task<> ElencoArchiPage::mostraAggiungiArco()    // saettix/elenco_archi_page.cpp
//     {
//         tk::Guardia g(this);                       // before the first co_await
//         QCoro::Task<tk::Esito<Json>> invioBase = chiediOggetto(Comando(QStringLiteral("get_base")));
//         const tk::Esito<Json> base = co_await invioBase;   // the task named, never a temporary
//         TK_ESCI_SE_CHIUSA(g);                      // after EVERY co_await
//         m_modelli = json::lista(*base, "Archi"); ricostruisci();
//     }
//
// A Guardia is true while its object exists and has not been closed: a page
// that was popped, replaced or disposed (tk::Pagina), a dialog or sheet that
// was closed (tk::Modale) reads as closed at once, even before Qt deletes it.
// Any other QObject reads as closed once destroyed. Copyable; cheap.
#include <QObject>
#include <QPointer>

namespace tk {

class Guardia
{
public:
    Guardia() = default;
    explicit Guardia(const QObject *o) : m_o(const_cast<QObject *>(o)) {}

    bool viva() const;
    explicit operator bool() const { return viva(); }

private:
    QPointer<QObject> m_o;
};

// Marks `o` as closed for every Guardia on it (pages and dialogs do it themselves).
void segnaChiuso(QObject *o);
bool chiuso(const QObject *o);

} // namespace tk

// Leaves the coroutine (co_return with no value) when the guard's object is gone.
// For a Task<T> with a value, write: if (!g) co_return T{};
#define TK_ESCI_SE_CHIUSA(guardia) \
    do { if (!(guardia)) co_return; } while (false)
