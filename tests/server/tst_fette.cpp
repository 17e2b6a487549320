// Files uploaded in slices to the board, a movement and a warehouse item: the bytes
// joined in order, a resent slice (the last one too) acknowledged and not added twice,
// and with many uploads pending the one left longest gives way.
#include "prova_server.h"

#include <QScopeGuard>
#include <limits>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

constexpr qsizetype caratteriPerFetta = 262144;

// Bytes that differ slice by slice, so a slice out of place shows.
QByteArray motivo(qsizetype n, int seme)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 7 + seme) % 251);
    return b;
}

struct Fette {
    QStringList testi;
    QString base64;
};

Fette fette(const QByteArray &dati)
{
    Fette f{{}, QString::fromLatin1(dati.toBase64())};
    for (qsizetype da = 0; da < f.base64.size(); da += caratteriPerFetta)
        f.testi << f.base64.mid(da, caratteriPerFetta);
    return f;
}

struct PassoFetta {
    qint64 numero, totale;
    QString testo;
    bool ok;
};
struct CasoFette {
    const char *nome;
    QList<PassoFetta> passi;
    QString salvato;   // the file's base64 at the end; empty: not checked
};

const std::vector<CasoFette> &casiFette()
{
    static const std::vector<CasoFette> casi = [] {
        const Fette a = fette(motivo(196608 + 300, 1)), b = fette(motivo(196608 + 300, 7));
        const Fette tre = fette(motivo(2 * 196608 + 10, 4));
        const Fette quattro = fette(motivo(3 * 196608 + 10, 6));
        const QString riempita = QString::fromLatin1(motivo(196608 - 2, 2).toBase64());   // whole length, ends "=="
        const QString corta = QString::fromLatin1(motivo(1000, 2).toBase64());
        return std::vector<CasoFette>{
            {"prima fetta diversa mentre si attende la seconda",
             {{1, 2, a.testi[0], true}, {1, 2, b.testi[0], true}, {2, 2, b.testi[1], true}}, b.base64},
            {"prima fetta uguale rinviata", {{1, 2, a.testi[0], true}, {1, 2, a.testi[0], true}, {2, 2, a.testi[1], true}},
             a.base64},
            {"fetta di mezzo diversa rinviata",
             {{1, 3, tre.testi[0], true}, {2, 3, tre.testi[1], true}, {2, 3, a.testi[0], false}, {3, 3, tre.testi[2], true}},
             tre.base64},
            // Mended: an older slice sent again was answered "ok" and not stored.
            {"fetta piu vecchia diversa rinviata",
             {{1, 4, quattro.testi[0], true}, {2, 4, quattro.testi[1], true}, {3, 4, quattro.testi[2], true},
              {2, 4, a.testi[0], false}, {4, 4, quattro.testi[3], true}},
             quattro.base64},
            {"fetta piu vecchia uguale rinviata",
             {{1, 4, quattro.testi[0], true}, {2, 4, quattro.testi[1], true}, {3, 4, quattro.testi[2], true},
              {2, 4, quattro.testi[1], false}, {4, 4, quattro.testi[3], true}},
             quattro.base64},
            {"fetta di mezzo corta", {{1, 3, corta, false}, {2, 3, tre.testi[1], false}}, {}},
            {"fetta di mezzo con riempimento", {{1, 2, riempita, false}, {2, 2, a.testi[1], false}}, {}},
            {"totale enorme", {{1, 47000000000000, a.testi[0], false}}, {}},
            {"totale massimo dei numeri", {{1, std::numeric_limits<qint64>::max(), a.testi[0], false}}, {}},
            {"totale oltre il file piu grande", {{1, 108, a.testi[0], false}}, {}},
            {"totale del file piu grande", {{1, 107, a.testi[0], true}}, {}},
        };
    }();
    return casi;
}

} // namespace

class TestFette : public QObject {
    Q_OBJECT
    AmbienteServer amb;
    std::unique_ptr<ClientProva> admin;
    qint64 messaggio = 0, movimento = 0, anno = 0, articolo = 0;

    // The command of slice `n` of `totale` for file `nome` of the row's transfer.
    QString fetta(const QString &via, const QString &nome, qint64 n, qint64 totale, const QString &testo) const
    {
        if (via == "bacheca")
            return QString("carica_file_chunk_bacheca||%1||%2||%3||%4||%5").arg(messaggio).arg(nome).arg(n).arg(totale).arg(testo);
        if (via == "contabilita")
            return QString("carica_file_chunk||%1||%2||%3||%4||%5||%6").arg(movimento).arg(anno).arg(nome).arg(n).arg(totale).arg(testo);
        return QString("carica_file_chunk_magazzino||%1||%2||%3||%4||%5").arg(articolo).arg(nome).arg(n).arg(totale).arg(testo);
    }
    QString path(const QString &via, const QString &nome) const
    {
        const qint64 id = via == "bacheca" ? messaggio : via == "contabilita" ? movimento : articolo;
        return QString("%1/%2/%3").arg(via).arg(id).arg(nome);
    }
    // The owner's listed files, as the server gives them to its screen.
    QString elenco(const QString &via)
    {
        if (via == "bacheca")
            return admin->richiesta("get_messaggi_bacheca||1||0||None");
        if (via == "contabilita")
            return admin->richiesta(QString("get_movimenti_contabili||%1").arg(anno));
        return admin->richiesta(QString("get_paths_immagini_articolo||%1").arg(articolo));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(amb.avvia());
        amb.server.aggiungiArciere("3001", "pw", "A_", R"({"nome":"N","cognome":"C"})");
        admin = amb.clientConLogin("3001", "pw");
        messaggio = amb.server.aggiungiMessaggioBacheca("Con file", "t");
        QCOMPARE(admin->richiesta("crea_anno_contabile||Anno||None||0.0||0.0"), QString("ok"));
        anno = Json::parse(admin->richiesta("get_anni_contabili").toStdString())[0]["id_anno"].get<qint64>();
        movimento = amb.server.aggiungiMovimentoContabile(anno, "2025-01-10", "Entrata", "Contanti", 1000, "Quote");
        articolo = admin->richiesta("aggiungi_articolo_magazzino||Arco||d||c||1").toLongLong();
        QVERIFY(messaggio > 0 && movimento > 0 && articolo > 0);
    }

    void vie_data()
    {
        QTest::addColumn<QString>("via");
        QTest::newRow("bacheca") << "bacheca";
        QTest::newRow("contabilita") << "contabilita";
        QTest::newRow("magazzino") << "magazzino";
    }

    // Three slices with resends of the middle and of the last one (after the file is
    // stored): downloaded whole and in order, listed once; a slice out of turn and a
    // different last slice are refused.
    void inOrdineEReinvii_data() { vie_data(); }
    void inOrdineEReinvii()
    {
        QFETCH(QString, via);
        const QByteArray dati = motivo(2 * 196608 + 1000, 3);
        const Fette f = fette(dati);
        QCOMPARE(f.testi.size(), 3);
        const QString nome = "1_foto.jpg";
        QCOMPARE(admin->richiesta(fetta(via, nome, 1, 3, f.testi[0])), QString("ok"));
        QCOMPARE(admin->richiesta(fetta(via, nome, 3, 3, f.testi[2])), QString("no"));   // out of turn
        QCOMPARE(admin->richiesta(fetta(via, nome, 1, 3, f.testi[0])), QString("ok"));
        QCOMPARE(admin->richiesta(fetta(via, nome, 2, 3, f.testi[1])), QString("ok"));
        QCOMPARE(admin->richiesta(fetta(via, nome, 2, 3, f.testi[1])), QString("ok"));
        QVERIFY(!elenco(via).contains(path(via, nome)));   // listed once whole
        QCOMPARE(admin->richiesta(fetta(via, nome, 3, 3, f.testi[2])), QString("ok"));
        QCOMPARE(admin->richiesta(fetta(via, nome, 3, 3, f.testi[2])), QString("ok"));
        QCOMPARE(admin->richiesta("scarica_allegato||" + path(via, nome)), f.base64);
        QCOMPARE(elenco(via).count(path(via, nome)), 1);
        const QString altra = QString::fromLatin1(motivo(1000, 9).toBase64());
        QCOMPARE(admin->richiesta(fetta(via, nome, 3, 3, altra)), QString("no"));
        QCOMPARE(admin->richiesta("scarica_allegato||" + path(via, nome)), f.base64);

        // The same name sent anew replaces the file.
        const QString nuovo = QString::fromLatin1(motivo(500, 5).toBase64());
        QCOMPARE(admin->richiesta(fetta(via, nome, 1, 1, nuovo)), QString("ok"));
        QCOMPARE(admin->richiesta("scarica_allegato||" + path(via, nome)), nuovo);
        QCOMPARE(elenco(via).count(path(via, nome)), 1);
    }

    // Mended: a different first slice while the second was awaited was taken as a
    // resend (the stored file joined two uploads), a whole-length middle slice with
    // padding was joined short, and a huge slice count overflowed the size computed from
    // it. A resent slice with other text is refused, and the file stays the slices joined
    // in order.
    void fetteNonInOrdineRifiutate_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<int>("caso");
        for (const char *via : {"bacheca", "contabilita", "magazzino"})
            for (int k = 0; k < int(casiFette().size()); ++k)
                QTest::addRow("%s, %s", via, casiFette()[k].nome) << QString::fromLatin1(via) << k;
    }
    void fetteNonInOrdineRifiutate()
    {
        QFETCH(QString, via);
        QFETCH(int, caso);
        const CasoFette &c = casiFette()[caso];
        const QString nome = QString("%1_caso.jpg").arg(caso);
        // An item of its own: an item keeps a few photos only.
        const qint64 articoloComune = articolo;
        const auto ripristina = qScopeGuard([&] { articolo = articoloComune; });
        if (via == "magazzino")
            articolo = admin->richiesta("aggiungi_articolo_magazzino||Arco||d||c||1").toLongLong();
        for (const PassoFetta &p : c.passi)
            QCOMPARE(admin->richiesta(fetta(via, nome, p.numero, p.totale, p.testo)), QString(p.ok ? "ok" : "no"));
        if (!c.salvato.isEmpty())
            QCOMPARE(admin->richiesta("scarica_allegato||" + path(via, nome)), c.salvato);
    }

    // Sixteen uploads pending, the first one the longest idle; the smallest name is a
    // live one. A seventeenth pushes out the idle one, and the live one ends whole.
    void sediciInCorso_data() { vie_data(); }
    void sediciInCorso()
    {
        QFETCH(QString, via);
        const Fette f = fette(motivo(196608 + 300, 1));
        QCOMPARE(f.testi.size(), 2);
        QCOMPARE(admin->richiesta(fetta(via, "m_fermo.jpg", 1, 2, f.testi[0])), QString("ok"));
        for (int i = 0; i < 14; ++i)
            QCOMPARE(admin->richiesta(fetta(via, QString("p%1.jpg").arg(i, 2, 10, QChar('0')), 1, 2, f.testi[0])), QString("ok"));
        QCOMPARE(admin->richiesta(fetta(via, "a_vivo.jpg", 1, 2, f.testi[0])), QString("ok"));
        QCOMPARE(admin->richiesta(fetta(via, "z_nuovo.jpg", 1, 2, f.testi[0])), QString("ok"));
        QCOMPARE(admin->richiesta(fetta(via, "a_vivo.jpg", 2, 2, f.testi[1])), QString("ok"));
        QCOMPARE(admin->richiesta("scarica_allegato||" + path(via, "a_vivo.jpg")), f.base64);
        QCOMPARE(admin->richiesta(fetta(via, "m_fermo.jpg", 2, 2, f.testi[1])), QString("no"));
        QCOMPARE(admin->richiesta(fetta(via, "z_nuovo.jpg", 2, 2, f.testi[1])), QString("ok"));
    }
};

QTEST_GUILESS_MAIN(TestFette)
#include "tst_fette.moc"
