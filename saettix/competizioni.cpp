/*
 * Reads and edits followed-competition records held as `Json`. A turn's entry sits at the same
 * index in `partecipi` and, for an unsubscription mark, in `stato_disiscrizione`; the two lists
 * are padded with empty texts, never assumed equal in length. Readers fall back to empty text, one
 * turn or the waiting mark for absent keys and out-of-range turns. Writers take a list as a padded
 * copy, change one element and store the copy back. The staff section splits request rows into
 * `RigaIscrizione` and rewrites an entry's status tail, the text after its last "Stato:".
 */
#include "competizioni.h"

#include <QDate>

#include <algorithm>

namespace Competizioni {

namespace {

const Json &partecipi(const Json &gara) { return json::lista(gara, "partecipi"); }

QString elemento(const Json &lista, int i)
{
    // A non-list, a negative index or one past the end reads as empty text, which the turn readers
    // below take as a free turn.
    if (!lista.is_array() || i < 0 || i >= int(lista.size()))
        return {};
    return json::qstr(lista[size_t(i)]);
}

// `chiave` as a list of texts of at least `n` elements (a non-list starts empty).
Json listaRiempita(const Json &gara, const char *chiave, int n)
{
    Json l = json::lista(gara, chiave);
    // Only grows: a list already longer than `n` comes back whole, and padded turns hold "" so
    // they read as free.
    while (int(l.size()) < n)
        l.push_back("");
    return l;
}

} // namespace

int numeroTurni(const Json &gara)
{
    // A `turni` of 0 or below counts as one turn, like an absent one, so every record has at least
    // turn 0.
    return std::max(1, int(json::numero(gara, "turni", 1)));
}

QString voceTurno(const Json &gara, int turno) { return elemento(partecipi(gara), turno); }

bool iscrittoTurno(const Json &gara, int turno)
{
    const QString v = voceTurno(gara, turno);
    // Registered means neither free ("") nor an unsubscription ("d:" + entry).
    return !v.isEmpty() && !v.startsWith(prefissoDisiscrizione);
}

bool disiscrittoTurno(const Json &gara, int turno)
{
    return voceTurno(gara, turno).startsWith(prefissoDisiscrizione);
}

QString statoDisiscrizione(const Json &gara, int turno)
{
    const QString s = elemento(json::lista(gara, "stato_disiscrizione"), turno);
    return s.isEmpty() ? attesa : s;
}

bool iscrizioneManuale(const Json &gara) { return voceTurno(gara, 0).contains(QLatin1String("Note")); }

QString statoVoce(const QString &voce)
{
    const QString coda = QStringLiteral(", Stato:");
    const qsizetype i = voce.indexOf(coda);
    // Cuts after the first ", Stato:", while the staff readers below use the last "Stato:".
    return i < 0 ? QString() : voce.mid(i + coda.size());
}

int trovaIndice(const Json &lista, const QString &codice)
{
    if (!lista.is_array())
        return -1;
    // Elements that are not objects are skipped, so stray values in the list do not stop the
    // search.
    for (size_t i = 0; i < lista.size(); ++i)
        if (lista[i].is_object() && json::testo(lista[i], "codice") == codice)
            return int(i);
    return -1;
}

QDateTime estraiData(const QString &data, Variante variante)
{
    QString t = data;
    // For the list variant, "Dal A al B" holds both words; splitting on "al" also splits "Dal",
    // giving ["D", " A ", " B"], so element 1 is the first day. A text with no "al" is parsed
    // whole.
    const bool taglia = variante == Variante::Dettaglio
                            ? t.contains(QLatin1String("al"))
                            : t.contains(QLatin1String("Dal")) && t.contains(QLatin1String("al"));
    if (taglia)
        t = t.split(QStringLiteral("al")).value(1).trimmed();
    const QStringList pezzi = t.split(QLatin1Char('/'));
    if (pezzi.size() != 3)
        return adesso();
    int valori[3];
    for (int i = 0; i < 3; ++i) {
        const QString p = pezzi[i].trimmed();
        // Each trimmed piece must be one or more ASCII digits; a sign, a letter or a value too
        // large for int (toInt fails) makes the date unreadable.
        bool ok = !p.isEmpty() && std::all_of(p.begin(), p.end(), [](QChar c) { return c >= '0' && c <= '9'; });
        valori[i] = ok ? p.toInt(&ok, 10) : 0;
        if (!ok)
            return adesso();
    }
    // An impossible day (31/02, month 0 or 13) is unreadable, never rolled over.
    const QDate giorno(valori[2], valori[1], valori[0]);
    if (!giorno.isValid())
        return adesso();
    // Pieces are read as day, month, year in that order; the result is the start of that day in
    // local time.
    return giorno.startOfDay();
}

QString nomeMese(int mese)
{
    static const QStringList nomi = {
        QStringLiteral("Gennaio"), QStringLiteral("Febbraio"), QStringLiteral("Marzo"),
        QStringLiteral("Aprile"), QStringLiteral("Maggio"), QStringLiteral("Giugno"),
        QStringLiteral("Luglio"), QStringLiteral("Agosto"), QStringLiteral("Settembre"),
        QStringLiteral("Ottobre"), QStringLiteral("Novembre"), QStringLiteral("Dicembre")};
    return mese >= 1 && mese <= 12 ? nomi[mese - 1] : QString();
}

QString getIconaGara(const QString &tipo)
{
    const QString t = tipo.toLower();
    const auto qualcuno = [&t](std::initializer_list<const char *> parti) {
        return std::any_of(parti.begin(), parti.end(), [&t](const char *p) { return t.contains(QLatin1String(p)); });
    };
    // Groups are tried in order and the first match wins: a lowercased type holding both "3d" and
    // "18" gets "forest".
    if (qualcuno({"3d", "12+12", "24+24", "hf", "campagna"}))
        return QStringLiteral("forest");
    if (qualcuno({"18", "25", "indoor", "chiuso"}))
        return QStringLiteral("house");
    if (qualcuno({"targa", "70", "50", "900", "fita", "aperto"}))
        return QStringLiteral("wb_sunny");
    return QStringLiteral("emoji_events");
}

QString luogoBreve(const QString &luogo)
{
    const qsizetype i = luogo.indexOf(QLatin1Char(')'));
    return i < 0 ? luogo : luogo.left(i + 1);
}

bool garaGiovanile(const QString &codice) { return codice.toLower().startsWith(QLatin1Char('g')); }

QStringList archiPer(const QString &tipo)
{
    // Unlike getIconaGara these tests are case-sensitive ("3D", not "3d"). The order 18/25, then
    // 12+12/24+24, then 3D settles mixed types.
    if (tipo.contains(QLatin1String("18")) || tipo.contains(QLatin1String("25")))
        return {QStringLiteral("Arco Olimpico"), QStringLiteral("Arco Compound"), QStringLiteral("Arco Nudo")};
    if (tipo.contains(QLatin1String("12+12")) || tipo.contains(QLatin1String("24+24")))
        return {QStringLiteral("Arco Olimpico"), QStringLiteral("Arco Compound"), QStringLiteral("Arco Nudo"),
                QStringLiteral("Arco Longbow"), QStringLiteral("Arco Istintivo")};
    if (tipo.contains(QLatin1String("3D")))
        return {QStringLiteral("Arco Compound"), QStringLiteral("Arco Nudo"), QStringLiteral("Arco Longbow"),
                QStringLiteral("Arco Istintivo")};
    return {QStringLiteral("Arco Olimpico"), QStringLiteral("Arco Compound"), QStringLiteral("Arco Nudo")};
}

QStringList divisioniPer(const QString &tipo, bool giovanile)
{
    // The two-division rule applies only to a type that archiPer sends to its 3D branch: one
    // holding "18", "25", "12+12" or "24+24" takes the age classes even with "3D".
    const bool tre = !(tipo.contains(QLatin1String("18")) || tipo.contains(QLatin1String("25"))
                       || tipo.contains(QLatin1String("12+12")) || tipo.contains(QLatin1String("24+24")))
                     && tipo.contains(QLatin1String("3D"));
    if (tre)
        return giovanile ? QStringList{QStringLiteral("Under 20")}
                         : QStringList{QStringLiteral("Under 20"), QStringLiteral("Over 20")};
    QStringList l = {QStringLiteral("Giovanissimo"), QStringLiteral("Ragazzo"), QStringLiteral("Allievo"),
                     QStringLiteral("Juniores")};
    if (!giovanile)
        l << QStringLiteral("Seniores") << QStringLiteral("Master");
    return l;
}

QStringList calcolaVisualeDinamica(const QString &tipo, const QString &divisione, const QString &arco)
{
    // Two face choices only on an 18/25 type, outside Giovanissimo, for a bow other than Compound;
    // ("18m", "Seniores", "Arco Nudo") gives Singola/Tripla, the same with Arco Compound gives
    // Standard.
    if ((tipo.contains(QLatin1String("18")) || tipo.contains(QLatin1String("25")))
        && divisione != QLatin1String("Giovanissimo") && arco != QLatin1String("Arco Compound"))
        return {QStringLiteral("Singola"), QStringLiteral("Tripla")};
    return {QStringLiteral("Standard")};
}

QString componiVoce(const QString &arco, const QString &visuale, const QString &divisione,
                    const std::optional<QString> &nota)
{
    // A "Standard" face is left out of the text, so such an entry reads bow, blank, class.
    QString v = visuale == QLatin1String("Standard") ? arco + ' ' + divisione
                                                     : arco + ' ' + visuale + ' ' + divisione;
    if (nota)
        v += QStringLiteral(", Note: ") + *nota;
    return v + QStringLiteral(", Stato:") + attesa;
}

Json nuovaGaraSeguita(const Json &gara, int turno, const QString &voce)
{
    // A non-object starts from an empty object; `turni` is written back normalized, so an absent
    // or 0 value becomes 1.
    Json r = gara.is_object() ? gara : Json::object();
    const int turni = numeroTurni(r);
    r["turni"] = turni;
    r["partecipi"] = Json::array();
    r["stato_disiscrizione"] = Json::array();
    for (int i = 0; i < turni; ++i) {
        r["partecipi"].push_back("");
        r["stato_disiscrizione"].push_back("");
    }
    // A turn at or past `turni` makes registraTurno pad `partecipi` further, while
    // `stato_disiscrizione` stays `turni` long.
    registraTurno(r, turno, voce);
    return r;
}

void registraTurno(Json &gara, int turno, const QString &voce)
{
    // Padded to `turni`, and to turno + 1 when the turn lies beyond: turni 2 and turno 3 give four
    // texts with the entry at index 3.
    Json p = listaRiempita(gara, "partecipi", std::max(numeroTurni(gara), turno + 1));
    p[size_t(turno)] = json::stringa(voce);
    gara["partecipi"] = std::move(p);
    const Json &stati = json::lista(gara, "stato_disiscrizione");
    // `stato_disiscrizione` is neither created nor grown here; only an element that already exists
    // is cleared, through a copy because json::lista yields a const list.
    if (turno < int(stati.size())) {
        Json copia = stati;
        copia[size_t(turno)] = "";
        gara["stato_disiscrizione"] = std::move(copia);
    }
}

void disiscriviTurno(Json &gara, int turno, const QString &voce)
{
    // Unlike registraTurno, `partecipi` is padded only to turno + 1, not to `turni`.
    Json p = listaRiempita(gara, "partecipi", turno + 1);
    p[size_t(turno)] = json::stringa(prefissoDisiscrizione + voce);
    gara["partecipi"] = std::move(p);
    // `turni` counts only when present as a number, since numeroTurni would give 1 for an absent
    // key; no `turni` and turno 2 give three texts with "⏳" at index 2.
    const bool conTurni = gara.is_object() && gara.contains("turni") && gara["turni"].is_number();
    const int n = std::max(conTurni ? numeroTurni(gara) : 0, turno + 1);
    Json stati = listaRiempita(gara, "stato_disiscrizione", n);
    stati[size_t(turno)] = json::stringa(attesa);
    gara["stato_disiscrizione"] = std::move(stati);
}

int rimuoviManualiPassate(Json &lista, const QDateTime &limite)
{
    if (!lista.is_array())
        return 0;
    int rimossi = 0;
    // Walking from the end keeps the indices still to visit valid after each erase.
    for (size_t i = lista.size(); i-- > 0;) {
        const Json &g = lista[i];
        const Json &p = partecipi(g);
        if (p.empty() || !json::qstr(p[0]).contains(QLatin1String("Note")))
            continue;
        // An unreadable date reads as adesso(), so such a record goes only when `limite` lies
        // after the current moment.
        if (estraiData(json::testo(g, "data"), Variante::Elenco) < limite) {
            lista.erase(lista.begin() + std::ptrdiff_t(i));
            ++rimossi;
        }
    }
    return rimossi;
}

// ---- Staff answers to the requests ------------------------------------------

namespace {

const QString marcaStato = QStringLiteral("Stato:");

// The text form of a row element: a text as it is, other values as JSON, null as "".
QString testoElemento(const Json &riga, size_t i)
{
    return riga.is_array() && i < riga.size() ? json::qstr(riga[i]) : QString();
}

// Where the status tail of an entry begins: the last "Stato:" with the blanks and one
// comma before it; -1 without one.
qsizetype inizioCoda(const QString &voce)
{
    // "Arco Nudo Master, Stato:🟢" backs up over the blank and then the comma, returning the
    // comma's index, so left() yields "Arco Nudo Master".
    qsizetype i = voce.lastIndexOf(marcaStato);
    if (i < 0)
        return -1;
    while (i > 0 && voce.at(i - 1).isSpace())
        --i;
    if (i > 0 && voce.at(i - 1) == u',')
        --i;
    return i;
}

} // namespace

QString statoNoto(const QString &stato)
{
    // Any other text, the empty one included, reads as waiting.
    for (const QString *s : {&attesa, &confermato, &listaAttesa, &annullato})
        if (stato == *s)
            return stato;
    return attesa;
}

RigaIscrizione leggiRigaIscrizione(const Json &riga)
{
    RigaIscrizione r;
    const QString testo = testoElemento(riga, 0);
    // Only the first ":\n" splits; a row without one is all name, with empty detail and status
    // "⏳".
    const qsizetype a = testo.indexOf(QStringLiteral(":\n"));
    r.nome = (a < 0 ? testo : testo.left(a)).trimmed();
    QString voce = a < 0 ? QString() : testo.mid(a + 2);
    // ["Nome Cognome:\nd:Arco Nudo Master, Stato:🟢", "123", "🟠"] gives nome "Nome Cognome",
    // disiscrizione true, stato 🟢, dettaglio "Arco Nudo Master", tessera "123", statoDisiscrizione
    // 🟠.
    r.disiscrizione = voce.startsWith(prefissoDisiscrizione);
    if (r.disiscrizione)
        voce = voce.mid(prefissoDisiscrizione.size());
    const qsizetype s = voce.lastIndexOf(marcaStato);
    r.stato = s < 0 ? attesa : statoNoto(voce.mid(s + marcaStato.size()).trimmed());
    const qsizetype coda = inizioCoda(voce);
    r.dettaglio = (coda < 0 ? voce : voce.left(coda)).trimmed();
    r.tessera = testoElemento(riga, 1);
    const QString stato2 = riga.is_array() && riga.size() > 2 ? testoElemento(riga, 2) : QString();
    // A missing or empty third element means the unsubscription is still waiting.
    r.statoDisiscrizione = stato2.isEmpty() ? attesa : statoNoto(stato2);
    return r;
}

QString conStato(const QString &voce, const QString &stato)
{
    // Everything after the last "Stato:" is replaced: "X, Stato:⏳" with 🟢 gives "X, Stato:🟢", and
    // a plain "X" gives "X, Stato:🟢".
    const qsizetype s = voce.lastIndexOf(marcaStato);
    if (s < 0)
        return voce + QStringLiteral(", ") + marcaStato + stato;
    return voce.left(s) + marcaStato + stato;
}

bool applicaStato(Json &gara, int turno, const QString &stato, bool disiscrizione)
{
    if (!gara.is_object() || turno < 0)
        return false;
    if (disiscrizione) {
        const int turni = numeroTurni(gara);
        auto it = gara.find("stato_disiscrizione");
        // An absent or null list is made only for a turn below `turni`, as `turni` empty texts.
        if (it == gara.end() || it->is_null()) {
            if (turno >= turni)
                return false;
            gara["stato_disiscrizione"] = listaRiempita(Json::object(), "stato_disiscrizione", turni);
        } else if (!it->is_array() || (turno >= int(it->size()) && turno >= turni)) {
            return false;
        }
        Json &stati = gara["stato_disiscrizione"];
        while (int(stati.size()) <= turno)
            stati.push_back("");
        stati[size_t(turno)] = json::stringa(stato);
        return true;
    }
    auto it = gara.find("partecipi");
    // The registration status needs an entry already at that turn, since `partecipi` is not padded
    // here.
    if (it == gara.end() || !it->is_array() || turno >= int(it->size()))
        return false;
    Json &voce = (*it)[size_t(turno)];
    // Only the status tail is rewritten, so an unsubscription entry keeps its "d:" prefix.
    voce = json::stringa(conStato(json::qstr(voce), stato));
    return true;
}

} // namespace Competizioni
