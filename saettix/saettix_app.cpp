/*
 * Builds the main window. It registers the page factories in `Schermate` during static
 * initialization and installs the Italian localization. It lays the navigator edge to edge,
 * applies the theme at once and again, animated, on each theme change, then pushes the login page.
 */
#include "saettix_app.h"

#include "home.h"
#include "login_page.h"
#include "saettix_lite_page.h"
#include "schermate.h"
#include "theme_manager.h"
#include "toolkit/localizzazione.h"
#include "toolkit/navigatore.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

// Runs during static initialization, so the factories are in place before any page asks
// `Schermate` for one.
[[maybe_unused]] const bool schermate = [] {
    Schermate::login() = [](bool daLogout) -> tk::Pagina * { return new LoginPage(daLogout); };
    Schermate::home() = []() -> tk::Pagina * { return new Home; };
    Schermate::lite() = []() -> tk::Pagina * { return new SaettixLitePage; };
    return true;
}();

} // namespace

Saettix::Saettix(QWidget *genitore)
    : QWidget(genitore)
    , m_navigatore(new tk::Navigatore(this))
{
    tk::installaLocalizzazioneItaliana();
    setWindowTitle(QStringLiteral("Saettix"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_navigatore);

    // The first application is not animated, so the window opens already in its theme.
    applicaTema(tk::Animato::No);
    connect(&ThemeManager::themeModeNotifier, &NotificatoreTema::cambiato, this,
            [this] { applicaTema(tk::Animato::Si); });

    m_navigatore->push(new LoginPage(false));
}

void Saettix::applicaTema(tk::Animato animato)
{
    tk::GestoreTema::istanza().applica(ThemeManager::themeModeNotifier.valore(), animato);
}
