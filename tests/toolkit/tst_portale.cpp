// The system theme read from the desktop portal, on a session bus of the test's own
// with a stand-in portal on a second connection (its own thread, as a real portal
// answers while the caller waits).
#include "toolkit/tema.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

class PortaleFinto : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> schema{0};
    std::atomic<int> letture{0};

public slots:
    // As the portal: the value inside a variant inside the reply's variant.
    QDBusVariant Read(const QString &spazio, const QString &chiave)
    {
        ++letture;
        if (spazio != QLatin1String("org.freedesktop.appearance") || chiave != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant());
        return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(schema))));
    }
};

} // namespace

class TstPortale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address")});
        if (!m_bus.waitForReadyRead(10000))
            QSKIP("dbus-daemon non disponibile");
        const QByteArray indirizzo = m_bus.readLine().trimmed();
        // Before the first use of the session bus, which reads it once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", indirizzo);
        qunsetenv("SAETTIX_TEMA_SISTEMA");
        qunsetenv("GTK_THEME");

        m_filo.start();
        m_portale.moveToThread(&m_filo);
        bool registrato = false;
        QMetaObject::invokeMethod(
            &m_portale,
            [&] {
                QDBusConnection c = QDBusConnection::connectToBus(QString::fromUtf8(indirizzo), QStringLiteral("portale"));
                registrato = c.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &m_portale,
                                              QDBusConnection::ExportAllSlots)
                    && c.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(registrato);
    }

    void cleanupTestCase()
    {
        m_filo.quit();
        m_filo.wait();
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void schemaDelPortale_data()
    {
        QTest::addColumn<uint>("schema");
        QTest::addColumn<bool>("scuro");
        QTest::newRow("scuro") << 1u << true;
        QTest::newRow("chiaro") << 2u << false;
        // No preference: the platform's palette (light offscreen).
        QTest::newRow("nessuna") << 0u << false;
    }
    void schemaDelPortale()
    {
        QFETCH(uint, schema);
        QFETCH(bool, scuro);
        m_portale.schema = schema;
        QCOMPARE(tk::GestoreTema::sistemaPreferisceScuro(), scuro);
        // Started early, the reading is the one the next question takes.
        tk::GestoreTema::anticipaSistema();
        QCOMPARE(tk::GestoreTema::sistemaPreferisceScuro(), scuro);
    }

    // An early reading left unasked is not taken once stale: the system may have
    // changed its preference meanwhile.
    void letturaAnticipataVecchiaNonPresa()
    {
        m_portale.schema = 1;
        const int prima = m_portale.letture;
        tk::GestoreTema::anticipaSistema();
        QTRY_COMPARE(m_portale.letture.load(), prima + 1);
        QTest::qWait(1100);
        m_portale.schema = 2;
        QCOMPARE(tk::GestoreTema::sistemaPreferisceScuro(), false);
        QCOMPARE(m_portale.letture.load(), prima + 2);
    }

    void modoSistemaSeguePortale()
    {
        m_portale.schema = 1;
        auto &g = tk::GestoreTema::istanza();
        g.applica(tk::ModalitaTema::Sistema, tk::Animato::No);
        QVERIFY(g.scuroEffettivo());
        g.applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        QVERIFY(!g.scuroEffettivo());
    }

private:
    QProcess m_bus;
    QThread m_filo;
    PortaleFinto m_portale;
};

QTEST_MAIN(TstPortale)
#include "tst_portale.moc"
