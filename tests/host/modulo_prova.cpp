// Stand-in application module for the host tests: a label as root, and on
// request (SAETTIX_PROVA_CHIUDI) a report of the window on its first frame,
// after which it closes the window as a user would. With SAETTIX_PROVA_LAVORO=<ms>
// a piece of work the quit waits for runs from the start and ends after that many
// ms (never when negative); its flush reports the window and asks to close again.
#include "toolkit/barriera_uscita.h"
#include "toolkit/engine.h"

#include <QLabel>
#include <QTimer>

#include <cstdio>

extern "C" SX_EXPORT int saettix_module_main(int argc, const char *const *argv)
{
    tk::Engine *engine = tk::Engine::corrente();
    auto *radice = new QLabel(QStringLiteral("modulo di prova"));
    radice->setObjectName(QStringLiteral("radiceProva"));
    engine->impostaRadice(radice);

    std::printf("argomenti:%d\n", argc);
    for (int i = 0; i < argc; ++i)
        std::printf("arg:%s\n", argv[i]);

    if (qEnvironmentVariableIsSet("SAETTIX_PROVA_LAVORO")) {
        const int durata = qEnvironmentVariableIntValue("SAETTIX_PROVA_LAVORO");
        auto *lavoro = new tk::BarrieraUscita::Lavoro(QStringLiteral("Prova: "));
        if (durata >= 0)
            QTimer::singleShot(durata, [lavoro] { delete lavoro; });
        tk::BarrieraUscita::registra(radice, [engine] {
            QWidget *finestra = engine->vista()->window();
            std::printf("svuotato visibile:%d\n", int(finestra->isVisible()));
            std::fflush(stdout);
            QTimer::singleShot(50, finestra, [finestra] { finestra->close(); });
        });
    }

    if (qEnvironmentVariableIsSet("SAETTIX_PROVA_CHIUDI")) {
        QObject::connect(
            engine, &tk::Engine::frameDisegnato, engine,
            [engine] {
                QWidget *finestra = engine->vista()->window();
                const QRect g = finestra->frameGeometry();   // the outer rectangle, frame included
                std::printf("finestra:%d,%d,%d,%d visibile:%d massimizzata:%d titolo:%s\n", g.x(), g.y(),
                            g.width(), g.height(), int(finestra->isVisible()), int(finestra->isMaximized()),
                            qPrintable(finestra->windowTitle()));
                std::printf("minima:%dx%d rapporto:%g\n", finestra->minimumWidth(), finestra->minimumHeight(),
                            finestra->devicePixelRatioF());
                std::printf("plugin:%s\n", qPrintable(engine->registrazioni().join(QLatin1Char(','))));
                std::fflush(stdout);
                QTimer::singleShot(0, finestra, [finestra] { finestra->close(); });
            },
            Qt::SingleShotConnection);
    }
    std::fflush(stdout);
    return 0;
}
