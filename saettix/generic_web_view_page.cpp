/*
 * Hands a web address to the platform URL channel for the system browser and closes the page when
 * done. The address is checked first: only a valid http or https URL with a host goes on. The
 * channel is asked "canOpen" and then "open". Any failure is logged to the console and, for
 * channel failures, shown in an error bar. Meanwhile the page shows only a centred spinner.
 */
#include "generic_web_view_page.h"

#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"

#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString canaleUrl = QStringLiteral("saettix/url_launcher");

// The scheme is compared case-insensitively, and an empty host is refused, so a URL like "https:"
// alone is refused.
bool indirizzoWeb(const QUrl &u)
{
    const QString schema = u.scheme().toLower();
    return u.isValid() && (schema == QLatin1String("http") || schema == QLatin1String("https"))
        && !u.host().isEmpty();
}
} // namespace

GenericWebViewPage::GenericWebViewPage(QString indirizzo, QWidget *genitore)
    : tk::Pagina(genitore)
    , url(std::move(indirizzo))
{
}

void GenericWebViewPage::impostazione()
{
    apriBrowserEsterno(url);
}

void GenericWebViewPage::costruisci(QWidget *area)
{
    auto *layout = new QVBoxLayout(area);
    layout->addStretch();
    layout->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
    layout->addStretch();
}

QCoro::Task<> GenericWebViewPage::apriBrowserEsterno(QString indirizzo)
{
    tk::Guardia g(this);
    // StrictMode makes malformed input invalid instead of silently fixed, so indirizzoWeb rejects
    // it.
    const QUrl u(indirizzo, QUrl::StrictMode);
    const QVariantMap argomenti{{QStringLiteral("url"), u.toString(QUrl::FullyEncoded)}};
    const QString metodoProva = QStringLiteral("canOpen"), metodoApri = QStringLiteral("open");
    bool browserMancante = false;
    if (!indirizzoWeb(u)) {
        tk::console(QStringLiteral("Impossibile aprire l'URL: ") + indirizzo);
    } else {
        // "open" is invoked only after "canOpen" has answered true. A channel error or a false
        // answer both set browserMancante.
        QCoro::Task<tk::RisultatoCanale> attesaProva = tk::Canali::invoca(canaleUrl, metodoProva, argomenti);
        const tk::RisultatoCanale prova = co_await attesaProva;
        if (!prova.ok) {
            tk::console(QStringLiteral("Errore apertura link: ") + prova.errore);
            browserMancante = true;
        } else if (!prova.valore.toBool()) {
            tk::console(QStringLiteral("Impossibile aprire l'URL: ") + indirizzo);
            browserMancante = true;
        } else {
            QCoro::Task<tk::RisultatoCanale> attesaApri = tk::Canali::invoca(canaleUrl, metodoApri, argomenti);
            const tk::RisultatoCanale aperto = co_await attesaApri;
            if (!aperto.ok) {
                tk::console(QStringLiteral("Errore apertura link: ") + aperto.errore);
                browserMancante = true;
            }
        }
    }

    // This check comes after every await. The console lines above are written even if the page was
    // closed meanwhile, but the bar and chiudi are not reached.
    TK_ESCI_SE_CHIUSA(g);
    // The bar lives in the window's overlay and stays after the page is gone.
    if (browserMancante)
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Impossibile aprire il browser."),
                                          .tipo = tk::TipoMessaggio::Errore});
    // The page closes itself only when the navigator can go back and this page is still on top.
    if (tk::Navigatore *nav = navigatore(); nav && nav->puoTornare() && nav->cima() == this)
        chiudi();
}
