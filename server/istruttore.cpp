// The instructor area: an athlete's assigned trainings (`vet`[2] only, never the rest
// of the record) and the instructor's own attachment library. Instructors ("Am_") and
// administrators ("A_") only; an attachment changes only for its owner or "A_".
#include "server_impl.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace srv {

namespace {

const QByteArray no = "no";
const QStringList staffIstruttore = {"A_", "Am_"};

QString testo(const QByteArray &b) { return QString::fromUtf8(b); }

bool amministratore(const Sessione &s)
{
    return normalizzaRuoli(s.ruoliLogin).split('_', Qt::SkipEmptyParts).contains(QStringLiteral("A"));
}

std::optional<qint64> idDi(const QByteArray &b)
{
    const QByteArray t = b.trimmed();
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9')
            return std::nullopt;
    return t.toLongLong();
}

// The images of a save: a JSON list of strict base64 texts (padding required).
std::optional<QList<QByteArray>> immaginiDi(const QByteArray &b)
{
    const std::optional<Json> lista = leggiJson(b.toStdString());
    if (!lista || !lista->is_array())
        return std::nullopt;
    QList<QByteArray> out;
    for (const Json &v : *lista) {
        if (!v.is_string())
            return std::nullopt;
        const QByteArray t = QByteArray::fromStdString(v.get<std::string>());
        auto r = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
        if (!r || r.decoded.isEmpty() || t.size() % 4 != 0)
            return std::nullopt;
        out.append(r.decoded);
    }
    return out;
}

// The trimmed field texts as the client sends them; an empty title gets the default.
QString titoloDi(const QByteArray &b)
{
    const QString t = testo(b).trimmed();
    return t.isEmpty() ? QStringLiteral("Allegato Senza Titolo") : t;
}

// `vet` of a stored record as a list of at least three slots (nullopt when it holds
// something that is not a list).
std::optional<Json> vetDi(const RigaArciere &r)
{
    if (r.vet.trimmed().isEmpty())
        return Json::array({Json::array(), Json::array(), Json::array()});
    std::optional<Json> v = leggiJson(r.vet.toStdString());
    if (!v || !v->is_array())
        return std::nullopt;
    while (v->size() < 3)
        v->push_back(Json::array());
    return v;
}

// Valid UTF-8 text of `b`, else nullopt.
std::optional<QString> utf8(const QByteArray &b)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString t = d.decode(b);
    if (d.hasError())
        return std::nullopt;
    return t;
}

// A drill sheet for the demo: lanes, a shooting line and arrows of distances.
QByteArray schedaDemo()
{
    QImage img(900, 1200, QImage::Format_RGB32);
    img.fill(QColor(0xFA, 0xF7, 0xEF));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x37, 0x47, 0x4F), 6));
    p.drawRect(40, 40, 820, 1120);
    p.setPen(QPen(QColor(0x8D, 0x6E, 0x63), 4, Qt::DashLine));
    for (int x = 190; x < 860; x += 150)
        p.drawLine(x, 80, x, 1120);
    p.setPen(QPen(QColor(0xD3, 0x2F, 0x2F), 10));
    p.drawLine(60, 980, 840, 980);
    p.setPen(QPen(QColor(0x19, 0x76, 0xD2), 8));
    for (int i = 0; i < 5; ++i) {
        const int x = 115 + 150 * i, y = 300 + 110 * i;
        p.drawLine(x, 960, x, y);
        QPainterPath punta;
        punta.moveTo(x - 22, y + 40);
        punta.lineTo(x, y);
        punta.lineTo(x + 22, y + 40);
        p.drawPath(punta);
    }
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 85);
    return out;
}

} // namespace

void Server::Impl::registraComandiIstruttore()
{
    auto &c = comandi;

    c["get_allenamenti"] = {1, Accesso::Login, staffIstruttore, {}, [this](Sessione &, const QList<QByteArray> &a) -> QByteArray {
                                const auto r = archivio.arciere(testo(a[0]).trimmed());
                                if (!r)
                                    return no;
                                const std::optional<Json> vet = vetDi(*r);
                                if (!vet)
                                    return no;
                                const Json &lista = (*vet)[2];
                                return lista.is_array() ? QByteArray::fromStdString(scriviJson(lista)) : QByteArray("[]");
                            }};

    // Replaces only the assigned trainings; the athlete's other sessions hear of it.
    c["set_allenamenti"] = {2, Accesso::Login, staffIstruttore, {}, [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
                                const QString tessera = testo(a[0]).trimmed();
                                const std::optional<Json> lista = leggiJson(a[1].toStdString());
                                const auto r = archivio.arciere(tessera);
                                if (!lista || !lista->is_array() || !r)
                                    return no;
                                std::optional<Json> vet = vetDi(*r);
                                if (!vet)
                                    return no;
                                (*vet)[2] = *lista;
                                if (!archivio.aggiornaParte(tessera, ParteRecord::Vet,
                                                            QByteArray::fromStdString(scriviJson(*vet)), nuovoStamp()))
                                    return no;
                                registra(QString("#%1 %2 assegna allenamenti a %3").arg(s.id).arg(s.tesseraLogin, tessera));
                                avvisaArciere(tessera, s.tesseraAttiva == tessera ? s.id : 0);
                                return "ok";
                            }};

    // The athlete's personal trainings shared with the instructors, in stored order.
    c["get_allenamenti_publici"] = {1, Accesso::Login, staffIstruttore, {}, [this](Sessione &, const QList<QByteArray> &a) -> QByteArray {
                                        const auto r = archivio.arciere(testo(a[0]).trimmed());
                                        const std::optional<Json> vet = r ? vetDi(*r) : std::nullopt;
                                        if (!vet)
                                            return no;
                                        Json condivisi = Json::array();
                                        if ((*vet)[1].is_array())
                                            for (const Json &t : (*vet)[1])
                                                if (t.is_object() && t.value("allenamento_privato", Json(false)) == Json(true))
                                                    condivisi.push_back(t);
                                        return QByteArray::fromStdString(scriviJson(condivisi));
                                    }};

    // The note is kept as its Markdown text in `vet`[3]; it travels as base64 of UTF-8.
    c["get_note_dell_istruttore"] = {1, Accesso::Login, staffIstruttore, {}, [this](Sessione &, const QList<QByteArray> &a) -> QByteArray {
                                         const auto r = archivio.arciere(testo(a[0]).trimmed());
                                         const std::optional<Json> vet = r ? vetDi(*r) : std::nullopt;
                                         if (!vet || vet->size() < 4 || !(*vet)[3].is_string())
                                             return no;
                                         const std::string nota = (*vet)[3].get<std::string>();
                                         return nota.empty() ? no : QByteArray::fromStdString(nota).toBase64();
                                     }};
    c["set_note_dell_istruttore"] = {
        2, Accesso::Login, staffIstruttore, {}, [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
            const QString tessera = testo(a[0]).trimmed();
            const QByteArray b64 = a[1].trimmed();
            const auto decodificato = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
            const std::optional<QString> nota = decodificato && b64.size() % 4 == 0 ? utf8(decodificato.decoded) : std::nullopt;
            const auto r = archivio.arciere(tessera);
            std::optional<Json> vet = r ? vetDi(*r) : std::nullopt;
            if (!nota || !vet)
                return no;
            while (vet->size() < 4)
                vet->push_back(Json());
            (*vet)[3] = nota->toStdString();
            if (!archivio.aggiornaParte(tessera, ParteRecord::Vet, QByteArray::fromStdString(scriviJson(*vet)), nuovoStamp()))
                return no;
            avvisaArciere(tessera, s.tesseraAttiva == tessera ? s.id : 0);
            return "ok";
        }};

    c["get_arciere"] = {1, Accesso::Login, staffIstruttore, {}, [this](Sessione &, const QList<QByteArray> &a) -> QByteArray {
                            const auto r = archivio.arciere(testo(a[0]).trimmed());
                            return r ? r->record() : no;
                        }};

    c["get_allegati_allenamenti_propri"] = {
        0, Accesso::Login, staffIstruttore, {}, [this](Sessione &s, const QList<QByteArray> &) -> QByteArray {
            QSqlQuery q(archivio.sql());
            q.prepare("SELECT id_allegato, titolo, descrizione FROM allegati_allenamento WHERE proprietario = ?"
                      " ORDER BY id_allegato");
            q.addBindValue(srv::testo(s.tesseraLogin));
            if (!esegui(q))
                return no;
            Json lista = Json::array();
            while (q.next())
                lista.push_back(Json{{"id", q.value(0).toLongLong()},
                                     {"titolo", q.value(1).toString().toStdString()},
                                     {"descrizione", q.value(2).toString().toStdString()}});
            return QByteArray::fromStdString(scriviJson(lista));
        }};

    Comando aggiungi{3, Accesso::Login, staffIstruttore, {}, [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
                         const std::optional<QList<QByteArray>> immagini = immaginiDi(a[2]);
                         if (!immagini)
                             return no;
                         const qint64 id = archivio.aggiungiAllegato(s.tesseraLogin, titoloDi(a[0]), testo(a[1]).trimmed());
                         if (id == 0)
                             return no;
                         for (int i = 0; i < immagini->size(); ++i)
                             archivio.salvaImmagineAllegato(id, i, QStringLiteral("1"), (*immagini)[i]);
                         registra(QString("#%1 %2 crea l'allegato %3").arg(s.id).arg(s.tesseraLogin).arg(id));
                         return QByteArray::number(id);
                     }};
    aggiungi.crea = true;
    c["aggiungi_allegato_allenamento"] = aggiungi;

    // The owner's attachment (or any, for "A_"), else nullopt.
    auto proprio = [this](const Sessione &s, const QByteArray &campo) -> std::optional<RigaAllegato> {
        const std::optional<qint64> id = idDi(campo);
        if (!id)
            return std::nullopt;
        std::optional<RigaAllegato> r = archivio.allegato(*id);
        if (!r || (r->proprietario != s.tesseraLogin && !amministratore(s)))
            return std::nullopt;
        return r;
    };

    // Images equal to the stored ones keep their version; a changed one gets a new one.
    c["modifica_dettagli_allegato_allenamento"] = {
        4, Accesso::Login, staffIstruttore, {}, [this, proprio](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
            const std::optional<RigaAllegato> r = proprio(s, a[0]);
            const std::optional<QList<QByteArray>> immagini = immaginiDi(a[3]);
            if (!r || !immagini)
                return no;
            QSqlDatabase db = archivio.sql();
            db.transaction();
            QSqlQuery q(db);
            q.prepare("UPDATE allegati_allenamento SET titolo = ?, descrizione = ? WHERE id_allegato = ?");
            q.addBindValue(titoloDi(a[1]));
            q.addBindValue(srv::testo(testo(a[2]).trimmed()));
            q.addBindValue(r->id);
            bool ok = esegui(q);
            for (int i = 0; ok && i < immagini->size(); ++i) {
                const std::optional<QByteArray> vecchia = archivio.immagineAllegato(r->id, i);
                if (vecchia && *vecchia == (*immagini)[i])
                    continue;
                ok = archivio.salvaImmagineAllegato(r->id, i, nuovoStamp(), (*immagini)[i]);
            }
            QSqlQuery taglia(db);
            taglia.prepare("DELETE FROM immagini_allegato WHERE id_allegato = ? AND posizione >= ?");
            taglia.addBindValue(r->id);
            taglia.addBindValue(int(immagini->size()));
            ok = ok && esegui(taglia);
            if (!ok) {
                db.rollback();
                return no;
            }
            db.commit();
            registra(QString("#%1 %2 modifica l'allegato %3").arg(s.id).arg(s.tesseraLogin).arg(r->id));
            return "ok";
        }};

    c["elimina_allegato_allenamento"] = {
        1, Accesso::Login, staffIstruttore, {}, [this, proprio](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
            const std::optional<RigaAllegato> r = proprio(s, a[0]);
            if (!r)
                return no;
            QSqlDatabase db = archivio.sql();
            db.transaction();
            QSqlQuery immagini(db), allegato(db);
            immagini.prepare("DELETE FROM immagini_allegato WHERE id_allegato = ?");
            immagini.addBindValue(r->id);
            allegato.prepare("DELETE FROM allegati_allenamento WHERE id_allegato = ?");
            allegato.addBindValue(r->id);
            if (!esegui(immagini) || !esegui(allegato)) {
                db.rollback();
                return no;
            }
            db.commit();
            registra(QString("#%1 %2 elimina l'allegato %3").arg(s.id).arg(s.tesseraLogin).arg(r->id));
            return "ok";
        }};
}

QString Server::Impl::seminaDemoIstruttore()
{
    const qint64 id = q->aggiungiAllegato("100002", "Esercizio di tiro a distanze crescenti",
                                          "Cinque frecce, una per corsia, a distanza crescente.", {schedaDemo()});
    return QString::number(id) + ',';
}

} // namespace srv
