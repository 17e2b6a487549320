#pragma once
// The theme selector of the drawers: three segments "Chiaro", "Scuro",
// "Sistema" showing ThemeManager::themeModeNotifier and following its changes;
// choosing one calls ThemeManager::changeTheme.
#include "toolkit/segmenti.h"

class SelettoreTema : public tk::Segmenti
{
    Q_OBJECT
public:
    explicit SelettoreTema(QWidget *genitore = nullptr);

private:
    void aggiorna();
};
