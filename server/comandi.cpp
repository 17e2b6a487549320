// The command table (name -> number of arguments, access rule, handler) with its
// dispatcher, the one list of the areas that fill it, and the texts of the log and of
// the roles.
#include "aree.h"
#include "server_impl.h"

#include <algorithm>
#include <array>

namespace srv {

namespace {

// Canonical order of the role tokens in a roles text.
constexpr std::array<const char *, 7> tokenRuoli = {"A_", "Am_", "Gg_", "Ga_", "Gb_", "Gm_", "C_"};

// Splits the arguments after the name into exactly `campi` fields, the last one taking
// the rest; nullopt when there are fewer.
std::optional<Argomenti> dividiCampi(const QByteArray &testo, int campi)
{
    // The first "||" ends the command name. For "cmd||a||b||c" with campi 2 this gives ["a",
    // "b||c"]. With campi 0 any separator is refused.
    const qsizetype sep = testo.indexOf("||");
    if (campi == 0)
        return sep < 0 ? std::optional<Argomenti>(Argomenti()) : std::nullopt;
    if (sep < 0)
        return std::nullopt;
    QList<QByteArray> trovati;
    qsizetype da = sep + 2;
    for (int i = 0; i < campi - 1; ++i) {
        const qsizetype fine = testo.indexOf("||", da);
        if (fine < 0)
            return std::nullopt;
        trovati.append(testo.mid(da, fine - da));
        da = fine + 2;
    }
    // The last field may be large: a view on `testo`, which outlives the handler.
    trovati.append(QByteArray::fromRawData(testo.constData() + da, testo.size() - da));
    return Argomenti(std::move(trovati));
}

bool haRuolo(const QString &ruoli, const QString &token)
{
    if (token.isEmpty())
        return true;
    // The token's trailing "_" is dropped and the name compared with the normalized parts: "Gb_"
    // matches a roles text holding "Gb". An empty token always matches.
    return normalizzaRuoli(ruoli).split('_', Qt::SkipEmptyParts).contains(token.chopped(1));
}

// Fields longer than 64 bytes are shortened in the log, and at most 8 fields are shown.
constexpr qsizetype campoRegistroMassimo = 64;
constexpr int campiRegistroMassimi = 8;

} // namespace

QString perRegistro(QByteArrayView campo)
{
    if (campo.size() <= campoRegistroMassimo)
        return QString::fromUtf8(campo);
    // A 100-byte field becomes its first 64 bytes followed by "… (100 byte)".
    return QString::fromUtf8(campo.first(campoRegistroMassimo)) + QString("… (%1 byte)").arg(campo.size());
}

QString perRegistro(const QString &campo) { return perRegistro(QByteArrayView(campo.toUtf8())); }

QByteArray nomeComando(const QByteArray &testo)
{
    const qsizetype sep = testo.indexOf("||");
    return sep < 0 ? testo : testo.left(sep);
}

// Accepts only well-formed UTF-8. A byte that starts no sequence, a truncated sequence, an
// overlong form, a surrogate or a value above 0x10FFFF gives false.
bool utf8Valido(QByteArrayView b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.data());
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int seguito;
        unsigned minimo;
        unsigned v;
        if ((c & 0xE0) == 0xC0) { seguito = 1; v = c & 0x1F; minimo = 0x80; }
        else if ((c & 0xF0) == 0xE0) { seguito = 2; v = c & 0x0F; minimo = 0x800; }
        else if ((c & 0xF8) == 0xF0) { seguito = 3; v = c & 0x07; minimo = 0x10000; }
        else return false;
        for (int k = 1; k <= seguito; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (p[i + k] & 0x3F);
        }
        // Overlong C0 80 decodes to 0, under the minimum 0x80. ED A0 80 decodes to 0xD800, a
        // surrogate. Both give false.
        if (v < minimo || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        i += seguito + 1;
    }
    return true;
}

QString normalizzaRuoli(const QString &ruoli)
{
    // Unknown names are dropped, duplicates collapse and the order becomes canonical: "C_A_x_A_"
    // gives "A_C_".
    const QStringList parti = ruoli.split('_', Qt::SkipEmptyParts);
    QString out;
    for (const char *t : tokenRuoli) {
        const QString nome = QString::fromLatin1(t).chopped(1);
        if (parti.contains(nome))
            out += QLatin1String(t);
    }
    return out;
}

QString testoRuoli(const QString &ruoli)
{
    const QString r = normalizzaRuoli(ruoli);
    // An empty result falls back to the athlete roles text.
    return r.isEmpty() ? QString::fromLatin1(ruoliAtleta) : r;
}

// Replaces the fields listed as secret with "***" for log use. Fields are split as dividiCampi
// does, so the last keeps its separators. An unknown command or one with no secrets comes back
// unchanged.
QByteArray Server::Impl::mascherato(const QByteArray &testo) const
{
    // Under a mark: the command as it would come alone.
    if (const std::optional<unaVolta::Avvolto> u = unaVolta::dividi(testo); u && !u->marca.isEmpty())
        return mascherato(u->testo);
    const QByteArray nome = nomeComando(testo);
    auto it = comandi.constFind(nome);
    if (it == comandi.constEnd() || it->segreti.isEmpty())
        return testo;
    // Mask the secret positions of whatever fields are present.
    QList<QByteArray> campi;
    if (testo.size() > nome.size()) {
        qsizetype da = nome.size() + 2;
        for (;;) {
            // Once campi − 1 fields are taken, the rest is the last field.
            const qsizetype fine = campi.size() == it->campi - 1 ? -1 : testo.indexOf("||", da);
            if (fine < 0) {
                campi.append(testo.mid(da));
                break;
            }
            campi.append(testo.mid(da, fine - da));
            da = fine + 2;
        }
    }
    for (int i : it->segreti)
        if (i < campi.size())
            campi[i] = "***";
    QByteArray out = nome;
    for (const QByteArray &c : campi)
        out += "||" + c;
    return out;
}

QString Server::Impl::testoRegistro(const QByteArray &testo) const
{
    // A marked command is logged as the mark command with the mark, followed by the inner
    // command's log text.
    if (const std::optional<unaVolta::Avvolto> u = unaVolta::dividi(testo); u && !u->marca.isEmpty())
        return QString::fromUtf8(unaVolta::nomeComando) + "||" + QString::fromLatin1(u->marca) + "||"
               + testoRegistro(u->testo);
    const QByteArray nome = nomeComando(testo);
    QString out = perRegistro(QByteArrayView(nome));
    if (testo.size() == nome.size())
        return out;
    auto it = comandi.constFind(nome);
    if (it == comandi.constEnd()) {
        // A mistyped name may carry a password anywhere: no field is shown.
        const qsizetype n = testo.count("||");
        for (qsizetype i = 0; i < std::min<qsizetype>(n, campiRegistroMassimi); ++i)
            out += QLatin1String("||***");
        if (n > campiRegistroMassimi)
            out += QString("||… (%1 campi)").arg(n);
        return out;
    }
    qsizetype da = nome.size() + 2;
    for (int i = 0;; ++i) {
        // The field loop stops at the last declared field or after 8 fields, whichever comes
        // first.
        const qsizetype fine = i == it->campi - 1 ? -1 : testo.indexOf("||", da);
        const QByteArrayView campo = QByteArrayView(testo).sliced(da, (fine < 0 ? testo.size() : fine) - da);
        out += "||" + (it->segreti.contains(i) ? QStringLiteral("***") : perRegistro(campo));
        if (fine < 0 || i + 1 >= campiRegistroMassimi)
            break;
        da = fine + 2;
    }
    return out;
}

bool haRuolo(const Sessione &s, const QStringList &ruoli)
{
    return ruoli.isEmpty()
           || std::any_of(ruoli.begin(), ruoli.end(), [&](const QString &t) { return haRuolo(s.ruoliLogin, t); });
}

bool Server::Impl::senzaRuolo(const Sessione &s, const Regole &c) const { return !haRuolo(s, c.ruoli); }

bool Server::Impl::cambiaRuoli(const QByteArray &nome) const
{
    const auto it = comandi.constFind(nome);
    return it != comandi.constEnd() && it->cambiaRuoli;
}

bool Server::Impl::senzaRuolo(const Sessione &s, const QByteArray &nome) const
{
    const auto it = comandi.constFind(nome);
    return it != comandi.constEnd() && s.autenticata() && senzaRuolo(s, *it);
}

Risposta Server::Impl::rispondi(Sessione &s, const QByteArray &testo, const QByteArray *marca)
{
    const QByteArray nome = nomeComando(testo);
    // The channel's resend follows its re-login (and, in assistance, `login_admin`).
    const RegistroCreati::Tipo tipo = nome == "login" || nome == "login_v2" ? RegistroCreati::Tipo::Login
                                      : nome == "login_admin"               ? RegistroCreati::Tipo::Assistenza
                                                                            : RegistroCreati::Tipo::Altro;
    // The resend registry learns of every command before any check, refused ones included.
    const bool forseReinvio = creati.ricevuto(s.id, tipo);
    // With test hooks on, the first chiamateMancanti calls run normally. After that the fixed text
    // is returned without looking the command up.
    if (auto f = risposteFisse.find(nome); opzioni.agganciProva && f != risposteFisse.end()) {
        if (f->chiamateMancanti <= 0)
            return {f->testo};
        --f->chiamateMancanti;
    }
    auto it = comandi.constFind(nome);
    if (it == comandi.constEnd())
        return {no};
    const std::optional<Argomenti> campi = dividiCampi(testo, it->campi);
    if (!campi)
        return {no};
    if (it->accesso == Accesso::Login && !s.autenticata())
        return {no};
    if (senzaRuolo(s, *it))
        return {no};
    // A mark is accepted only when non-empty, on a non-deferred command with `.crea`, from an
    // authenticated session.
    if (marca && (marca->isEmpty() || !it->crea || it->differito || !s.autenticata()))
        return {no};
    if (it->differito)
        return {{}, it->differito(s, *campi)};
    if (!it->crea || !s.autenticata())
        return {it->gestore(s, *campi)};

    const quint64 id = s.id;
    // Kept replies are keyed by the login card and the active card, joined by a newline, not by
    // connection.
    const QString chi = s.tesseraLogin + '\n' + s.tesseraAttiva;
    if (marca) {
        // The mark, not the connection, tells a copy: the first reply, nothing run again.
        if (std::optional<QByteArray> conservata = rispostaUnaVolta(archivio.sql(), chi, *marca, testo)) {
            registra(QString("#%1 %2 già eseguito (marca %3): risposta conservata")
                         .arg(id).arg(QString::fromUtf8(nome), QString::fromLatin1(*marca)));
            return {*conservata};
        }
        QByteArray risposta = it->gestore(s, *campi);
        // A reply that cannot be stored is still returned, and only logged.
        if (!conservaUnaVolta(archivio.sql(), chi, *marca, testo, risposta, adesso()))
            registra(QString("#%1 %2: risposta non conservata per la marca %3")
                         .arg(id).arg(QString::fromUtf8(nome), QString::fromLatin1(*marca)));
        return {risposta};
    }
    // A kept reply is looked for only when the registry took this command for a resend after a
    // dropped connection.
    if (std::optional<QByteArray> conservata = forseReinvio ? creati.riprendi(chi, testo, adesso()) : std::nullopt) {
        registra(QString("#%1 %2 già eseguito su una connessione caduta: risposta conservata")
                     .arg(id).arg(QString::fromUtf8(nome)));
        return {*conservata};
    }
    QByteArray risposta = it->gestore(s, *campi);
    // The reply is recorded before the connection is checked, so a later resend can find it.
    creati.registra(id, chi, testo, risposta);
    if (!sessione(id)) {
        creati.chiusa(id, adesso());   // the handler closed its own connection
        return {risposta};
    }
    // The reply is handed to the socket in this turn unless the connection closes first.
    QMetaObject::invokeMethod(q, [this, id] {
        if (Sessione *s = sessione(id); s && !s->chiusa)
            creati.inviata(id);
    }, Qt::QueuedConnection);
    return {risposta};
}

// Every area, in the one order the routes need: the board registers the downloads that
// the accounting and the warehouse route their own paths through.
void Server::Impl::registraComandi()
{
    // A later area can route an earlier one's command through instrada only because registra runs
    // in this order.
    for (auto crea : {areaArciere, areaAccesso, areaAllegati, areaIstruttore, areaBacheca, areaProfilo, areaAdmin,
                      areaGare, areaGareAdmin, areaContabilita, areaMagazzino, areaArticoli})
        aree.push_back(crea(*this));
    for (const std::unique_ptr<Area> &area : aree)
        area->registra();
}

void Server::Impl::instrada(const QByteArray &nome, const QByteArray &prefisso, Gestore gestore)
{
    auto it = comandi.find(nome);
    Q_ASSERT(it != comandi.end());
    if (it == comandi.end())
        return;
    // A call whose first field starts with `prefisso` goes to the new handler; any other goes to
    // the handler registered before. In release builds an unknown name is ignored.
    it->gestore = [originale = it->gestore, prefisso, gestore = std::move(gestore)](Sessione &s,
                                                                                   const Argomenti &a) -> QByteArray {
        return !a.isEmpty() && a[0].startsWith(prefisso) ? gestore(s, a) : originale(s, a);
    };
}

} // namespace srv
