#pragma once
// The theme selector of the drawers: three segments "Chiaro", "Scuro",
// "Sistema" showing ThemeManager::themeModeNotifier and following its changes;
// choosing one calls ThemeManager::changeTheme.
#include <QWidget>

class QPushButton;

class SelettoreTema : public QWidget
{
    Q_OBJECT
public:
    explicit SelettoreTema(QWidget *genitore = nullptr);

private:
    void aggiorna();
    QPushButton *m_segmenti[3] = {};
};
