// The shared attachments section on a page of its own: picking files through the
// file dialog's channel (the size limit, the room left, unreadable files), the
// camera's picture, the tiles with their remove badge, and the management mode
// with its toggle, delete badges and command row; real widgets offscreen.
#include <schermata_prova.h>
#include <sessione_prova.h>
#include "../supporto/pixel_prova.h"

#include "Contabilita/tessera_file.h"
#include "fotocamera.h"
#include "sezione_allegati.h"
#include "tessera_allegato.h"
#include "toolkit/canali.h"
#include "toolkit/card.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using T = TrasferimentoAPacchetti;

namespace {

using prova::jpeg;

// The file dialog's channel answers with these paths.
struct SceltaFile
{
    QStringList percorsi;
    tk::SostituzioneCanale canale{QStringLiteral("saettix/file_selector"),
                                  [this](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
                                      co_return tk::RisultatoCanale::successo(percorsi);
                                  }};
};

// An editor (add commands, painted tiles with a remove badge) or, with `dettaglio`,
// a detail screen (the toggle, card tiles that open or delete).
class PaginaAllegati : public tk::Pagina
{
public:
    explicit PaginaAllegati(bool dettaglio) : m_dettaglio(dettaglio) {}

    QList<FileDaCaricare> file;
    int massimo = 4;
    bool preparazione = false;
    bool gestione = false;
    bool inCorso = false;
    QString stato;
    QStringList aperti, eliminati, scatti;
    std::optional<EsitoLettura> esito;

    QCoro::Task<> scegli()
    {
        tk::Guardia g(this);
        auto scelta = T::scegliFile();
        const QStringList percorsi = co_await scelta;
        TK_ESCI_SE_CHIUSA(g);
        preparazione = true;
        ricostruisci();
        auto lettura = leggiPercorsi(this, percorsi,
                                     {.posti = [this] { return massimo - int(file.size()); },
                                      .testoTroppoGrande = QStringLiteral("Il file %1 supera 20MB.")},
                                     [this](FileDaCaricare f) -> QCoro::Task<bool> {
                                         file.append(std::move(f));
                                         ricostruisci();
                                         co_return true;
                                     });
        esito = co_await lettura;
        TK_ESCI_SE_CHIUSA(g);
        preparazione = false;
        ricostruisci();
    }

    QCoro::Task<> scatta()
    {
        tk::Guardia g(this);
        auto scatto = fotoScattata(this, QStringLiteral("Foto_%1.jpg"), [this] {
            preparazione = true;
            scatti << QStringLiteral("presa");
            ricostruisci();
        });
        std::optional<FileDaCaricare> foto = co_await scatto;
        TK_ESCI_SE_CHIUSA(g);
        preparazione = false;
        if (foto)
            file.append(std::move(*foto));
        ricostruisci();
    }

protected:
    void costruisci(QWidget *area) override
    {
        auto *col = tk::colonnaScorrevole(area, QStringLiteral("prova"), -1, tk::tema().larghezzaModulo);
        col->setSpacing(12);
        QList<VoceAllegati> voci;
        for (int i = 0; i < file.size(); ++i) {
            const QString nome = file[i].nome;
            QImage anteprima;
            if (!m_dettaglio && T::isImmagine(T::estensione(nome)))
                anteprima = QImage::fromData(QByteArray::fromBase64(file[i].b64.toLatin1()))
                                .scaled(120, 120, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            VoceAllegati v{.nome = nome, .b64 = file[i].b64, .anteprima = anteprima};
            if (!m_dettaglio) {
                v.badge = [this, i] {
                    file.removeAt(i);
                    ricostruisci();
                };
            } else {
                v.tocco = [this, nome] { aperti << nome; };
                if (gestione)
                    v.badge = [this, nome] { eliminati << nome; };
            }
            voci.append(std::move(v));
        }
        OpzioniSezioneAllegati o{.titolo = QStringLiteral("Allegati (%1/%2):").arg(file.size()).arg(massimo),
                                 .nomeTitolo = QStringLiteral("contoAllegati"),
                                 .preparazione = preparazione,
                                 .nomePreparazione = QStringLiteral("preparazione"),
                                 .inCorso = inCorso,
                                 .nomeAnello = QStringLiteral("anello"),
                                 .stato = stato,
                                 .progresso = 0.5,
                                 .voci = voci,
                                 .tessereCard = m_dettaglio,
                                 .lato = m_dettaglio ? 160 : 120,
                                 .iconaBadge = m_dettaglio ? QStringLiteral("delete") : QStringLiteral("close"),
                                 .testoVuoto = QStringLiteral("Nessun file allegato."),
                                 .nomeVuoto = QStringLiteral("nessunAllegato")};
        if (m_dettaglio)
            o.gestione = GestioneAllegati{
                .attiva = gestione,
                .testo = QStringLiteral("Gestisci File"),
                .nome = QStringLiteral("gestisci"),
                .cambia = [this] {
                    gestione = !gestione;
                    ricostruisci();
                },
                .comandi = {{QStringLiteral("Scatta Foto"), QStringLiteral("photo_camera"), QStringLiteral("scattaFoto"),
                             [this] { scatta(); }},
                            {QStringLiteral("Allega File"), QStringLiteral("upload"), QStringLiteral("allegaFile"),
                             [this] { scegli(); }, tk::TipoPulsante::Pieno}},
                .altezzaComandi = 50};
        else
            o.comandi = {{QStringLiteral("Scatta"), QStringLiteral("photo_camera"), QStringLiteral("scatta"),
                          [this] { scatta(); }},
                         {QStringLiteral("Scegli"), QStringLiteral("attach_file"), QStringLiteral("scegli"),
                          [this] { scegli(); }}};
        costruisciSezioneAllegati(col, this, o);
        col->addStretch();
    }

private:
    bool m_dettaglio;
};

template <class W>
W *visibile(QWidget *radice, const QString &nome)
{
    for (W *w : radice->findChildren<W *>(nome))
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class TestSezioneAllegati : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QWidget> finestra;
    tk::Navigatore *navigatore = nullptr;
    QTemporaryDir cartella;

    QString crea(const QString &nome, qint64 byte = 0)
    {
        const QString percorso = cartella.filePath(nome);
        QFile f(percorso);
        f.open(QIODevice::WriteOnly);
        if (nome.endsWith(QLatin1String(".jpg")))
            f.write(jpeg({200, 150}, QColor(40, 120, 200)));
        else
            f.resize(byte);
        return percorso;
    }
    PaginaAllegati *apri(bool dettaglio)
    {
        auto *p = new PaginaAllegati(dettaglio);
        navigatore->push(p);
        return p;
    }
    QStringList barre() const
    {
        QStringList t;
        for (tk::BarraMessaggio *b : finestra->findChildren<tk::BarraMessaggio *>())
            if (b->tipo() == tk::TipoMessaggio::Avviso)
                t << b->testo();
        return t;
    }
    // Grabbed once the page's slide-in is over (only pages are left shown).
    void schermata(const QString &nome)
    {
        prova::schermata(finestra.get(), nome, {.pronta = [this] {
                             for (QWidget *w : navigatore->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                                 if (w->isVisible() && !qobject_cast<tk::Pagina *>(w))
                                     return false;
                             return true;
                         }});
    }
    QList<QWidget *> tessere(QWidget *p, const char *nome) const
    {
        QList<QWidget *> out;
        for (QWidget *w : p->findChildren<QWidget *>(QString::fromLatin1(nome)))
            if (w->isVisible())
                out << w;
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(cartella.isValid());
        finestra = std::make_unique<QWidget>();
        finestra->resize(900, 700);
        auto *l = new QVBoxLayout(finestra.get());
        l->setContentsMargins(0, 0, 0, 0);
        navigatore = new tk::Navigatore(finestra.get());
        l->addWidget(navigatore);
        navigatore->push(new prova::PaginaBase);
        finestra->show();
        QVERIFY(QTest::qWaitForWindowExposed(finestra.get()));
    }

    void cleanup()
    {
        while (navigatore->pop()) {
        }
    }

    // Picking: a file over the limit is refused with its message and the rest go on;
    // the camera's picture joins; once full, nothing more is read; the badge removes.
    void editorScegliScattaRimuovi()
    {
        PaginaAllegati *p = apri(false);
        QTRY_VERIFY(visibile<QLabel>(p, "nessunAllegato"));
        QVERIFY(!visibile<QProgressBar>(p, "preparazione"));
        SceltaFile scelta{{crea("bersaglio.jpg"), crea("verbale.pdf", 2000), crea("grande.bin", T::dimensioneMassimaFile + 1),
                           crea("note.txt", 10)}};
        visibile<QPushButton>(p, "scegli")->click();
        QTRY_VERIFY(p->esito);
        QCOMPARE(*p->esito, EsitoLettura::Finita);
        QCOMPARE(barre().count(QStringLiteral("Il file grande.bin supera 20MB.")), 1);
        QStringList nomi;
        for (const FileDaCaricare &f : p->file)
            nomi << f.nome;
        QCOMPARE(nomi, (QStringList{"bersaglio.jpg", "verbale.pdf", "note.txt"}));
        QTRY_COMPARE(tessere(p, "tesseraAllegato").size(), 3);
        QCOMPARE(visibile<QLabel>(p, "contoAllegati")->text(), QStringLiteral("Allegati (3/4):"));
        QVERIFY(!visibile<QLabel>(p, "nessunAllegato"));
        QVERIFY(visibile<QPushButton>(p, "scegli")->isEnabled());

        {
            fotocamera::Sostituzione camera(jpeg({640, 480}, QColor(200, 60, 60)));
            visibile<QPushButton>(p, "scatta")->click();
            QTRY_COMPARE(p->file.size(), 4);
        }
        QCOMPARE(p->scatti, QStringList{"presa"});
        QVERIFY(p->file.last().nome.startsWith(QLatin1String("Foto_")));
        QVERIFY(p->file.last().nome.endsWith(QLatin1String(".jpg")));
        QVERIFY(!QByteArray::fromBase64(p->file.last().b64.toLatin1()).isEmpty());
        QTRY_COMPARE(tessere(p, "tesseraAllegato").size(), 4);
        schermata(QStringLiteral("sezione_editor"));

        // Full: the chosen file is not read at all.
        p->esito.reset();
        scelta.percorsi = {crea("altro.txt", 10)};
        visibile<QPushButton>(p, "scegli")->click();
        QTRY_VERIFY(p->esito);
        QCOMPARE(*p->esito, EsitoLettura::Piena);
        QCOMPARE(p->file.size(), 4);

        // The badge of the second tile removes "verbale.pdf".
        auto *t = static_cast<TesseraAllegato *>(tessere(p, "tesseraAllegato").at(1));
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rettangoloBadge().center());
        QTRY_COMPARE(p->file.size(), 3);
        QCOMPARE(p->file.at(1).nome, QStringLiteral("note.txt"));
        QTRY_COMPARE(tessere(p, "tesseraAllegato").size(), 3);

        // No picture: nothing joins and the page is not marked busy.
        {
            fotocamera::Sostituzione nessuna(std::optional<QByteArray>{});
            visibile<QPushButton>(p, "scatta")->click();
            QTRY_COMPARE(nessuna.chiamate(), 1);
        }
        QCOMPARE(p->file.size(), 3);
        QCOMPARE(p->scatti.size(), 1);
    }

    // The commands are disabled and the thin bar shown while files are prepared.
    void editorOccupato()
    {
        PaginaAllegati *p = apri(false);
        p->preparazione = true;
        p->ricostruisci();
        QTRY_VERIFY(visibile<QProgressBar>(p, "preparazione"));
        QVERIFY(!visibile<QPushButton>(p, "scatta")->isEnabled());
        QVERIFY(!visibile<QPushButton>(p, "scegli")->isEnabled());
    }

    // The detail: tiles open until "Gestisci File"; then they carry the delete badge,
    // the command row shows, and "Fine" goes back. Busy shows the ring instead.
    void dettaglioGestione()
    {
        PaginaAllegati *p = apri(true);
        p->file = {{QStringLiteral("foto.jpg"), QString::fromLatin1(jpeg({300, 200}, QColor(60, 160, 60)).toBase64())},
                   {QStringLiteral("Fattura_luglio.pdf"), QString::fromLatin1(QByteArray("%PDF-1.4").toBase64())}};
        p->ricostruisci();
        QTRY_COMPARE(tessere(p, "tesseraFile").size(), 2);
        QVERIFY(!visibile<QToolButton>(p, "rimuoviFile"));
        QVERIFY(!visibile<QPushButton>(p, "allegaFile"));
        auto *g = visibile<QPushButton>(p, "gestisci");
        QCOMPARE(g->text(), QStringLiteral("Gestisci File"));
        QTest::mouseClick(tessere(p, "tesseraFile").at(1), Qt::LeftButton);
        QTRY_COMPARE(p->aperti, QStringList{"Fattura_luglio.pdf"});

        g->click();
        QTRY_VERIFY(visibile<QPushButton>(p, "allegaFile"));
        QCOMPARE(visibile<QPushButton>(p, "gestisci")->text(), QStringLiteral("Fine"));
        QCOMPARE(visibile<QPushButton>(p, "scattaFoto")->text(), QStringLiteral("Scatta Foto"));
        // Its cap: after a theme change the style sheet's own minimum wins over the floor.
        QCOMPARE(visibile<QPushButton>(p, "allegaFile")->maximumHeight(), 50);
        QTRY_COMPARE(p->findChildren<QToolButton *>("rimuoviFile").size(), 2);
        schermata(QStringLiteral("sezione_gestione"));
        p->findChildren<QToolButton *>("rimuoviFile").at(0)->click();
        QCOMPARE(p->eliminati, QStringList{"foto.jpg"});
        QTest::mouseClick(tessere(p, "tesseraFile").at(1), Qt::LeftButton);
        QCOMPARE(p->aperti.size(), 1);   // a tile with its badge does not open

        visibile<QPushButton>(p, "gestisci")->click();
        QTRY_VERIFY(!visibile<QPushButton>(p, "allegaFile"));
        QCOMPARE(visibile<QPushButton>(p, "gestisci")->text(), QStringLiteral("Gestisci File"));

        p->inCorso = true;
        p->ricostruisci();
        QTRY_VERIFY(visibile<tk::IndicatoreProgresso>(p, "anello"));
        QCOMPARE(visibile<QLabel>(p, "statoAllegati")->text(), QStringLiteral("Recupero informazioni allegati..."));
        QVERIFY(!visibile<tk::IndicatoreProgresso>(p, "anello")->determinato());
        QVERIFY(tessere(p, "tesseraFile").isEmpty());
        p->stato = QStringLiteral("Caricamento file 1 di 2...\n(Pacchetto 1 di 2)");
        p->ricostruisci();
        QTRY_COMPARE(visibile<QLabel>(p, "statoAllegati")->text(), p->stato);
        QCOMPARE(visibile<tk::IndicatoreProgresso>(p, "anello")->valore(), 0.5);
    }

    // The reading road's stops: an unreadable file skipped or stopping, the limit off.
    void letturaFermate_data()
    {
        QTest::addColumn<bool>("limite");
        QTest::addColumn<bool>("ferma");
        QTest::addColumn<int>("esito");
        QTest::addColumn<QStringList>("letti");
        QTest::addColumn<QStringList>("illeggibili");
        QTest::newRow("salta l'illeggibile") << true << false << int(EsitoLettura::Finita)
                                              << QStringList{"a.txt", "b.txt"} << QStringList{"manca.txt"};
        QTest::newRow("si ferma all'illeggibile") << true << true << int(EsitoLettura::Fermata)
                                                  << QStringList{"a.txt"} << QStringList{"manca.txt"};
        // Without the size check the reader itself refuses what is over the limit.
        QTest::newRow("senza controllo il grande è illeggibile") << false << false << int(EsitoLettura::Finita)
                                                                 << QStringList{"a.txt", "b.txt"}
                                                                 << QStringList{"manca.txt", "grande.bin"};
    }
    void letturaFermate()
    {
        QFETCH(bool, limite);
        QFETCH(bool, ferma);
        QFETCH(int, esito);
        QFETCH(QStringList, letti);
        QFETCH(QStringList, illeggibili);
        PaginaAllegati *p = apri(false);
        const QStringList percorsi{crea("a.txt", 5), cartella.filePath("manca.txt"),
                                   crea("grande.bin", T::dimensioneMassimaFile + 1), crea("b.txt", 5)};
        QStringList presi, mancanti;
        auto lettura = leggiPercorsi(p, percorsi,
                                     {.limiteDimensione = limite,
                                      .illeggibile = [&](const QString &q) { mancanti << T::nomeBase(q); },
                                      .fermaSeIlleggibile = ferma},
                                     [&](FileDaCaricare f) -> QCoro::Task<bool> {
                                         presi << f.nome;
                                         co_return true;
                                     });
        const QStringList prima = barre();
        QCOMPARE(int(QCoro::waitFor(std::move(lettura))), esito);
        QCOMPARE(presi, letti);
        QCOMPARE(mancanti, illeggibili);
        QCOMPARE(barre(), prima);   // no refusal text given: refused silently
    }

    // A page closed while files are read gets nothing more.
    void letturaPaginaChiusa()
    {
        PaginaAllegati *p = apri(false);
        QStringList presi;
        auto lettura = leggiPercorsi(p, {crea("a.jpg"), crea("b.jpg"), crea("c.txt", 5)}, {},
                                     [&](FileDaCaricare f) -> QCoro::Task<bool> {
                                         presi << f.nome;
                                         navigatore->pop();
                                         co_return true;
                                     });
        QCOMPARE(int(QCoro::waitFor(std::move(lettura))), int(EsitoLettura::Chiusa));
        QCOMPARE(presi, QStringList{"a.jpg"});
    }
};

QTEST_MAIN(TestSezioneAllegati)
#include "tst_sezione.moc"
