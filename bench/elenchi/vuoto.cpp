// The empty Qt Widgets program that bench_elenchi times the start-up of saettix against:
// an application object and one window of saettix's size, shown at once.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget finestra;
    finestra.resize(1280, 720);
    finestra.show();
    return app.exec();
}
