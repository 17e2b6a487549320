// Linux entry of the host: the application object the Qt window layer needs,
// then the same start-up as on Windows. The program's icon (also the application's,
// for its dialogs) is given by the main window once it is shown.
#include "host/avvio_host.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication applicazione(argc, argv);
    return wWinMain(nullptr, nullptr, nullptr, 0);
}
