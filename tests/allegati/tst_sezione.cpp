// The attachments section on a page of its own, over a board message of the club server
// on loopback: picking files through the file dialog's channel (the size limit, the room
// left, unreadable files, a file picked again), the camera's picture, the tiles with
// their badges, the management mode with its toggle and command row, the busy ring;
// real widgets offscreen.
#include <schermata_prova.h>
#include <scelta_file_prova.h>
#include <sessione_prova.h>
#include "../supporto/pixel_prova.h"

#include "foto_scattata.h"
#include "comando.h"
#include "fotocamera.h"
#include "lettura_file.h"
#include "nomi_file.h"
#include "lettura_percorsi.h"
#include "sezione_allegati.h"
#include "tessera_allegato.h"
#include "toolkit/canali.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"
#include "visualizzatori_allegati.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>


namespace {

using prova::jpeg;
using prova::SceltaFile;
using prova::atteso;
using prova::premi;
using prova::visibile;

// An editor (files wait with a cross until sent under the message) or, with `dettaglio`,
// a detail of the message's files (the toggle, opening, deleting, adding at once).
class PaginaAllegati : public tk::Pagina
{
public:
    PaginaAllegati(bool dettaglio, qint64 id) : m_id(id)
    {
        const RecordAllegati record{.comando = Comando(QStringLiteral("carica_file_chunk_bacheca")) << id,
                                    .oggetto = QStringLiteral("messaggio")};
        SezioneAllegati::Opzioni o{.titolo = QStringLiteral("Allegati (%1/%2):"),
                                   .massimo = 4,
                                   .testoTroppoGrande = QStringLiteral("Il file %1 supera 20MB."),
                                   .record = [record] { return record; }};
        if (!dettaglio) {
            sezione = SezioneAllegati::editor(this, o);
            return;
        }
        o.testoVuoto = QStringLiteral("Nessun file allegato.");
        o.percorsi = [this](bool) { return percorsi(); };
        o.elimina = [this](VoceAllegato v) -> QCoro::Task<bool> {
            eliminati << NomiFile::nomeVisualizzato(v.nome);
            QCoro::Task<tk::Esito<QString>> invio =
                chiedi(Comando(QStringLiteral("elimina_allegato_bacheca")) << m_id << v.path);
            const tk::Esito<QString> r = co_await invio;
            co_return r && *r == QLatin1String("ok");
        };
        sezione = SezioneAllegati::dettaglio(this, o);
    }

    SezioneAllegati *sezione;
    QStringList eliminati;

protected:
    void impostazione() override { sezione->_scaricaInfoImmagini(); }
    void costruisci(QWidget *area) override
    {
        auto *col = tk::colonnaScorrevole(area, QStringLiteral("prova"), -1, tk::tema().larghezzaModulo);
        col->setSpacing(12);
        sezione->costruisci(col);
        col->addStretch();
    }

private:
    QCoro::Task<std::optional<QString>> percorsi()
    {
        QCoro::Task<tk::Esito<QString>> invio =
            chiedi(Comando(QStringLiteral("get_messaggi_bacheca")) << 1000 << 0 << QStringLiteral("None"));
        const tk::Esito<QString> r = co_await invio;
        if (!r)
            co_return std::nullopt;
        for (const Json &m : Json::parse(r->toStdString()))
            if (m["id_messaggio"] == m_id)
                co_return QString::fromStdString(m["paths_allegati"].get<std::string>());
        co_return std::nullopt;
    }

    qint64 m_id;
};

} // namespace

class TestSezioneAllegati : public QObject
{
    Q_OBJECT
private:
    prova::SessioneProva s{QStringLiteral("100005"), QStringLiteral("segreta")};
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
    PaginaAllegati *apri(bool dettaglio, qint64 id = 0)
    {
        if (!id)
            id = s.server.aggiungiMessaggioBacheca(QStringLiteral("Prova"), QStringLiteral("Testo"));
        auto *p = new PaginaAllegati(dettaglio, id);
        s.navigatore->push(p);
        return p;
    }
    // A message holding `file` (name, content) in the server's data folder.
    qint64 messaggio(const QList<std::pair<QString, QByteArray>> &file)
    {
        const qint64 id = s.server.aggiungiMessaggioBacheca(QStringLiteral("Segnaposto"), QStringLiteral("x")) + 1;
        Json paths = Json::array();
        QDir().mkpath(s.cartella.filePath(QStringLiteral("bacheca/%1").arg(id)));
        for (const auto &[nome, contenuto] : file) {
            const QString path = QStringLiteral("bacheca/%1/%2").arg(id).arg(nome);
            QFile f(s.cartella.filePath(path));
            f.open(QIODevice::WriteOnly);
            f.write(contenuto);
            paths.push_back(path.toStdString());
        }
        return s.server.aggiungiMessaggioBacheca(QStringLiteral("Con file"), QStringLiteral("x"),
                                                 QString::fromStdString(paths.dump()));
    }
    QStringList barre() const
    {
        QStringList t;
        for (tk::BarraMessaggio *b : s.finestra->findChildren<tk::BarraMessaggio *>())
            if (b->isVisible())
                t << b->testo();
        return t;
    }
    // Grabbed once the page's slide-in is over (only pages are left shown).
    void schermata(const QString &nome)
    {
        prova::schermata(s.finestra.get(), nome, {.pronta = [this] {
                             for (QWidget *w : s.navigatore->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                                 if (w->isVisible() && !qobject_cast<tk::Pagina *>(w))
                                     return false;
                             return true;
                         }});
    }
    QList<TesseraAllegato *> tessere(QWidget *p) const
    {
        QList<TesseraAllegato *> out;
        for (TesseraAllegato *t : p->findChildren<TesseraAllegato *>(QStringLiteral("tesseraAllegato")))
            if (t->isVisible())
                out << t;
        return out;
    }
    static QStringList nomi(const QList<FileDaCaricare> &file)
    {
        QStringList out;
        for (const FileDaCaricare &f : file)
            out << f.nome;
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(cartella.isValid());
        tk::GestoreTema::impostaAnimazioni(false);
        QString errore;
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("Gb_"), "{}");
        QVERIFY2(s.apriSessione(Json::object(), {900, 700}, &errore), qPrintable(errore));
    }
    void cleanup()
    {
        s.navigatore->chiudiFinoAlPrimo();
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk_bacheca"), 0);
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    // Picking: a file over the limit is refused with its message and the rest go on;
    // the camera's picture joins; once full, nothing more is read; the cross removes.
    void editorScegliScattaRimuovi()
    {
        PaginaAllegati *p = apri(false);
        SezioneAllegati *a = p->sezione;
        QTRY_VERIFY(visibile<QPushButton>(p, "scegliAllegato"));
        QVERIFY(!visibile<QProgressBar>(p, "preparazioneAllegati"));
        QVERIFY(!visibile<QLabel>(p, "nessunAllegato"));   // an editor has no empty line
        SceltaFile scelta{{crea("bersaglio.jpg"), crea("verbale.pdf", 2000), crea("grande.bin", LetturaFile::dimensioneMassima + 1),
                           crea("note.txt", 10)}};
        QVERIFY(premi<QPushButton>(p, "scegliAllegato"));
        QTRY_COMPARE(a->inAttesa().size(), 3);
        QTRY_VERIFY(!a->preparazione());
        QCOMPARE(barre().count(QStringLiteral("Il file grande.bin supera 20MB.")), 1);
        QCOMPARE(nomi(a->inAttesa()), (QStringList{"bersaglio.jpg", "verbale.pdf", "note.txt"}));
        QTRY_COMPARE(tessere(p).size(), 3);
        QTRY_COMPARE(prova::testoVisibile<QLabel>(p, "titoloAllegati"), QStringLiteral("Allegati (3/4):"));
        auto *scegli = atteso<QPushButton>(p, "scegliAllegato");
        QVERIFY(scegli);
        QVERIFY(scegli->isEnabled());
        // Each waiting file has its cross and its stored name, none twice.
        QVERIFY(tessere(p).at(0)->conBadge() && !tessere(p).at(0)->inAttesa());
        QSet<QString> memorizzati;
        for (const FileDaCaricare &f : a->inAttesa())
            memorizzati.insert(f.memorizzato);
        QCOMPARE(memorizzati.size(), 3);

        {
            // Held before its preparation: once there is a picture, the thin bar shows and
            // neither button takes another until it joins.
            fotocamera::Sostituzione camera(jpeg({640, 480}, QColor(200, 60, 60)));
            TrattieniPreparazioneFoto trattenuta;
            QVERIFY(premi<QPushButton>(p, "scattaAllegato"));
            QTRY_COMPARE(trattenuta.inAttesa(), 1);
            QVERIFY(a->preparazione());
            QTRY_VERIFY(visibile<QProgressBar>(p, "preparazioneAllegati"));
            for (const char *nome : {"scattaAllegato", "scegliAllegato"}) {
                auto *b = visibile<QPushButton>(p, nome);
                QVERIFY2(b && !b->isEnabled(), nome);
            }
            QCOMPARE(a->inAttesa().size(), 3);
            trattenuta.rilascia();
            QTRY_COMPARE(a->inAttesa().size(), 4);
        }
        const FileDaCaricare foto = a->inAttesa().last();
        QVERIFY(foto.nome.startsWith(QLatin1String("Foto_")));
        QVERIFY(foto.nome.endsWith(QLatin1String(".jpg")));
        QVERIFY(!QByteArray::fromBase64(foto.b64.toLatin1()).isEmpty());
        QTRY_COMPARE(tessere(p).size(), 4);
        QTRY_VERIFY(!a->preparazione());
        schermata(QStringLiteral("sezione_editor"));

        // Full: the dialog does not even open, and the reader takes no room it has not got.
        scelta.percorsi = {crea("altro.txt", 10)};
        QVERIFY(premi<QPushButton>(p, "scegliAllegato"));
        QTRY_VERIFY(barre().contains(QStringLiteral("Massimo 4 file ammessi.")));
        QCOMPARE(a->inAttesa().size(), 4);
        QStringList letti;
        const EsitoLettura esito = QCoro::waitFor(leggiPercorsi(p, scelta.percorsi, {.posti = [] { return 0; }},
                                                                [&](FileDaCaricare f) -> QCoro::Task<bool> {
                                                                    letti << f.nome;
                                                                    co_return true;
                                                                }));
        QCOMPARE(esito, EsitoLettura::Piena);
        QVERIFY(letti.isEmpty());

        // The cross of the second tile removes "verbale.pdf".
        QTRY_COMPARE(tessere(p).size(), 4);
        TesseraAllegato *t = tessere(p).at(1);
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rettangoloBadge().center());
        QTRY_COMPARE(a->inAttesa().size(), 3);
        QCOMPARE(a->inAttesa().at(1).nome, QStringLiteral("note.txt"));
        QTRY_COMPARE(tessere(p).size(), 3);

        // No picture: nothing joins and nothing is prepared.
        {
            fotocamera::Sostituzione nessuna(std::optional<QByteArray>{});
            QVERIFY(premi<QPushButton>(p, "scattaAllegato"));
            QTRY_COMPARE(nessuna.chiamate(), 1);
        }
        QCOMPARE(a->inAttesa().size(), 3);
        QVERIFY(!a->preparazione());
    }

    // The commands are disabled and the thin bar shown while files are prepared.
    void editorOccupato()
    {
        PaginaAllegati *p = apri(false);
        QFile grande(cartella.filePath(QStringLiteral("grande.jpg")));
        QVERIFY(grande.open(QIODevice::WriteOnly));
        grande.write(jpeg({4000, 3000}));   // a large picture: its preparation takes a while
        grande.close();
        QCoro::Task<> aggiunta = p->sezione->aggiungiPercorsi({grande.fileName()});
        QVERIFY(p->sezione->preparazione());
        QTRY_VERIFY(visibile<QProgressBar>(p, "preparazioneAllegati"));
        auto *scatta = atteso<QPushButton>(p, "scattaAllegato");
        auto *scegli = atteso<QPushButton>(p, "scegliAllegato");
        QVERIFY(scatta && scegli);
        QVERIFY(!scatta->isEnabled());
        QVERIFY(!scegli->isEnabled());
        QCoro::waitFor(std::move(aggiunta));
        QTRY_VERIFY(!visibile<QProgressBar>(p, "preparazioneAllegati"));
        QCOMPARE(p->sezione->inAttesa().size(), 1);
    }

    // One pick is one file: a file picked again (the same path) replaces its copy still
    // waiting, in its place and under its stored name; another file of the same name
    // stays a file of its own.
    void fileSceltoDiNuovoSostituisceLaCopia()
    {
        PaginaAllegati *p = apri(false);
        SezioneAllegati *a = p->sezione;
        const QString verbale = crea("verbale.txt", 10);
        QDir().mkpath(cartella.filePath(QStringLiteral("altra")));
        const QString omonimo = crea("altra/verbale.txt", 20);
        QCoro::waitFor(a->aggiungiPercorsi({verbale, crea("note.txt", 5)}));
        const QString memorizzato = a->inAttesa().at(0).memorizzato;
        QFile f(verbale);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("cambiato");
        f.close();
        QCoro::waitFor(a->aggiungiPercorsi({verbale, verbale, omonimo}));
        QCOMPARE(nomi(a->inAttesa()), (QStringList{"verbale.txt", "note.txt", "verbale.txt"}));
        QCOMPARE(a->inAttesa().at(0).memorizzato, memorizzato);
        QCOMPARE(QByteArray::fromBase64(a->inAttesa().at(0).b64.toLatin1()), QByteArray("cambiato"));
        QVERIFY(a->inAttesa().at(2).memorizzato != memorizzato);
        QTRY_COMPARE(prova::testoVisibile<QLabel>(p, "titoloAllegati"), QStringLiteral("Allegati (3/4):"));
    }

    // An unreadable file among the chosen ones is skipped; the others are taken.
    void illeggibileSaltato()
    {
        PaginaAllegati *p = apri(false);
        QCoro::waitFor(p->sezione->aggiungiPercorsi({crea("a.txt", 3), cartella.filePath("manca.txt"), crea("b.txt", 3)}));
        QCOMPARE(nomi(p->sezione->inAttesa()), (QStringList{"a.txt", "b.txt"}));
    }

    // The detail: tiles open until "Gestisci File"; then they carry the delete badge,
    // the command row shows, and "Fine" goes back. Busy shows the ring instead.
    void dettaglioGestione()
    {
        PaginaAllegati *vuota = apri(true);
        QTRY_VERIFY(visibile<QLabel>(vuota, "nessunAllegato"));
        QCOMPARE(visibile<QLabel>(vuota, "nessunAllegato")->text(), QStringLiteral("Nessun file allegato."));
        s.navigatore->chiudiFinoAlPrimo();

        const qint64 id = messaggio({{QStringLiteral("1_foto.jpg"), jpeg({300, 200}, QColor(60, 160, 60))},
                                     {QStringLiteral("2_Fattura_luglio.txt"), QByteArray("totale")}});
        PaginaAllegati *p = apri(true, id);
        SezioneAllegati *a = p->sezione;
        QTRY_COMPARE(tessere(p).size(), 2);
        QTRY_VERIFY(!a->anteprima(0).isNull());   // decoded at tile size, off the interface thread
        QCOMPARE(a->anteprima(0).height(), qCeil(160 * p->devicePixelRatioF()));
        QVERIFY(!tessere(p).at(0)->conBadge() && !tessere(p).at(1)->conBadge());
        QVERIFY(!visibile<QPushButton>(p, "scegliAllegato"));
        auto *g = atteso<QPushButton>(p, "gestisciAllegati");
        QVERIFY(g);
        QCOMPARE(g->text(), QStringLiteral("Gestisci File"));
        QTest::mouseClick(tessere(p).at(1), Qt::LeftButton);
        VisualizzatoreTesto *aperto = nullptr;
        QTRY_VERIFY((aperto = qobject_cast<VisualizzatoreTesto *>(s.navigatore->cima())));
        QCOMPARE(aperto->testoMostrato(), QStringLiteral("totale"));
        s.navigatore->pop();
        QTRY_COMPARE(s.navigatore->cima(), p);
        // By keyboard too: a tile that opens takes focus by Tab, Return opens it.
        QTRY_COMPARE(tessere(p).size(), 2);
        QCOMPARE(tessere(p).at(1)->focusPolicy(), Qt::TabFocus);
        tessere(p).at(1)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tessere(p).at(1), Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<VisualizzatoreTesto *>(s.navigatore->cima()));
        s.navigatore->pop();
        QTRY_COMPARE(s.navigatore->cima(), p);

        QVERIFY(premi<QPushButton>(p, "gestisciAllegati"));
        auto *scegli = atteso<QPushButton>(p, "scegliAllegato");
        QVERIFY(scegli);
        g = atteso<QPushButton>(p, "gestisciAllegati");
        auto *scatta = atteso<QPushButton>(p, "scattaAllegato");
        QVERIFY(g && scatta);
        QCOMPARE(g->text(), QStringLiteral("Fine"));
        QCOMPARE(scatta->text(), QStringLiteral("Scatta Foto"));
        QCOMPARE(scegli->text(), QStringLiteral("Allega File"));
        // Its cap: after a theme change the style sheet's own minimum wins over the floor.
        QCOMPARE(scegli->maximumHeight(), 50);
        QTRY_VERIFY(tessere(p).size() == 2 && tessere(p).at(0)->conBadge() && tessere(p).at(1)->conBadge());
        schermata(QStringLiteral("sezione_gestione"));
        TesseraAllegato *foto = tessere(p).at(0);
        QTest::mouseClick(foto, Qt::LeftButton, {}, foto->rettangoloBadge().center());
        QTRY_COMPARE(p->eliminati, QStringList{"foto.jpg"});
        QTRY_COMPARE(a->elenco().size(), 1);
        QTRY_COMPARE(tessere(p).size(), 1);
        QVERIFY(a->modificato());
        QTest::mouseClick(tessere(p).at(0), Qt::LeftButton);   // a tile with its badge does not open
        QTest::qWait(100);
        QCOMPARE(s.navigatore->cima(), p);

        QVERIFY(premi<QPushButton>(p, "gestisciAllegati"));
        QTRY_VERIFY(!visibile<QPushButton>(p, "scegliAllegato"));
        g = atteso<QPushButton>(p, "gestisciAllegati");
        QVERIFY(g);
        QCOMPARE(g->text(), QStringLiteral("Gestisci File"));

        // Busy: the ring, endless while listing, then the fraction of the slice in flight.
        QCoro::Task<> lista = a->_scaricaInfoImmagini();
        QVERIFY(a->occupata());
        auto *anello = atteso<tk::IndicatoreProgresso>(p, "anelloAllegati");
        QVERIFY(anello);
        QCOMPARE(prova::testoVisibile<QLabel>(p, "statoAllegati"), QStringLiteral("Recupero informazioni allegati..."));
        QVERIFY(!anello->determinato());
        QVERIFY(tessere(p).isEmpty());
        QCoro::waitFor(std::move(lista));
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk_bacheca"), 300);
        QCoro::Task<> invio = a->aggiungiPercorsi({crea("due.bin", 262144 / 4 * 3 + 1)});   // two slices
        const QString stato = QStringLiteral("Caricamento file 1 di 1...\n(Pacchetto 1 di 2)");
        QTRY_COMPARE(prova::testoVisibile<QLabel>(p, "statoAllegati"), stato);
        anello = atteso<tk::IndicatoreProgresso>(p, "anelloAllegati");
        QVERIFY(anello);
        QCOMPARE(anello->valore(), 0.5);
        QCoro::waitFor(std::move(invio));
        QTRY_COMPARE(a->elenco().size(), 2);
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
                                   crea("grande.bin", LetturaFile::dimensioneMassima + 1), crea("b.txt", 5)};
        QStringList presi, mancanti;
        auto lettura = leggiPercorsi(p, percorsi,
                                     {.limiteDimensione = limite,
                                      .illeggibile = [&](const QString &q) { mancanti << NomiFile::nomeBase(q); },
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

    // The reading road's refusals as the section's screens and the instructor's picture
    // editor ask for them: a file of another kind, a picture that cannot be prepared, a
    // file gone, one over the limit; what is taken, as what, and the bar the user sees.
    void letturaRifiuti_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QByteArray>("contenuto");   // null: no such file
        QTest::addColumn<int>("riempimento");        // bytes added after the content
        QTest::addColumn<bool>("preso");
        QTest::addColumn<bool>("grezzo");            // taken as its own bytes, not prepared
        QTest::addColumn<QString>("barra");
        const QByteArray foto = jpeg({200, 150}, QColor(40, 120, 200));
        const QByteArray rotta("non un'immagine");
        const int oltre = int(LetturaFile::dimensioneMassima) + 1;
        QTest::newRow("sezione, pdf") << false << "scheda.pdf" << QByteArray("%PDF-1.4") << 0 << true << true << "";
        QTest::newRow("editor, pdf") << true << "scheda.pdf" << QByteArray("%PDF-1.4") << 0 << false << false
                                     << "Formato non supportato (pdf). Usa JPG o PNG.";
        QTest::newRow("sezione, foto") << false << "foto.jpg" << foto << 0 << true << false << "";
        QTest::newRow("editor, foto") << true << "foto.jpg" << foto << 0 << true << false << "";
        QTest::newRow("sezione, png rotto") << false << "rotta.png" << rotta << 0 << true << true << "";
        QTest::newRow("editor, png rotto") << true << "rotta.png" << rotta << 0 << false << false
                                           << "Errore durante l'elaborazione di un'immagine.";
        QTest::newRow("sezione, file sparito") << false << "sparita.png" << QByteArray() << 0 << false << false << "";
        QTest::newRow("editor, file sparito") << true << "sparita.png" << QByteArray() << 0 << false << false
                                              << "Impossibile leggere il file sparita.png.";
        QTest::newRow("sezione, foto oltre il limite") << false << "grande.jpg" << foto << oltre << false << false
                                                       << "Il file grande.jpg supera 20MB.";
        QTest::newRow("editor, foto oltre il limite") << true << "grande.jpg" << foto << oltre << true << false << "";
    }
    void letturaRifiuti()
    {
        QFETCH(bool, editor);
        QFETCH(QString, nome);
        QFETCH(QByteArray, contenuto);
        QFETCH(int, riempimento);
        QFETCH(bool, preso);
        QFETCH(bool, grezzo);
        QFETCH(QString, barra);
        const QString percorso = cartella.filePath(nome);
        QFile::remove(percorso);
        if (!contenuto.isNull()) {
            QFile f(percorso);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenuto);
            f.write(QByteArray(riempimento, '\0'));
        }
        PaginaAllegati *p = apri(false);
        QStringList nonPreparate;
        // The section's options (SezioneAllegati::aggiungiPercorsi) or the editor's
        // (EditorAllegatoPage::selezionaImmagini).
        OpzioniLettura o{.testoTroppoGrande = QStringLiteral("Il file %1 supera 20MB.")};
        if (editor)
            o = {.limiteDimensione = false,
                 .massimo = 0,
                 .testoFormato = QStringLiteral("Formato non supportato (%1). Usa JPG o PNG."),
                 .mostraIlleggibile = true,
                 .nonPreparata = [p, &nonPreparate](const QString &q) {
                     nonPreparate << NomiFile::nomeBase(q);
                     tk::BarraMessaggio::mostra(p, {.testo = QStringLiteral("Errore durante l'elaborazione di un'immagine."),
                                                    .tipo = tk::TipoMessaggio::Errore});
                 }};
        QList<FileDaCaricare> presi;
        auto lettura = leggiPercorsi(p, {percorso}, o, [&](FileDaCaricare f) -> QCoro::Task<bool> {
            presi << f;
            co_return true;
        });
        QCOMPARE(int(QCoro::waitFor(std::move(lettura))), int(EsitoLettura::Finita));
        QCOMPARE(presi.size(), preso ? 1 : 0);
        if (preso) {
            QCOMPARE(presi[0].nome, nome);
            QCOMPARE(presi[0].origine, percorso);
            QFile f(percorso);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(presi[0].b64 == QString::fromLatin1(f.readAll().toBase64()), grezzo);
        }
        QCOMPARE(nonPreparate.isEmpty(), barra != QStringLiteral("Errore durante l'elaborazione di un'immagine."));
        QCOMPARE(barre(), barra.isEmpty() ? QStringList() : QStringList{barra});
    }

    // A page closed while files are read gets nothing more.
    void letturaPaginaChiusa()
    {
        PaginaAllegati *p = apri(false);
        QStringList presi;
        auto lettura = leggiPercorsi(p, {crea("a.jpg"), crea("b.jpg"), crea("c.txt", 5)}, {},
                                     [&](FileDaCaricare f) -> QCoro::Task<bool> {
                                         presi << f.nome;
                                         s.navigatore->pop();
                                         co_return true;
                                     });
        QCOMPARE(int(QCoro::waitFor(std::move(lettura))), int(EsitoLettura::Chiusa));
        QCOMPARE(presi, QStringList{"a.jpg"});
    }
};

QTEST_MAIN(TestSezioneAllegati)
#include "tst_sezione.moc"
