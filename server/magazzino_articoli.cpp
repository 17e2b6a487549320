// Warehouse items and their photos: adding, editing and deleting an item, photos
// uploaded in base64 slices of 262144 characters under "magazzino/<id>/<stored name>"
// (at most 5 per item, listed only once whole), listed and downloaded only for that
// item's own paths. Every command is for the administrator or the warehouse manager;
// every change is told as the loans' are (`avvisaMagazzino`).
#include "archivio_magazzino.h"
#include "aree.h"
#include "avvisi_raccolti.h"
#include "file_allegati.h"
#include "immagine_demo.h"
#include "ricezione_a_fette.h"
#include "server_impl.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>

namespace srv {

namespace {

// The roles for every command here; scaricaFoto checks them itself, because its entry in the
// command table names no roles.
const QStringList ruoliMagazzino = {QStringLiteral("A_"), QStringLiteral("Gm_")};
// Compared with the photos already listed for the item, so slices still arriving do not count; a
// path that is already listed may be sent again even when five are listed.
constexpr int massimoFoto = 5;
// 20 << 20 bytes, that is 20 MiB, passed as the limit of the slice receiver m_arrivi.
constexpr qint64 massimoFile = qint64(20) << 20;

// A drawn photo of a piece of equipment: a shape by `tipo` on a soft background.
QByteArray fotoDemo(int tipo, QColor sfondo)
{
    QImage img(800, 600, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 600);
    g.setColorAt(0, sfondo.lighter(130));
    g.setColorAt(1, sfondo.darker(120));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    // seminaDemo passes i + k, so an item's two photos show different shapes: item 0 gets a bow
    // (0) and arrows (1).
    switch (tipo % 4) {
    case 0: {   // a bow: limbs, riser and string
        QPainterPath arco;
        arco.moveTo(330, 60);
        // The curve runs from the top (330,60) to the bottom (330,540) and bulges right to x =
        // 0.25·330 + 0.75·520 = 472.5 at mid-height, where the grip rectangle at x 440–480, y
        // 250–350 sits over it.
        arco.cubicTo(520, 180, 520, 420, 330, 540);
        p.setPen(QPen(QColor(0x3E, 0x27, 0x23), 22, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(arco);
        p.setPen(QPen(QColor(0xEE, 0xEE, 0xEE), 3));
        p.drawLine(330, 60, 330, 540);
        p.fillRect(QRect(440, 250, 40, 100), QColor(0x21, 0x21, 0x21));
        break;
    }
    case 1:   // arrows
        for (int i = 0; i < 6; ++i) {
            const int y = 150 + i * 60;
            p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(120, y, 640, y);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE5, 0x39, 0x35));
            // The head runs from x 620 to 680, so its point passes the shaft's end at 640.
            p.drawPolygon(QPolygon({QPoint(620, y - 16), QPoint(680, y), QPoint(620, y + 16)}));
            p.setBrush(i % 2 ? QColor(0xFD, 0xD8, 0x35) : QColor(0x43, 0xA0, 0x47));
            p.drawPolygon(QPolygon({QPoint(120, y), QPoint(190, y - 22), QPoint(200, y)}));
        }
        break;
    case 2: {   // a target boss
        const QColor colori[] = {Qt::white, Qt::black, QColor(0x29, 0x9B, 0xE8), QColor(0xE5, 0x39, 0x35),
                                 QColor(0xFD, 0xD8, 0x35)};
        p.fillRect(QRect(170, 70, 460, 460), QColor(0xC8, 0xA9, 0x6E));
        for (int i = 0; i < 10; ++i) {
            p.setPen(QPen(Qt::darkGray, 1.5));
            p.setBrush(colori[i / 2]);
            // Ten rings with radii from 200 down to 20 in steps of 20, drawn largest first so each
            // smaller one paints over the last; colori[i / 2] gives two rings per colour (i 0 and
            // 1 white … i 8 and 9 yellow).
            const double r = 200.0 * (10 - i) / 10;
            p.drawEllipse(QPointF(400, 300), r, r);
        }
        break;
    }
    default:   // a quiver
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5D, 0x40, 0x37));
        p.drawRoundedRect(QRect(320, 160, 160, 380), 30, 30);
        for (int i = 0; i < 4; ++i) {
            p.setPen(QPen(QColor(0x75, 0x75, 0x75), 6));
            p.drawLine(350 + i * 33, 160, 340 + i * 38, 70);
        }
        break;
    }
    // Painting is finished before the image is encoded.
    p.end();
    return fileImmagine(img, "JPG", 85);
}

// Item commands and photo uploads: m_arrivi gathers the slices of each upload until it is whole,
// and m_avvisi holds back an item's notice so that a new item and its photos are announced
// together.
class AreaArticoli final : public Area {
public:
    explicit AreaArticoli(Server::Impl &d) : d(d) {}

    void registra() override;
    void seminaDemo(const ClubDemo &) override;

    QByteArray aggiungi(Sessione &s, const Argomenti &a);
    QByteArray caricaFetta(Sessione &s, const Argomenti &a);
    QByteArray pathsFoto(Sessione &, const Argomenti &a);
    QByteArray eliminaFoto(Sessione &s, const Argomenti &a);
    QByteArray modifica(Sessione &s, const Argomenti &a);
    QByteArray elimina(Sessione &s, const Argomenti &a);
    QByteArray scaricaFoto(Sessione &s, const Argomenti &a);

private:
    ArchivioMagazzino magazzino() const { return ArchivioMagazzino(d.archivio); }
    // Photo paths are stored relative to the data folder and joined to it here before any file is
    // read, written or removed.
    QDir cartella() const { return QDir(d.opzioni.cartellaDati); }
    // A new item's notice waits for its photos, and the photos of one upload are told once.
    void rimandaAvviso(const Sessione &s, qint64 id);
    Server::Impl &d;
    // Uploads in progress, keyed by item id and file name, as the calls to ricevi and dimentica
    // use them.
    RicezioneAFette m_arrivi{massimoFile};
    AvvisiRaccolti m_avvisi{avvisoDopoFile};
};

void AreaArticoli::rimandaAvviso(const Sessione &s, qint64 id)
{
    // The lambda captures the session's id and not the session, since the notice may run after
    // this call has returned.
    m_avvisi.rimanda(id, [this, id, autore = s.id] { avvisaMagazzino(d, autore, id); });
}

void AreaArticoli::registra()
{
    using C = AreaArticoli;
    const QStringList &r = ruoliMagazzino;
    d.aggiungiComandi(this, {
        {"aggiungi_articolo_magazzino", &C::aggiungi, {.campi = 4, .ruoli = r, .crea = true}},
        {"carica_file_chunk_magazzino", &C::caricaFetta, {.campi = 5, .ruoli = r}},
        {"get_paths_immagini_articolo", &C::pathsFoto, {.campi = 1, .ruoli = r}},
        {"elimina_foto_magazzino", &C::eliminaFoto, {.campi = 2, .ruoli = r}},
        {"modifica_articolo_magazzino", &C::modifica, {.campi = 5, .ruoli = r}},
        {"elimina_articolo_magazzino", &C::elimina, {.campi = 1, .ruoli = r}},
        // Downloads share the board's command: a path under "magazzino/" is served only
        // to the warehouse staff and only when its item lists it.
        {.nome = "scarica_allegato", .gestore = &C::scaricaFoto, .instrada = "magazzino/"},
    });
}

// Drawn photos for the demo's items that have none: one or two each, the last item none.
void AreaArticoli::seminaDemo(const ClubDemo &)
{
    ArchivioMagazzino m(d.archivio);
    const QList<qint64> articoli = m.articoli();
    const QColor sfondi[] = {QColor(0xB3, 0xE5, 0xFC), QColor(0xC8, 0xE6, 0xC9), QColor(0xFF, 0xE0, 0xB2),
                             QColor(0xE1, 0xBE, 0xE7), QColor(0xCF, 0xD8, 0xDC)};
    // Every item but the last, or the only one when there is just one; with the six demo items i
    // goes from 0 to 4, and the tool box gets no photo.
    for (int i = 0; i + 1 < articoli.size() || (articoli.size() == 1 && i == 0); ++i) {
        const qint64 id = articoli[i];
        // Items that already have photos are skipped, so seeding again adds none.
        if (!m.pathsFoto(id).isEmpty())
            continue;
        // Even positions get two photos and odd ones one, so items 0, 2 and 4 get two each.
        for (int k = 0; k < (i % 2 ? 1 : 2); ++k) {
            // Since k is 0 or 1, i * 10 + k gives each photo a distinct stored name.
            const QString path = QStringLiteral("magazzino/%1/%2_Foto_%3.jpg").arg(id).arg(1700000000000 + i * 10 + k).arg(k + 1);
            // A photo is listed only if its file was written.
            if (salvaFile(QDir(d.opzioni.cartellaDati).filePath(path), fotoDemo(i + k, sfondi[(i + k) % std::size(sfondi)])))
                m.aggiungiFoto(id, path);
        }
    }
}

// The code is the id, zero-padded, once the row exists.
QByteArray AreaArticoli::aggiungi(Sessione &s, const Argomenti &a)
{
    // Unlike the other commands, failures here answer "Errore" rather than no.
    const QString nome = a.testo(0).trimmed();
    const std::optional<qint64> quantita = a.intero(3, 1, 1000000);
    if (nome.isEmpty() || !quantita)
        return "Errore";
    const qint64 id = magazzino().aggiungiArticolo(nome, a.testo(1).trimmed(), a.testo(2).trimmed(), *quantita);
    if (!id)
        return "Errore";
    rimandaAvviso(s, id);
    // The new id goes back to the client, which needs it to send the photos.
    return QByteArray::number(id);
}

QByteArray AreaArticoli::caricaFetta(Sessione &s, const Argomenti &a)
{
    // n and totale must both be at least 1.
    const std::optional<qint64> id = a.id(0), n = a.intero(2, 1), totale = a.intero(3, 1);
    const QString nome = a.testo(1);
    ArchivioMagazzino m = magazzino();
    if (!id || !n || !totale || !nomeFileValido(nome) || !m.esisteArticolo(*id))
        return no;
    const QString path = QStringLiteral("magazzino/%1/%2").arg(*id).arg(nome);
    const QStringList presenti = m.pathsFoto(*id);
    // With five paths listed, a new name is refused, while sending one of the five again goes on.
    if (presenti.size() >= massimoFoto && !presenti.contains(path))
        return no;
    const auto salva = [&](const QByteArray &dati) {
        // Runs once the file is whole; the item is checked again because it may have been deleted
        // while slices were arriving, and the file is written before its path is listed.
        return salvaFile(cartella().filePath(path), dati) && m.esisteArticolo(*id) && m.aggiungiFoto(*id, path);
    };
    if (!m_arrivi.ricevi(*id, nome, *n, *totale, a[4], salva))
        return no;
    // Each slice asks for the notice again, and m_avvisi gathers these requests.
    rimandaAvviso(s, *id);
    return ok;
}

QByteArray AreaArticoli::pathsFoto(Sessione &, const Argomenti &a)
{
    const std::optional<qint64> id = a.id(0);
    ArchivioMagazzino m = magazzino();
    // An unknown item answers no, while a known item without photos answers an empty array.
    if (!id || !m.esisteArticolo(*id))
        return no;
    Json lista = Json::array();
    for (const QString &p : m.pathsFoto(*id))
        lista.push_back(stringaJson(p));
    return QByteArray::fromStdString(scriviJson(lista));
}

QByteArray AreaArticoli::eliminaFoto(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> id = a.id(0);
    const QString path = a.testo(1);
    ArchivioMagazzino m = magazzino();
    // The path must be listed for this item, and its row is removed before its file.
    if (!id || !m.pathsFoto(*id).contains(path) || !m.eliminaFoto(*id, path))
        return no;
    const QString prefisso = QStringLiteral("magazzino/%1/").arg(*id);
    // The file is removed, and its pending slices are forgotten, only for a path under the item's
    // own folder with a valid name; any other listed path loses only its row.
    if (path.startsWith(prefisso) && nomeFileValido(path.mid(prefisso.size()))) {
        QFile::remove(cartella().filePath(path));
        m_arrivi.dimentica(*id, path.mid(prefisso.size()));
    }
    // Deleting a photo notifies at once and is not deferred.
    avvisaMagazzino(d, s, *id);
    return ok;
}

QByteArray AreaArticoli::modifica(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> id = a.id(0);
    const QString nome = a.testo(1).trimmed();
    ArchivioMagazzino m = magazzino();
    // A separator in the last field: a text before it held one, the fields moved.
    if (!id || !m.esisteArticolo(*id) || nome.isEmpty() || !a.testoSenzaSeparatore(4))
        return no;
    // The total cannot go below the pieces lent now: with 3 out, a new total of 2 answers
    // "Errore_Quantita".
    const std::optional<qint64> quantita = a.intero(4, 1, 1000000);
    if (!quantita || *quantita < m.inPrestito(*id))
        return "Errore_Quantita";
    if (!m.modificaArticolo(*id, nome, a.testo(2).trimmed(), a.testo(3).trimmed(), *quantita))
        return no;
    // The archers with pieces of the item out are told as well.
    avvisaMagazzino(d, s, *id, m.tessereInPrestito(*id));
    return ok;
}

// The item goes with its loans and its photos.
QByteArray AreaArticoli::elimina(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> id = a.id(0);
    ArchivioMagazzino m = magazzino();
    // The borrowers are read before eliminaArticolo, which also removes the item's loans.
    const QStringList prestiti = id ? m.tessereInPrestito(*id) : QStringList();
    if (!id || !m.esisteArticolo(*id) || !m.eliminaArticolo(*id))
        return no;
    // A deferred notice for the item is dropped, so it cannot fire after the item is gone; the
    // notice that follows is sent at once.
    m_avvisi.dimentica(*id);
    avvisaMagazzino(d, s, *id, prestiti);
    m_arrivi.dimentica(*id);
    // The photo folder is removed only after the item's row is gone.
    QDir(cartella().filePath(QStringLiteral("magazzino/%1").arg(*id))).removeRecursively();
    return ok;
}

QByteArray AreaArticoli::scaricaFoto(Sessione &s, const Argomenti &a)
{
    const QString path = a.testo(0);
    const QStringList parti = path.split('/');
    // Only "magazzino/<id>/<name>" is accepted, exactly three parts.
    const std::optional<qint64> id = parti.size() == 3 ? leggiId(parti[1].toUtf8()) : std::nullopt;
    // A path is served only when the item lists it exactly; anything else answers nessuno.
    if (!haRuolo(s, ruoliMagazzino) || !id || !nomeFileValido(parti[2]) || !magazzino().pathsFoto(*id).contains(path))
        return nessuno;
    return fileInBase64(cartella().filePath(path));
}

} // namespace

std::unique_ptr<Area> areaArticoli(Server::Impl &d) { return std::make_unique<AreaArticoli>(d); }

} // namespace srv
