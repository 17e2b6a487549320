// The notice board: its messages, newest first, and their attachments, files under the
// data folder listed in a message's `paths_allegati` as "bacheca/<id>/<name>", uploaded
// and served in base64 slices. Writes are for the board manager or the administrator.
#include "aree.h"
#include "avvisi_raccolti.h"
#include "file_allegati.h"
#include "immagine_demo.h"
#include "ricezione_a_fette.h"
#include "server_impl.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <limits>

namespace srv {

namespace {

// 20 << 20 is 20 × 1,048,576 = 20,971,520 bytes, the bound handed to the slice receiver
// m_caricamenti.
constexpr qint64 massimoAllegato = qint64(20) << 20;

// The last segment after "/" and "\"; nullopt for nothing, "." or "..".
std::optional<QString> nomeBase(const QString &nome)
{
    // The forward slash is stripped first, then the backslash, so "a/b\\c.txt" becomes "b\\c.txt"
    // and then "c.txt".
    QString n = nome.mid(nome.lastIndexOf('/') + 1);
    n = n.mid(n.lastIndexOf('\\') + 1);
    if (n.isEmpty() || n == "." || n == "..")
        return std::nullopt;
    // Any control character, such as a newline in the sent name, yields nullopt.
    for (QChar c : n)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    return n;
}

// A photo-like picture: sky, field and a target, encoded as `formato`.
QByteArray immagineDemo(QSize dim, QColor cielo, QColor prato, const char *formato)
{
    QImage img(dim, QImage::Format_RGB32);
    QPainter p(&img);
    // The sky takes the top two fifths: for a 4000×3000 picture the horizon is at row 1200.
    const int orizzonte = dim.height() * 2 / 5;
    QLinearGradient sopra(0, 0, 0, orizzonte);
    sopra.setColorAt(0, cielo.darker(130));
    sopra.setColorAt(1, cielo.lighter(140));
    p.fillRect(0, 0, dim.width(), orizzonte, sopra);
    QLinearGradient sotto(0, orizzonte, 0, dim.height());
    sotto.setColorAt(0, prato.lighter(120));
    sotto.setColorAt(1, prato.darker(140));
    p.fillRect(0, orizzonte, dim.width(), dim.height() - orizzonte, sotto);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colori[] = {Qt::white, Qt::black, QColor(0x29, 0x9B, 0xE8), QColor(0xE5, 0x39, 0x35), QColor(0xFD, 0xD8, 0x35)};
    // The target sits a fifth of the height below the horizon with that same radius: for 3000 rows
    // the centre is at y 1800 and the radius is 600.
    const QPointF centro(dim.width() / 2.0, orizzonte + dim.height() / 5.0);
    const double raggio = dim.height() / 5.0;
    // Ten rings are drawn from the outermost (i 0, full radius) to the innermost (i 9, a tenth),
    // each painted over the last. Colour i / 2 gives two rings per colour. The pen is raggio / 150
    // wide but never under 1, so 4 for a radius of 600.
    for (int i = 0; i < 10; ++i) {
        p.setPen(QPen(Qt::darkGray, qMax(1.0, raggio / 150)));
        p.setBrush(colori[i / 2]);
        p.drawEllipse(centro, raggio * (10 - i) / 10, raggio * (10 - i) / 10);
    }
    p.end();
    return fileImmagine(img, formato, 85);
}

// A timetable drawn without text, so it needs no fonts.
QByteArray pngOrari()
{
    // A 7×5 grid of 100×82 cells at steps of 110 and 92 ends at x 780 and y 470, inside 800×500.
    // Green marks rows 2–4 of the first five columns and rows 0–2 of the sixth. The other cells
    // are grey at alpha 160 over the transparent fill.
    QImage img(800, 500, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    for (int g = 0; g < 7; ++g)
        for (int h = 0; h < 5; ++h)
            if ((g < 5 && h >= 2) || (g == 5 && h < 3))
                p.fillRect(20 + g * 110, 20 + h * 92, 100, 82, QColor(0x2E, 0x7D, 0x32));
            else
                p.fillRect(20 + g * 110, 20 + h * 92, 100, 82, QColor(0xE0, 0xE0, 0xE0, 160));
    p.end();
    return fileImmagine(img, "PNG");
}

QByteArray pdfRegolamento()
{
    QByteArray out;
    // The PDF is written into `out` through the buffer. p.end() below finishes the document before
    // `out` is returned.
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&b);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi one unit is one point, so A4 is 595×842. The 495-wide text box starting at x 50
    // and the circles centred at x 297 sit in the middle of the page.
    pdf.setResolution(72);
    pdf.setTitle("Regolamento gara sociale");
    QPainter p(&pdf);
    const QStringList pagine = {
        "Regolamento della gara sociale indoor",
        "Distanza 18 m, due serie da 10 volée di 3 frecce.",
        "Premiazione al termine della gara, alle 13:00.",
    };
    for (int i = 0; i < pagine.size(); ++i) {
        if (i > 0)
            pdf.newPage();
        p.setFont(QFont("Sans", i == 0 ? 20 : 14));
        p.drawText(QRect(50, 60, 495, 700), Qt::TextWordWrap, pagine[i]);
        p.setPen(QPen(QColor(0xD3, 0x2F, 0x2F), 3));
        // The circle shrinks by 30 per page: radii 120, 90 and 60 for the three pages.
        p.drawEllipse(QPointF(297, 500), 120 - i * 30, 120 - i * 30);
        p.setPen(Qt::black);
    }
    p.end();
    return out;
}

// Plain text with accented letters, stored as the bytes of this literal.
const char *const testoNote = "Note per i soci\n\n"
                              "Perché è importante la sicurezza in palestra:\n"
                              "- si tira solo al fischio dell'istruttore;\n"
                              "- le frecce si recuperano tutti insieme;\n"
                              "- più attenzione con i principianti, soprattutto il venerdì.\n\n"
                              "Città, attività e società: grazie a tutti per la collaborazione!\n";

const char *const rtfModulo = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n"
                              "\\f0\\fs28 Modulo di iscrizione\\par\n"
                              "\\fs22 Nome: ____________  Cognome: ____________\\par\n"
                              "Societ\\'e0: A.S.D. Arcieri del Borgo\\par\n}\n";

// A shell script among the demo attachments: the kind the client must refuse.
const char *const scriptIstruzioni = "#!/bin/sh\n# Non eseguire: file di prova che il client deve rifiutare.\necho \"istruzioni\"\n";

// Ten topics, cycled by i % 10 over the 55 older demo messages.
const char *const argomenti[] = {
    "Allenamento del martedì", "Corso principianti", "Uscita al campo 3D", "Convocazione assemblea",
    "Manutenzione paglioni", "Trasferta regionale", "Cena sociale", "Nuove frecce in prova",
    "Tiro di campagna", "Turni di pulizia",
};

// Handles the board commands over d.archivio and the data folder. An upload's slices pass through
// m_caricamenti, and notices of new messages and their files are held back by m_avvisi.
class AreaBacheca final : public Area {
public:
    explicit AreaBacheca(Server::Impl &d) : d(d) {}

    void registra() override;
    bool creaSchema(const QSqlDatabase &db, QString *errore) override { return creaSchemaBacheca(db, errore); }
    void seminaDemo(const ClubDemo &) override;

    QByteArray messaggi(Sessione &, const Argomenti &a);
    QByteArray scaricaAllegato(Sessione &, const Argomenti &a);
    QByteArray numeroFette(Sessione &, const Argomenti &a);
    QByteArray scaricaFetta(Sessione &, const Argomenti &a);
    QByteArray caricaFetta(Sessione &s, const Argomenti &a);
    QByteArray aggiungi(Sessione &s, const Argomenti &a);
    QByteArray modifica(Sessione &s, const Argomenti &a);
    QByteArray elimina(Sessione &s, const Argomenti &a);
    QByteArray eliminaAllegato(Sessione &s, const Argomenti &a);

private:
    // Resolves a requested path to a file on disk only when it is a listed attachment; every
    // download command goes through it.
    std::optional<QString> fileAllegato(const QByteArray &grezzo) const;
    // Tells the change of message `id` to every other session.
    void avvisa(const Sessione &s, qint64 id) { d.push(avvisoDi(tokenBacheca, id), {.tutti = true, .escludi = s.id}); }
    // A new message's notice waits for its files, and the files of one upload are told once.
    void rimandaAvviso(const Sessione &s, qint64 id)
    {
        // The author's session id is captured by value, not the session, because the notice runs
        // later from a timer.
        m_avvisi.rimanda(id, [this, id, autore = s.id] {
            d.push(avvisoDi(tokenBacheca, id), {.tutti = true, .escludi = autore});
        });
    }
    Server::Impl &d;
    RicezioneAFette m_caricamenti{massimoAllegato};
    AvvisiRaccolti m_avvisi{avvisoDopoFile};
};

// Writes of the board: title and text are stored as sent (the client joins them with
// "||", so neither can hold it: a separator left in the last field means the fields
// moved, and the command is refused); every change reaches the other connections.
void AreaBacheca::registra()
{
    using C = AreaBacheca;
    // The board's writers: the administrator and the board manager.
    const QStringList r = {QStringLiteral("A_"), QStringLiteral("Gb_")};
    // `.campi` is the exact field count that dividiCampi in comandi.cpp demands. The two commands
    // with `.crea` have their replies kept by rispondi, under a mark or for a resend after a
    // dropped connection, so a repeated upload slice or add is not run twice.
    d.aggiungiComandi(this, {
        {"get_messaggi_bacheca", &C::messaggi, {.campi = 3, .lettura = true}},
        {"scarica_allegato", &C::scaricaAllegato, {.campi = 1}},
        {"get_totale_chunks", &C::numeroFette, {.campi = 1}},
        {"scarica_allegato_chunk", &C::scaricaFetta, {.campi = 2}},
        {"carica_file_chunk_bacheca", &C::caricaFetta, {.campi = 5, .ruoli = r, .crea = true}},
        {"aggiungi_messaggio_bacheca", &C::aggiungi, {.campi = 3, .ruoli = r, .crea = true}},
        {"modifica_messaggio_bacheca", &C::modifica, {.campi = 3, .ruoli = r}},
        {"elimina_messaggio_bacheca", &C::elimina, {.campi = 1, .ruoli = r}},
        {"elimina_allegato_bacheca", &C::eliminaAllegato, {.campi = 2, .ruoli = r}},
    });
}

// Board messages of the demo: 55 older notices, then five recent ones with
// attachments of every kind the client handles (and one it must refuse).
void AreaBacheca::seminaDemo(const ClubDemo &)
{
    const QDateTime ora = QDateTime::currentDateTime();
    // Dates count back from now, so the demo board always looks recent.
    auto data = [&](int giorni) { return ora.addDays(-giorni).toString("yyyy-MM-dd HH:mm:ss"); };
    // Message i is dated 200 − 3i days ago and numbered 55 − i. Number 55 is 200 days old and
    // number 1 is 38 days old, all older than the five recent ones added below.
    for (int i = 0; i < 55; ++i) {
        const QString titolo = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(argomenti[i % 10])).arg(55 - i);
        const QString testo = QStringLiteral("Avviso numero %1: dettagli in segreteria o chiedete agli istruttori.").arg(55 - i);
        d.archivio.aggiungiMessaggio({0, titolo, testo, data(200 - i * 3), "[]"});
    }

    auto messaggio = [&](const QString &titolo, const QString &testo, int giorni,
                         const QList<std::pair<QString, QByteArray>> &file) {
        // The message is stored first with an empty list because its id names the folder. A file
        // whose save fails is left out of the list set afterwards.
        const qint64 id = d.archivio.aggiungiMessaggio({0, titolo, testo, data(giorni), "[]"});
        if (id <= 0 || file.isEmpty())
            return;
        QStringList paths;
        for (const auto &[nome, dati] : file) {
            const QString path = QStringLiteral("bacheca/%1/%2").arg(id).arg(nome);
            if (salvaFile(QDir(d.opzioni.cartellaDati).filePath(path), dati))
                paths.append(path);
        }
        d.archivio.impostaAllegati(id, testoPaths(paths));
    };

    // The five recent messages are 20, 12, 7, 3 and 1 days old.
    messaggio("Benvenuti in Saettix", "La bacheca della società: qui trovate avvisi, orari e convocazioni.", 20,
              {{"istruzioni.sh", scriptIstruzioni}});
    messaggio("Orari della palestra", "Da lunedì la palestra è aperta dalle 18:00 alle 22:00.\nIl sabato dalle 15:00.", 12,
              {{"Orari palestra.png", pngOrari()}, {"Note per i soci.txt", testoNote}});
    messaggio("Gara sociale", "Domenica gara sociale indoor 18 m. Iscrizioni entro giovedì.", 7,
              {{"Regolamento gara sociale.pdf", pdfRegolamento()},
               {"Campo di gara.jpg", immagineDemo({4000, 3000}, QColor(0x64, 0xB5, 0xF6), QColor(0x43, 0xA0, 0x47), "JPG")}});
    messaggio("Rinnovo tesseramento", "Ricordate di rinnovare il tesseramento e il certificato medico.", 3,
              {{"Modulo iscrizione.rtf", rtfModulo}});
    messaggio("Nuovi paglioni", "Sono arrivati i nuovi paglioni per il campo esterno.", 1,
              {{"Paglioni 1.jpg", immagineDemo({1280, 960}, QColor(0x90, 0xCA, 0xF9), QColor(0x7C, 0xB3, 0x42), "JPG")},
               {"Paglioni 2.jpg", immagineDemo({960, 1280}, QColor(0xB0, 0xBE, 0xC5), QColor(0x55, 0x8B, 0x2F), "JPG")}});
}

QByteArray AreaBacheca::messaggi(Sessione &, const Argomenti &a)
{
    // The count is bounded to 0–1000 and the offset to 0–INT_MAX, so both fit the int casts below.
    const std::optional<qint64> quanti = a.intero(0, 0, 1000), scarto = a.intero(1, 0, std::numeric_limits<int>::max());
    if (!quanti || !scarto)
        return no;
    // The literal "None" in the third field means no search.
    const QString ricerca = a[2] == "None" ? QString() : a.testo(2).trimmed();
    Json lista = Json::array();
    // Each row becomes one JSON object. The attachment list goes out as the stored text, not
    // parsed.
    for (const RigaMessaggio &m : d.archivio.messaggi(int(*quanti), int(*scarto), ricerca)) {
        Json o = Json::object();
        o["id_messaggio"] = m.id;
        o["titolo"] = m.titolo.toStdString();
        o["testo"] = m.testo.toStdString();
        o["data_creazione"] = m.dataCreazione.toStdString();
        o["paths_allegati"] = m.pathsAllegati.toStdString();
        lista.push_back(std::move(o));
    }
    return QByteArray::fromStdString(scriviJson(lista));
}

// The file of `path` when it is exactly one attachment of a message of the board.
std::optional<QString> AreaBacheca::fileAllegato(const QByteArray &grezzo) const
{
    const QString path = QString::fromUtf8(grezzo);
    const QStringList parti = path.split('/');
    // The path must be exactly "bacheca/<id>/<name>": "bacheca/7/../x" has four parts and is
    // refused.
    const std::optional<qint64> id = parti.size() == 3 ? leggiId(parti[1].toUtf8()) : std::nullopt;
    // The name must equal its own base name, so "a\\b", ".." or a control character fails:
    // nomeBase("a\\b") is "b", not "a\\b".
    if (!id || parti[0] != "bacheca" || !nomeBase(parti[2]) || nomeBase(parti[2]) != parti[2])
        return std::nullopt;
    const std::optional<RigaMessaggio> m = d.archivio.messaggio(*id);
    // Only a path listed by that message is served, not any file that happens to lie in its
    // folder.
    if (!m || !elencoPaths(m->pathsAllegati).contains(path))
        return std::nullopt;
    const QString file = QDir(d.opzioni.cartellaDati).filePath(path);
    // A listed path whose file is gone, or which names a directory, gives nullopt.
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

// The three download handlers pass on nullopt when fileAllegato refuses the path, and the helpers
// build the reply from that.
QByteArray AreaBacheca::scaricaAllegato(Sessione &, const Argomenti &a)
{
    return fileInBase64(fileAllegato(a[0]));
}

QByteArray AreaBacheca::numeroFette(Sessione &, const Argomenti &a)
{
    return srv::numeroFette(fileAllegato(a[0]));
}

QByteArray AreaBacheca::scaricaFetta(Sessione &, const Argomenti &a)
{
    return fettaDelFile(fileAllegato(a[0]), a[1]);
}

QByteArray AreaBacheca::caricaFetta(Sessione &s, const Argomenti &a)
{
    // Fields are: message id, file name, slice number and slice total (both at least 1), then the
    // slice data.
    const std::optional<qint64> id = a.id(0), numero = a.intero(2, 1), totale = a.intero(3, 1);
    // Only the base name of the sent name is kept: "C:\\foto\\a.jpg" becomes "a.jpg".
    const std::optional<QString> nome = nomeBase(a.testo(1));
    if (!id || !nome || !numero || !totale)
        return no;
    std::optional<RigaMessaggio> m = d.archivio.messaggio(*id);
    if (!m)
        return no;
    // Writes the file in the message's folder and adds its path to the list only if it is not
    // already there. Uploading the same name again replaces the file without a second entry.
    const auto salva = [&](const QByteArray &dati) {
        const QString path = QStringLiteral("bacheca/%1/%2").arg(*id).arg(*nome);
        if (!salvaFile(QDir(d.opzioni.cartellaDati).filePath(path), dati))
            return false;
        QStringList paths = elencoPaths(m->pathsAllegati);
        if (!paths.contains(path)) {
            paths.append(path);
            if (!d.archivio.impostaAllegati(*id, testoPaths(paths)))
                return false;
        }
        return true;
    };
    // A slice refused by the receiver, or a failing salva, gives `no` and no notice is scheduled.
    if (!m_caricamenti.ricevi(*id, *nome, *numero, *totale, a[4], salva))
        return no;
    // Every accepted slice restarts the wait, so the notice goes once, when the slices stop
    // coming.
    rimandaAvviso(s, *id);
    return ok;
}

QByteArray AreaBacheca::aggiungi(Sessione &s, const Argomenti &a)
{
    const QString titolo = a.testo(0).trimmed();
    const QString testo = a.testo(1).trimmed();
    // The third field is checked only for a leftover separator, by the rule in registra's comment.
    if (titolo.isEmpty() || testo.isEmpty() || !a.testoSenzaSeparatore(2))
        return no;
    // The creation time uses the server's clock, in the same text form as the demo dates.
    const QString data = QDateTime::fromMSecsSinceEpoch(d.adesso()).toString("yyyy-MM-dd HH:mm:ss");
    const qint64 id = d.archivio.aggiungiMessaggio({0, titolo, testo, data, "[]"});
    if (id <= 0)
        return no;
    // The returned id is the one the client's upload slices must name. The notice waits for those
    // files.
    rimandaAvviso(s, id);
    return QByteArray::number(id);
}

QByteArray AreaBacheca::modifica(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> id = a.id(0);
    const std::optional<QString> testo = a.testoSenzaSeparatore(2);
    // The title (field 1) is stored untrimmed. A missing message or a failed update gives `no`.
    if (!id || !testo || !d.archivio.modificaMessaggio(*id, a.testo(1), *testo))
        return no;
    // Edits are told at once, not gathered.
    avvisa(s, *id);
    return ok;
}

QByteArray AreaBacheca::elimina(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> id = a.id(0);
    // Nothing is cleaned up unless the row was actually deleted.
    if (!id || !d.archivio.eliminaMessaggio(*id))
        return no;
    // Pending slices and the held notice of the new message are dropped, so no creation notice
    // follows the deletion's.
    m_caricamenti.dimentica(*id);
    m_avvisi.dimentica(*id);
    QDir(QDir(d.opzioni.cartellaDati).filePath(QStringLiteral("bacheca/%1").arg(*id))).removeRecursively();
    avvisa(s, *id);
    return ok;
}

QByteArray AreaBacheca::eliminaAllegato(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> id = a.id(0);
    const QString path = a.testo(1);
    if (!id)
        return no;
    const std::optional<RigaMessaggio> m = d.archivio.messaggio(*id);
    if (!m)
        return no;
    QStringList paths = elencoPaths(m->pathsAllegati);
    // Only the first matching entry is removed. If the list named the path twice, the check below
    // keeps the file.
    const qsizetype i = paths.indexOf(path);
    if (i < 0)
        return no;
    paths.removeAt(i);
    // The list is saved before the file is touched, so a failed save leaves both as they were.
    if (!d.archivio.impostaAllegati(*id, testoPaths(paths)))
        return no;
    // Only a file of this message's own folder is removed, and only once no entry names it.
    const QString cartella = QStringLiteral("bacheca/%1/").arg(*id);
    // The entry is gone by now, but the file is removed only if its remainder is a plain name.
    // "bacheca/7/../8/x" leaves "../8/x", whose base name "x" differs, so no file outside the
    // folder is deleted.
    if (!paths.contains(path) && path.startsWith(cartella) && nomeBase(path.mid(cartella.size())) == path.mid(cartella.size())) {
        QFile::remove(QDir(d.opzioni.cartellaDati).filePath(path));
        // Half-received slices of that file are dropped too.
        m_caricamenti.dimentica(*id, path.mid(cartella.size()));
    }
    avvisa(s, *id);
    return ok;
}

} // namespace

// The factory that registraComandi in comandi.cpp calls.
std::unique_ptr<Area> areaBacheca(Server::Impl &d) { return std::make_unique<AreaBacheca>(d); }

} // namespace srv
