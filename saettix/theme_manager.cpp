/*
 * Holds the application's theme mode in one static notifier and loads and stores it through the
 * preference. `imposta` emits `cambiato` only on a real change, so a stored "system" at start
 * emits nothing.
 */
#include "theme_manager.h"

#include "preferenze.h"
#include "toolkit/console.h"

NotificatoreTema ThemeManager::themeModeNotifier;

void NotificatoreTema::imposta(tk::ModalitaTema m)
{
    if (m == m_valore)
        return;
    m_valore = m;
    emit cambiato(m);
}

QCoro::Task<> ThemeManager::init()
{
    const QString nome = Preferenze::temaSelezionato.valore();
    if (nome == QLatin1String("light"))
        themeModeNotifier.imposta(tk::ModalitaTema::Chiaro);
    else if (nome == QLatin1String("dark"))
        themeModeNotifier.imposta(tk::ModalitaTema::Scuro);
    else
        themeModeNotifier.imposta(tk::ModalitaTema::Sistema);
    co_return;
}

QCoro::Task<> ThemeManager::changeTheme(tk::ModalitaTema mode)
{
    themeModeNotifier.imposta(mode);
    QString errore;
    // The mode is applied before saving, so a failed save is only logged and the switch holds for
    // this session.
    if (!Preferenze::temaSelezionato.imposta(tk::nomeModalita(mode), &errore))
        tk::console(QStringLiteral("Errore salvataggio tema: ") + errore);
    co_return;
}
