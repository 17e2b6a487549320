#pragma once
// The theme mode of the whole application, remembered under "tema_selezionato".
// The root component follows `themeModeNotifier`; the drawer's selector calls
// changeTheme.
#include <QCoroTask>
#include <QObject>

#include "toolkit/tema.h"

// An observable theme mode (initially system).
class NotificatoreTema : public QObject
{
    Q_OBJECT
public:
    tk::ModalitaTema valore() const { return m_valore; }
    void imposta(tk::ModalitaTema m);

signals:
    void cambiato(tk::ModalitaTema m);

private:
    tk::ModalitaTema m_valore = tk::ModalitaTema::Sistema;
};

class ThemeManager
{
public:
    ThemeManager() = delete;

    static NotificatoreTema themeModeNotifier;

    // Reads "tema_selezionato": "light", "dark", anything else (or absent) system.
    static QCoro::Task<> init();
    // Switches at once, then stores "system", "light" or "dark".
    static QCoro::Task<> changeTheme(tk::ModalitaTema mode);
};
