#pragma once
// The Lite tests' fixture: the project's server (its web server stands in for the
// federation's site and the maker's), the module's settings pointed at it, scratch
// preferences and documents folder, and a window with a navigator.
#include "accesso_lite.h"
#include "dati_globali.h"
#include "file_allenamenti_lite.h"
#include "gestore_rete.h"
#include "impostazioni.h"
#include "preferenze.h"
#include "saettix_lite_page.h"

#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/messaggi.h"
#include "toolkit/tema.h"

#include <saettix_test_support.h>
#include <sessione_prova.h>

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace prova {

// One server for the whole test program (starting one costs more than most cases).
inline srv::Server &serverCondiviso(QString *errore)
{
    static QTemporaryDir cartella;
    static srv::Server *server = nullptr;
    if (!server) {
        auto *s = new srv::Server;
        if (!srv::prova::avviaSuLoopback(*s, srv::prova::opzioniProva(cartella.filePath(QStringLiteral("dati"))), errore)) {
            delete s;
            static srv::Server spento;
            return spento;
        }
        server = s;
    }
    return *server;
}

struct AmbienteLite
{
    QTemporaryDir cartella;
    QString erroreServer;
    srv::Server &server = serverCondiviso(&erroreServer);
    std::unique_ptr<QWidget> finestra;
    tk::Navigatore *navigatore = nullptr;

    bool avvia(QString *errore)
    {
        tk::GestoreTema::impostaAnimazioni(false);
        if (server.portaHttps() == 0) {
            *errore = erroreServer;
            return false;
        }
        server.provaFederazione(std::nullopt);
        const QString base = QStringLiteral("https://%1:%2").arg(server.indirizzo().toString()).arg(server.portaHttps());
        qputenv("SAETTIX_WEB_URL", base.toUtf8());
        qputenv("SAETTIX_FEDERATION_URL", base.toUtf8());
        qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
        qunsetenv("SAETTIX_LITE_ALIAS_TESSERA");
        Impostazioni::ricarica();
        GestoreRete::svuotaCache();
        Preferenze::usaFile(cartella.filePath(QStringLiteral("preferenze.ini")));
        FileAllenamentiLite::usaCartella(cartella.filePath(QStringLiteral("Documenti")));
        FileAllenamentiLite::impostaGuastoScrittura(false);
        DatiGlobali::oggi = [] { return QDate(2026, 3, 5); };
        return true;
    }

    ~AmbienteLite()
    {
        finestra.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Preferenze::usaFile(QString());
        FileAllenamentiLite::usaCartella(QString());
        FileAllenamentiLite::impostaGuastoScrittura(false);
        DatiGlobali::oggi = [] { return QDate::currentDate(); };
        AccessoLite::attesaFederazioneMs = 20000;
    }

    QString percorsoFile() const { return FileAllenamentiLite::getFileAllenamenti(); }
    QByteArray contenutoFile() const
    {
        QFile f(percorsoFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void scriviFile(const QByteArray &dati, const QString &percorso = {}) const
    {
        FileAllenamentiLite::getFileAllenamenti();   // makes the folder
        QFile f(percorso.isEmpty() ? percorsoFile() : percorso);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dati);
    }

    // A window with a navigator holding `prima`.
    void apri(tk::Pagina *prima)
    {
        finestra = std::make_unique<QWidget>();
        finestra->resize(420, 820);
        auto *col = new QVBoxLayout(finestra.get());
        col->setContentsMargins(0, 0, 0, 0);
        navigatore = new tk::Navigatore;
        col->addWidget(navigatore);
        navigatore->push(prima);
        finestra->show();
    }

    SaettixLitePage *apriLite()
    {
        auto *p = new SaettixLitePage;
        apri(p);
        return p;
    }

    QStringList barre() const
    {
        QStringList testi;
        for (tk::BarraMessaggio *b : tk::Overlay::di(finestra.get())->barre())
            testi.append(b->testo());
        return testi;
    }

    // The visible widget `nome` of type W anywhere in the window (overlay included).
    template<typename W = QAbstractButton>
    W *visibile(const QString &nome) const
    {
        for (W *w : finestra->findChildren<W *>(nome))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // The same once it shows; null when none came within `ms`: check it before use.
    template<typename W = QAbstractButton>
    W *atteso(const QString &nome, int ms = attesaProva) const
    {
        return prova::atteso<W>(finestra.get(), nome, ms);
    }
    bool clicca(const QString &nome) const
    {
        auto *b = visibile<QAbstractButton>(nome);
        if (!b || !b->isEnabled())
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }
};

// The identity a test starts from, as the preferences hold it.
inline void identitaSalvata(const QString &tessera = QStringLiteral("123"),
                            const QString &nome = QStringLiteral("Arciere Uno"),
                            const QString &societa = QStringLiteral("Arcieri Prova"))
{
    Preferenze::liteTessera.imposta(tessera);
    Preferenze::liteNome.imposta(nome);
    Preferenze::liteSocieta.imposta(societa);
}

} // namespace prova
