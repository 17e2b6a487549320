// The accounting year of 100,000 movements as a client asks it ("get_movimenti_contabili"),
// served by the project's server, against a plain program sharing no code with the
// project: a QSslServer that, asked for the year, reads the same rows with SQLite's own
// interface, writes the same JSON text into one string and sends it in 1 MiB pieces as
// the socket drains. Each server runs in a process of its own on the same file; one plain
// QSslSocket client asks both in turns (medians of interleaved rounds), the replies are
// compared byte for byte, then each server's resident memory while one reply and while
// four at once (four connections) are served, against that server's idle.
//
//   bench_anno [giri]   (default 5)
#include <saettix_test_support.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Movement rows seeded for year 1. They are served by both servers and compared byte for byte.
constexpr int movimenti = 100000;
const QString tessera = QStringLiteral("100007"), password = QStringLiteral("contabile123");

// Returns 0 for an empty vector. Otherwise it sorts a copy and takes the element at index size/2.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The machine's load is printed next to the results. It shows "?" where /proc/loadavg cannot be
// read.
QByteArray caricoMacchina()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : "?";
}

// VmRSS is current resident memory in kB, returned here in MiB. The result is -1 when the status
// file cannot be read or has no such line.
double memoriaMiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &r : f.readAll().split('\n'))
        if (r.startsWith("VmRSS:"))
            return r.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Adds a 4-byte big-endian length before the payload. For example, "ok" becomes 00 00 00 02 'o'
// 'k'. Both servers and the Client read this framing.
QByteArray frame(const QByteArray &p)
{
    QByteArray f(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(p.size()), f.data());
    return f + p;
}

// Runs the event loop until stdin reaches end of file. The reader thread blocks in readAll, and
// when it finishes it quits the loop. The parent closes each child's stdin to stop it.
int finoAllaFineDiStdin()
{
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    QThread *lettore = QThread::create([&in] { in.readAll(); });
    QObject::connect(lettore, &QThread::finished, qApp, &QCoreApplication::quit);
    lettore->start();
    const int r = QCoreApplication::exec();
    lettore->wait();
    delete lettore;
    return r;
}

// ---- the plain program: SQLite's interface and a string -------------------------

void stringaJson(std::string &o, const unsigned char *p, int n)
{
    static constexpr char cifre[] = "0123456789abcdef";
    o += '"';
    for (int i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            o += '\\';
            o += char(c);
        } else if (c >= 0x20) {
            o += char(c);
        } else if (c == '\n') {
            o += "\\n";
        } else if (c == '\t') {
            o += "\\t";
        } else if (c == '\r') {
            o += "\\r";
        } else if (c == '\b') {
            o += "\\b";
        } else if (c == '\f') {
            o += "\\f";
        } else {
            o += "\\u00";
            o += cifre[c >> 4];
            o += cifre[c & 15];
        }
    }
    o += '"';
}

// SQL NULL becomes the JSON literal null. Any other value is written as a JSON string of its text.
void testoONull(std::string &o, sqlite3_stmt *q, int c)
{
    if (sqlite3_column_type(q, c) == SQLITE_NULL)
        o += "null";
    else
        stringaJson(o, sqlite3_column_text(q, c), sqlite3_column_bytes(q, c));
}

void intero(std::string &o, long long v)
{
    // 24 bytes hold any long long: at most 19 digits plus a sign.
    char b[24];
    o.append(b, size_t(std::to_chars(b, b + sizeof b, v).ptr - b));
}

// The year's JSON, read from `db`; amounts from cents (the seeded rows carry no text of theirs).
std::string annoPlain(sqlite3 *db, qint64 anno)
{
    sqlite3_stmt *q = nullptr;
    // Rows are ordered by date, then by id, so rows sharing a date come out in a fixed order.
    sqlite3_prepare_v2(db,
                       "SELECT id_movimento, id_anno, data_movimento, tipo_movimento, metodo_pagamento, importo,"
                       " nome_categoria, descrizione, tessera_arciere, paths_allegati FROM movimenti_contabili"
                       " WHERE id_anno = ? ORDER BY data_movimento, id_movimento",
                       -1, &q, nullptr);
    sqlite3_bind_int64(q, 1, anno);
    std::string o = "[";
    bool primo = true;
    while (sqlite3_step(q) == SQLITE_ROW) {
        // Every object except the first is preceded by a comma.
        o += primo ? "{\"id_movimento\":" : ",{\"id_movimento\":";
        primo = false;
        intero(o, sqlite3_column_int64(q, 0));
        o += ",\"id_anno\":";
        intero(o, sqlite3_column_int64(q, 1));
        o += ",\"data_movimento\":";
        stringaJson(o, sqlite3_column_text(q, 2), sqlite3_column_bytes(q, 2));
        o += ",\"tipo_movimento\":";
        stringaJson(o, sqlite3_column_text(q, 3), sqlite3_column_bytes(q, 3));
        o += ",\"metodo_pagamento\":";
        stringaJson(o, sqlite3_column_text(q, 4), sqlite3_column_bytes(q, 4));
        o += ",\"importo\":";
        const long long c = sqlite3_column_int64(q, 5);
        // Amounts are stored in cents. A whole amount such as 1500 is written as 15. Otherwise the
        // double is written in its shortest form, so 121 gives 1.21.
        if (c % 100 == 0) {
            intero(o, c / 100);
        } else {
            char b[32];
            o.append(b, size_t(std::to_chars(b, b + sizeof b, double(c) / 100.0).ptr - b));
        }
        o += ",\"nome_categoria\":";
        testoONull(o, q, 6);
        o += ",\"descrizione\":";
        testoONull(o, q, 7);
        o += ",\"tessera_arciere\":";
        testoONull(o, q, 8);
        o += ",\"paths_allegati\":";
        // This column has no NULL check. For NULL, SQLite returns a null pointer with 0 bytes, and
        // stringaJson then writes "".
        stringaJson(o, sqlite3_column_text(q, 9), sqlite3_column_bytes(q, 9));
        o += '}';
    }
    o += ']';
    sqlite3_finalize(q);
    return o;
}

// Opens the same file read-only, loads the test certificate and key, listens on localhost, prints
// its address and serves until stdin closes.
int serverPlain(const QString &file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    QFile fc(srv::prova::cartellaCertificati() + "/server.pem"), fk(srv::prova::cartellaCertificati() + "/server.key");
    if (!fc.open(QIODevice::ReadOnly) || !fk.open(QIODevice::ReadOnly))
        return 1;
    conf.setLocalCertificateChain(QSslCertificate::fromData(fc.readAll()));
    conf.setPrivateKey(QSslKey(fk.readAll(), QSsl::Rsa));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    QSslServer server;
    server.setSslConfiguration(conf);
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    // Size of each piece written to the socket, and the limit on how much may wait in the socket
    // before the next piece is written.
    constexpr qsizetype pezzo = qsizetype(1) << 20;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        while (auto *s = qobject_cast<QSslSocket *>(server.nextPendingConnection())) {
            // State for one connection: bytes received but not yet parsed, the whole framed reply,
            // and how much of that reply has been handed to the socket.
            struct Stato {
                QByteArray ricevuti;
                std::string risposta;
                size_t scritti = 0;
            };
            auto st = std::make_shared<Stato>();
            auto scrivi = [s, st] {
                // More pieces are written only while the socket's plain and encrypted queues
                // together hold less than 1 MiB. Each encryptedBytesWritten signal calls this
                // again, so a 40 MiB reply leaves in 1 MiB steps as the socket drains.
                while (st->scritti < st->risposta.size() && s->bytesToWrite() + s->encryptedBytesToWrite() < pezzo) {
                    const size_t n = std::min(size_t(pezzo), st->risposta.size() - st->scritti);
                    s->write(st->risposta.data() + st->scritti, qint64(n));
                    st->scritti += n;
                }
                // After the last piece is queued, the reply is replaced by an empty string and the
                // count is reset, so the next request starts from zero.
                if (st->scritti == st->risposta.size() && !st->risposta.empty()) {
                    st->risposta = std::string();
                    st->scritti = 0;
                }
            };
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QSslSocket::encryptedBytesWritten, s, scrivi);
            // Appends incoming bytes, then handles every complete frame in the buffer. An
            // incomplete frame waits there for the next readyRead.
            QObject::connect(s, &QIODevice::readyRead, s, [s, st, scrivi, db] {
                st->ricevuti.append(s->readAll());
                while (st->ricevuti.size() >= 4) {
                    const quint32 n = qFromBigEndian<quint32>(st->ricevuti.constData());
                    if (st->ricevuti.size() - 4 < qsizetype(n))
                        break;
                    const QByteArray comando = st->ricevuti.mid(4, n);
                    st->ricevuti.remove(0, 4 + n);
                    // Any command starting with "login" gets "ok". The credentials are not
                    // checked.
                    if (comando.startsWith("login"))
                        s->write(frame("ok"));
                    else {
                        // The year is the text after the last '|'. For example,
                        // "get_movimenti_contabili||1" splits into three parts, the last being
                        // "1".
                        std::string t = annoPlain(db, comando.split('|').last().toLongLong());
                        char testa[4];
                        qToBigEndian(quint32(t.size()), testa);
                        // The reply carries the same 4-byte length prefix as a command. scrivi
                        // starts sending it, and later calls continue from scritti.
                        st->risposta = std::string(testa, 4) + t;
                        scrivi();
                    }
                }
            });
        }
    });
    // The first line of stdout is "host port", which avvia reads. The flush is needed because
    // stdout to a pipe is block-buffered.
    std::printf("%s %u\n", "127.0.0.1", server.serverPort());
    std::fflush(stdout);
    return finoAllaFineDiStdin();
}

// ---- the project's server on the same file ----------------------------------------

int serverProgetto(const QString &cartella)
{
    // Same protocol as the plain server: print "host port", then serve until stdin closes.
    srv::Server server;
    srv::Opzioni o = srv::prova::opzioniProva(cartella);
    o.conservaComandi = false;
    QString errore;
    if (!srv::prova::avviaSuLoopback(server, o, &errore)) {
        std::fprintf(stderr, "%s\n", qPrintable(errore));
        return 1;
    }
    std::printf("%s %u\n", qPrintable(server.indirizzo().toString()), server.portaComandi());
    std::fflush(stdout);
    return finoAllaFineDiStdin();
}

// Makes the archive once with the project's server (schema, the accountant), then the year.
bool prepara(const QString &cartella, QString *file)
{
    {
        // The server exists only inside this block. It is destroyed before the rows go in through
        // a separate SQLite connection.
        srv::Server server;
        QString errore;
        if (!srv::prova::avviaSuLoopback(server, srv::prova::opzioniProva(cartella), &errore))
            return false;
        server.aggiungiArciere(tessera, password, QStringLiteral("C_"), "{}");
        *file = server.percorsoDatabase();
    }
    bool riuscito = false;
    {
        // A named connection, removed at the end of the function. It is removed after db and q
        // have left their scope, because removeDatabase expects no object to still use it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("semina"));
        db.setDatabaseName(*file);
        QSqlQuery q(db);
        // Each step runs only if the one before it succeeded. So does each insert in the loop
        // below, and the commit.
        riuscito = db.open() && db.transaction() && q.exec("INSERT INTO anni_contabili (id_anno, nome_anno) VALUES (1, 'Anno grande')")
                   && q.prepare("INSERT INTO movimenti_contabili (id_anno, data_movimento, tipo_movimento, metodo_pagamento,"
                                " importo, nome_categoria, descrizione, tessera_arciere) VALUES (1, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; riuscito && i < movimenti; ++i) {
            // Dates cycle through the 365 days of 2026.
            q.addBindValue(QDate(2026, 1, 1).addDays(i % 365).toString(Qt::ISODate));
            // Two rows in three are "Uscita": each i not divisible by 3.
            q.addBindValue(i % 3 ? QStringLiteral("Uscita") : QStringLiteral("Entrata"));
            q.addBindValue(i % 2 ? QStringLiteral("Contanti") : QStringLiteral("Telematico"));
            // The multiplication happens before the %, so the amount is 100 + (i*7) % 500000
            // cents. For example, i = 3 gives 121, which is written as 1.21.
            q.addBindValue(qint64(100 + i * 7 % 500000));
            // Every ninth row has a NULL category, which tests the null path of testoONull.
            q.addBindValue(i % 9 ? QVariant(QStringLiteral("Categoria %1").arg(i % 40)) : QVariant(QMetaType::fromType<QString>()));
            // The description has quotes and accented letters, so it goes through both the
            // escaping and the raw UTF-8 pass-through.
            q.addBindValue(QStringLiteral("Quota \"associativa\" e tesseramento, città di Forlì, movimento %1").arg(i));
            // The tessera is "1" plus i % 500 padded to five digits, so i = 42 gives "100042".
            // Every seventh row has a NULL tessera.
            q.addBindValue(i % 7 ? QVariant(QStringLiteral("1%1").arg(i % 500, 5, 10, QChar('0'))) : QVariant(QMetaType::fromType<QString>()));
            riuscito = q.exec();
        }
        riuscito = riuscito && db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("semina"));
    return riuscito;
}

struct Processo {
    std::unique_ptr<QProcess> proc;
    QString host;
    quint16 porta = 0;
    qint64 pid() const { return proc->processId(); }
};

// Runs this same executable in one of its server modes. When cpu >= 0 the command becomes taskset
// -c <cpu> <program> <args>, which pins the child to that CPU.
bool avvia(Processo &p, const QStringList &args, int cpu)
{
    p.proc = std::make_unique<QProcess>();
    p.proc->setProcessChannelMode(QProcess::SeparateChannels);
    p.proc->setStandardErrorFile(QProcess::nullDevice());
    QStringList a = args;
    QString programma = QCoreApplication::applicationFilePath();
    if (cpu >= 0) {
        a.prepend(programma);
        a.prepend(QString::number(cpu));
        a.prepend(QStringLiteral("-c"));
        programma = QStringLiteral("taskset");
    }
    p.proc->start(programma, a);
    // Waits up to 60 s for the child's first output, the "host port" line, then splits it into
    // those two parts.
    if (!p.proc->waitForReadyRead(60000))
        return false;
    const QList<QByteArray> r = p.proc->readLine().trimmed().split(' ');
    if (r.size() != 2)
        return false;
    p.host = QString::fromLatin1(r[0]);
    p.porta = quint16(r[1].toUInt());
    return true;
}

// A plain client: one connection, one buffer kept across replies.
class Client
{
public:
    // TLS handshake with a 10 s limit, then a framed login_v2. A reply starting with "no" counts
    // as refused, and its first 200 bytes at most are printed.
    bool connetti(const Processo &p)
    {
        s.setSslConfiguration(srv::prova::configurazioneClient());
        s.connectToHostEncrypted(p.host, p.porta);
        if (!s.waitForEncrypted(10000)) {
            std::fprintf(stderr, "%s\n", qPrintable(s.errorString()));
            return false;
        }
        if (!chiedi("login_v2||" + tessera.toUtf8() + "||" + password.toUtf8()) || risposta().startsWith("no")) {
            std::fprintf(stderr, "login: %s\n", risposta().first(std::min<qsizetype>(200, risposta().size())).toByteArray().constData());
            return false;
        }
        return true;
    }
    bool chiedi(const QByteArray &comando)
    {
        fine = 0;
        s.write(frame(comando));
        return attendi();
    }
    // Sends without waiting, so several clients can have requests in flight at once.
    void manda(const QByteArray &comando)
    {
        fine = 0;
        s.write(frame(comando));
    }
    // True once the whole reply is in.
    bool leggi()
    {
        // Drains whatever the socket holds into the buffer, growing it by at least doubling and
        // keeping it between replies. A reply whose length prefix says 10 is complete once fine
        // reaches 14.
        for (;;) {
            const qint64 n = s.bytesAvailable();
            if (n <= 0)
                break;
            if (buffer.size() < fine + n)
                buffer.resize(std::max(fine + n, buffer.size() * 2));
            fine += s.read(buffer.data() + fine, n);
        }
        return fine >= 4 && fine >= 4 + qsizetype(qFromBigEndian<quint32>(buffer.constData()));
    }
    // Reads until the reply is complete. It gives up after 60 s in total, or when one wait brings
    // no data for 60 s.
    bool attendi()
    {
        QElapsedTimer t;
        t.start();
        while (!leggi()) {
            if (t.elapsed() > 60000 || !s.waitForReadyRead(60000))
                return false;
        }
        return true;
    }
    // A view of the reply without its prefix. It stays valid only until the next read into the
    // buffer.
    QByteArrayView risposta() const { return QByteArrayView(buffer.constData() + 4, fine - 4); }

    QSslSocket s;
    QByteArray buffer;
    qsizetype fine = 0;
};

// Resident memory of `pid` sampled every 2 ms while `f` runs: the peak.
template<class F>
double piccoDurante(qint64 pid, F f)
{
    // A second thread samples the child's resident memory every 2 ms while f runs on this thread.
    // One sample taken before the thread starts and one taken after it joins are also counted in
    // the peak.
    std::atomic<bool> fatto{false};
    double picco = memoriaMiB(pid);
    std::thread campione([&] {
        while (!fatto) {
            picco = std::max(picco, memoriaMiB(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    f();
    fatto = true;
    campione.join();
    return std::max(picco, memoriaMiB(pid));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // When started by avvia, the same binary becomes one of the two servers and never reaches the
    // benchmark below.
    if (args.size() >= 3 && args[1] == QLatin1String("--progetto"))
        return serverProgetto(args[2]);
    if (args.size() >= 3 && args[1] == QLatin1String("--plain"))
        return serverPlain(args[2]);
    const int giri = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;

    QTemporaryDir dir;
    QString file;
    if (!prepara(dir.path(), &file)) {
        std::fprintf(stderr, "archivio non preparato\n");
        return 1;
    }
    Processo progetto, plain;
    // Each server runs in its own process, pinned to CPU 2 or CPU 3, both over the same database
    // file.
    if (!avvia(progetto, {QStringLiteral("--progetto"), dir.path()}, 2) || !avvia(plain, {QStringLiteral("--plain"), file}, 3)) {
        std::fprintf(stderr, "server non avviati\n");
        return 1;
    }
    std::printf("anno di %d movimenti; carico della macchina %s\n", movimenti, caricoMacchina().constData());
    // Idle memory is read before any client connects. Every memory figure is reported as growth
    // over it.
    const double riposoP = memoriaMiB(progetto.pid()), riposoR = memoriaMiB(plain.pid());
    Client cp, cr;
    if (!cp.connetti(progetto) || !cr.connetti(plain)) {
        std::fprintf(stderr, "connessione fallita\n");
        return 1;
    }
    const QByteArray comando = "get_movimenti_contabili||1";
    std::vector<double> tp, tr;
    bool uguali = true;
    qsizetype byte = 0;
    double piccoP1 = 0, piccoR1 = 0;
    for (int g = 0; g < giri; ++g) {
        for (int lato = 0; lato < 2; ++lato) {
            // (g + lato) % 2 picks the project first in even rounds and the plain server first in
            // odd ones, so neither side always goes first.
            Client &c = (g + lato) % 2 ? cr : cp;
            const qint64 pid = (&c == &cp ? progetto : plain).pid();
            QElapsedTimer t;
            bool ok = false;
            const double picco = piccoDurante(pid, [&] {
                t.start();
                ok = c.chiedi(comando);
            });
            (&c == &cp ? tp : tr).push_back(t.nsecsElapsed() / 1e6);
            (&c == &cp ? piccoP1 : piccoR1) = std::max(&c == &cp ? piccoP1 : piccoR1, picco);
            if (!ok) {
                std::fprintf(stderr, "risposta incompleta\n");
                return 1;
            }
        }
        // After every round the two latest replies must match byte for byte. One mismatch makes
        // the program exit with 1.
        uguali = uguali && cp.risposta() == cr.risposta();
        byte = cp.risposta().size();
    }
    // Four at once, on four connections of each server.
    const auto quattro = [&](const Processo &p, std::vector<double> &tempi) {
        // Four new clients log in to the given server. If any of them fails, the lambda returns
        // -1.
        std::vector<std::unique_ptr<Client>> cc;
        for (int i = 0; i < 4; ++i) {
            cc.push_back(std::make_unique<Client>());
            if (!cc.back()->connetti(p))
                return -1.0;
        }
        return piccoDurante(p.pid(), [&] {
            QElapsedTimer t;
            t.start();
            for (auto &c : cc)
                c->manda(comando);
            int finiti = 0;
            std::vector<bool> fatto(cc.size());
            // Polls until all four replies are complete or 120 s have passed. The time is recorded
            // either way.
            while (finiti < int(cc.size()) && t.elapsed() < 120000) {
                // Running the event loop and waiting briefly on the first socket lets every socket
                // take in data without a busy spin. leggi then drains each one.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                cc[0]->s.waitForReadyRead(1);
                for (size_t i = 0; i < cc.size(); ++i)
                    if (!fatto[i] && cc[i]->leggi()) {
                        fatto[i] = true;
                        ++finiti;
                    }
            }
            tempi.push_back(t.nsecsElapsed() / 1e6);
        });
    };
    std::vector<double> t4p, t4r;
    // The project's server is measured first, then the plain one. Each run's four clients are
    // destroyed when the lambda returns.
    const double picco4P = quattro(progetto, t4p), picco4R = quattro(plain, t4r);
    const double mib = byte / 1048576.0;
    std::printf("risposta: %.1f MiB, %s a quella del programma semplice\n", mib, uguali ? "identica" : "DIVERSA");
    std::printf("riferimento: SQLite + JSON in una stringa, %d giri   %8.1f ms\n", giri, mediana(tr));
    std::printf("server del progetto                              %8.1f ms   rapporto %.2f (mira <= 1.5)\n", mediana(tp),
                mediana(tp) / mediana(tr));
    std::printf("quattro insieme: progetto %.1f ms, riferimento %.1f ms, rapporto %.2f\n", mediana(t4p), mediana(t4r),
                mediana(t4p) / mediana(t4r));
    std::printf("memoria, oltre il riposo (progetto %.0f MiB, riferimento %.0f MiB):\n", riposoP, riposoR);
    std::printf("  una risposta: progetto %+.1f MiB, riferimento %+.1f MiB\n", piccoP1 - riposoP, piccoR1 - riposoR);
    // Dividing the growth by the size of one reply in MiB expresses the memory as a number of
    // replies held at once.
    std::printf("  quattro insieme: progetto %+.1f MiB = %.2f risposte (mira <= 3), riferimento %+.1f MiB = %.2f risposte\n",
                picco4P - riposoP, (picco4P - riposoP) / mib, picco4R - riposoR, (picco4R - riposoR) / mib);
    // Closing stdin ends each child's wait in finoAllaFineDiStdin, so it returns and exits.
    progetto.proc->closeWriteChannel();
    plain.proc->closeWriteChannel();
    progetto.proc->waitForFinished(5000);
    plain.proc->waitForFinished(5000);
    return uguali ? 0 : 1;
}
