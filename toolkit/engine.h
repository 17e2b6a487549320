#pragma once
// The engine that runs the application module inside the host's window.
//
// The host drives it only through the plain C functions of engine_api.h; this
// header is the C++ side for the module, the plug-ins and the tests.
//
// Module side: the module's entry `saettix_module_main` (see engine_api.h) runs
// on the UI thread shortly after the engine is created, once the host has
// registered the plug-ins. It builds its root widget into the engine's view:
//
//   extern "C" SX_EXPORT int saettix_module_main(int, const char *const *) {
//       tk::Engine::corrente()->impostaRadice(new Radice);   // view owns it
//       return 0;
//   }
//
// `vista()` is the QWidget that hosts the root (a zero-margin vertical layout);
// `vista()->window()` is the top-level window once the host embedded the view.
// The engine's "frame" is one paint of the view: drawn off screen while the
// host's window is still hidden, so the first-frame callback can show it.
#include "toolkit/canali.h"
#include "toolkit/engine_api.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tk {

class Engine : public QObject
{
    Q_OBJECT
public:
    // The engine of the running view controller; null when none is running
    // (unit tests of single screens).
    static Engine *corrente();

    QWidget *vista() const { return m_vista; }
    // Puts `radice` into the view, replacing (and deleting) the previous root.
    void impostaRadice(QWidget *radice);

    // The entry arguments handed to the module, as given by the host.
    QStringList argomenti() const { return m_argomenti; }
    // Absolute asset bundle folder of the project.
    QString cartellaAsset() const { return m_cartellaAsset; }

    // The registrar of the plug-in registered as `nome` (created on first request).
    RegistrarPlugin *registrar(const QString &nome);
    // Registers `nome` now; its library is loaded on the first call of the channel `nome`
    // (SxEngineRegisterPluginLibrary in engine_api.h).
    void registraAlPrimoUso(const QString &nome, const QString &libreria, const QByteArray &funzione);
    // Registration names in the order they were first asked for.
    QStringList registrazioni() const { return m_ordineRegistrazioni; }

    void ricaricaFont();
    int ricarichiFont() const { return m_ricarichiFont; }

    // `callback` runs once, after the next frame is drawn.
    void alProssimoFrame(std::function<void()> callback);
    void forzaRidisegno();
    int frameDisegnati() const { return m_frameDisegnati; }
    // Before the host's window is first shown: true, and `f` runs once it is (after the
    // first frame's callbacks, the host's among them) unless `contesto` is gone by then.
    // False, `f` not run, when no engine runs, a frame was drawn already or the view is
    // shown. Start-up work that the first frame does not show waits so.
    static bool rimandaAllaFinestra(QObject *contesto, std::function<void()> f);

    ~Engine() override;

signals:
    void frameDisegnato();

private:
    friend struct EngineAccesso;
    Engine() = default;
    void avviaModulo(SxModuleEntry entry);
    void programmaFrame();
    void disegnaFrame();
    void notificaFrame();

    QPointer<QWidget> m_vista;
    QPointer<QWidget> m_radice;
    QStringList m_argomenti;
    QString m_cartellaAsset;
    std::map<QString, std::unique_ptr<RegistrarPlugin>> m_registrar;
    QStringList m_ordineRegistrazioni;
    std::vector<std::function<void()>> m_callbackFrame;
    bool m_framePendente = false;
    bool m_notificaPendente = false;
    int m_frameDisegnati = 0;
    int m_ricarichiFont = 0;
};

// The C++ registrar behind the handle a plug-in's registration function receives.
inline RegistrarPlugin *registrarDa(SxPluginRegistrarRef registrar)
{
    return reinterpret_cast<RegistrarPlugin *>(registrar);
}

// Resolves a path of the project as the engine does: '\' and '/' both separate,
// relative paths are taken from the program's folder.
QString risolviPercorsoProgetto(const QString &percorso);

} // namespace tk
