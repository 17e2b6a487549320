// The plain reference for saettix's memory with its login page up and connected: a Qt
// Widgets window of the same size with the same content done the plain way (the logo
// read at its drawn size, a title, two fields with the same emoji labels, a switch,
// two buttons, two lines of text) and one TLS connection to the same server, trusting
// the same CA file.
//
//   login_semplice <logo.png> <host> <porta> <ca.pem>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;

    QWidget finestra;
    finestra.resize(1280, 720);
    auto *colonna = new QVBoxLayout(&finestra);
    colonna->setAlignment(Qt::AlignHCenter);

    auto *testa = new QHBoxLayout;
    QImageReader lettore(QString::fromLocal8Bit(argv[1]));
    const QSize originale = lettore.size();
    if (originale.isValid())
        lettore.setScaledSize(originale.scaled(50, 50, Qt::KeepAspectRatio));
    auto *logo = new QLabel;
    logo->setPixmap(QPixmap::fromImage(lettore.read()));
    testa->addWidget(logo);
    auto *titolo = new QLabel(QStringLiteral(" Saettix"));
    QFont grande = titolo->font();
    grande.setPixelSize(28);
    titolo->setFont(grande);
    testa->addWidget(titolo);
    colonna->addLayout(testa);

    auto *tessera = new QLineEdit;
    tessera->setPlaceholderText(QStringLiteral("💳 Tessera"));
    auto *password = new QLineEdit;
    password->setPlaceholderText(QStringLiteral("🔐 Password"));
    password->setEchoMode(QLineEdit::Password);
    colonna->addWidget(tessera);
    colonna->addWidget(password);
    colonna->addWidget(new QCheckBox(QStringLiteral("Salva Tessera e Password")));
    colonna->addWidget(new QPushButton(QStringLiteral("Login")));
    auto *lite = new QLabel(QStringLiteral("Non hai connessione? Usa Saettix Lite per allenarti offline."));
    lite->setWordWrap(true);
    colonna->addWidget(lite);
    colonna->addWidget(new QPushButton(QStringLiteral("Saettix Lite")));
    colonna->addWidget(new QLabel(QStringLiteral("Info Privacy e Termini")));
    finestra.show();

    QSslSocket canale;
    QSslConfiguration configurazione = QSslConfiguration::defaultConfiguration();
    configurazione.addCaCertificates(QString::fromLocal8Bit(argv[4]));
    canale.setSslConfiguration(configurazione);
    canale.connectToHostEncrypted(QString::fromLocal8Bit(argv[2]), quint16(QByteArray(argv[3]).toUInt()));
    return app.exec();
}
