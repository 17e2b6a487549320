// Linux entry of the host: the application object the Qt window layer needs,
// then the same start-up as on Windows.
#include "host/avvio_host.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication applicazione(argc, argv);
    // Every window of the program (the main one, file and print dialogs) shows the
    // artwork of the Windows icon: the program's icon resource, decoded once for all.
    QApplication::setWindowIcon(*reinterpret_cast<const QIcon *>(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101))));
    return wWinMain(nullptr, nullptr, nullptr, 0);
}
