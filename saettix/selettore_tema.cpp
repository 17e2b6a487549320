/*
 * Keeps three segments in step with the theme mode. A tap changes the theme, and every notified
 * change, from here or elsewhere, selects the matching segment again.
 */
#include "selettore_tema.h"

#include "theme_manager.h"

namespace {

// Same order as the segments built in the constructor, so a segment's index picks its mode.
constexpr tk::ModalitaTema modi[] = {tk::ModalitaTema::Chiaro, tk::ModalitaTema::Scuro, tk::ModalitaTema::Sistema};

} // namespace

SelettoreTema::SelettoreTema(QWidget *genitore)
    : tk::Segmenti({{QStringLiteral("Chiaro"), QStringLiteral("light_mode")},
                    {QStringLiteral("Scuro"), QStringLiteral("dark_mode")},
                    {QStringLiteral("Sistema"), QStringLiteral("settings_suggest")}},
                   genitore)
{
    setObjectName(QStringLiteral("selettoreTema"));
    for (int i = 0; i < conteggio(); ++i)
        segmento(i)->setObjectName(QStringLiteral("segmento") + segmento(i)->text());
    connect(this, &tk::Segmenti::scelto, this, [this](int i) {
        ThemeManager::changeTheme(modi[i]);
        aggiorna();
    });
    connect(&ThemeManager::themeModeNotifier, &NotificatoreTema::cambiato, this, [this] { aggiorna(); });
    aggiorna();
}

void SelettoreTema::aggiorna()
{
    const tk::ModalitaTema attuale = ThemeManager::themeModeNotifier.valore();
    for (int i = 0; i < conteggio(); ++i)
        if (modi[i] == attuale)
            impostaSelezionato(i);
}
