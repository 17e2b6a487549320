// Linux entry of the host: the application object the Qt window layer needs,
// then the same start-up as on Windows.
#include "host/avvio_host.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication applicazione(argc, argv);
    return wWinMain(nullptr, nullptr, nullptr, 0);
}
