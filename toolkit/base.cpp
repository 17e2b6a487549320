// Small pieces: queued resumption of awaiters, guards, localisation.
#include "toolkit/attesa.h"
#include "toolkit/guardia.h"
#include "toolkit/localizzazione.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tk {

namespace detail {
// Without an application there is no event loop to post to, so f runs at once; otherwise it is
// queued on the application object and runs after control returns to the event loop, never inside
// the caller.
void accoda(std::function<void()> f)
{
    auto *app = QCoreApplication::instance();
    if (!app) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}
} // namespace detail

namespace {
constexpr const char *kChiuso = "_tk_chiuso";
}

void segnaChiuso(QObject *o)
{
    if (o) o->setProperty(kChiuso, true);
}

bool chiuso(const QObject *o)
{
    // A null object counts as closed, so callers need no separate null check.
    return !o || o->property(kChiuso).toBool();
}

bool Guardia::viva() const
{
    return m_o && !chiuso(m_o.data());
}

bool installaLocalizzazioneItaliana()
{
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    auto *app = QCoreApplication::instance();
    if (!app) return false;
    static QTranslator *traduttore = nullptr;
    // The translator is installed at most once; later calls still reset the default locale above
    // and report true.
    if (traduttore) return true;
    auto *t = new QTranslator(app);
    const QString cartella = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!t->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"), cartella)) {
        // A failed load leaves traduttore null, so a later call tries again.
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    traduttore = t;
    return true;
}

} // namespace tk
