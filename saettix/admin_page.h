#pragma once
// The staff entry point: one card per management area the roles text grants
// (case-sensitive token tests on Sessione::ruoli, read at every build; rebuilt
// on `Cambiamenti::ruoli`).
// Holds no data and sends no command; each card pushes its area's screen.
#include "toolkit/pagina.h"

#include <QStringList>

#include <functional>

namespace tk {
class Card;
}

class AdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit AdminPage(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;

private:
    tk::Card *_buildAdminCard(const QString &icona, const QString &titolo, const QString &descrizione,
                              std::function<void()> azione);
    // Pushes an area's page, open while the roles hold one of `ruoli` (cambio_ruoli.h).
    void apri(tk::Pagina *pagina, const QStringList &ruoli);
};
