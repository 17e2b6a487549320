/*
 * Builds the "||"-separated command text for the server and turns replies into typed results.
 * Comando collects a name and fields, marks itself invalid when a field could break the separator,
 * and wraps a creating command in a unaVolta mark. The chiedi family sends a valid command on a
 * channel (the given one or DatiGlobali::connessione) and passes the reply to a leggi function.
 * That function maps channel failures, "no", empty replies and unreadable JSON to Motivo codes
 * carried in tk::Errore; errors that already carry a type pass through unchanged.
 */
#include "comando.h"

#include "connessione.h"
#include "dati_globali.h"
#include "frame_grande.h"
#include "una_volta.h"

namespace {

const QString separatore = QStringLiteral("||");

// The Motivo is stored as the error's integer type, which is what callers compare against.
tk::Errore errore(Motivo m, QString testo) { return tk::Errore{std::move(testo), int(m)}; }

constexpr qsizetype massimoInBreve = 80;

// A reply in short, for a console line: large replies are not copied whole.
QString inBreve(const QString &risposta)
{
    // A 100-character reply becomes its first 80 characters followed by "…".
    return risposta.size() <= massimoInBreve ? risposta : risposta.left(massimoInBreve) + QStringLiteral("…");
}

QString inBreve(const QByteArray &risposta)
{
    // A character cut at the end shows as a replacement mark.
    return inBreve(canale::testo(QByteArrayView(risposta).first(std::min(risposta.size(), 4 * massimoInBreve))));
}


// The channel's re-login speaks as every command does.
[[maybe_unused]] const bool riaccessoDelCanale = [] {
    // This static initializer installs the hooks when the program loads. The builder returns
    // nullopt for an invalid field, so a password containing "||" is never sent on re-login; any
    // reply that leggiTesto accepts counts as success.
    Connessione::riaccesso() = Connessione::Riaccesso{
        [](const QString &nome, const QStringList &campi) -> std::optional<QString> {
            Comando c(nome);
            for (const QString &campo : campi)
                c << campo;
            return c.valido() ? std::optional<QString>(c.testo()) : std::nullopt;
        },
        [](const QString &risposta) { return bool(leggiTesto(risposta)); },
    };
    return true;
}();

} // namespace

Comando::Comando(QString nome) : m_nome(std::move(nome))
{
    // An empty name, or one containing any '|', makes the command invalid for good.
    m_valido = !m_nome.isEmpty() && !m_nome.contains(u'|');
    // A creating command gets its mark here, once; copies of the object carry the same mark.
    if (unaVolta::creante(m_nome))
        m_marca = unaVolta::nuovaMarca();
}

Comando &Comando::operator<<(const QString &campo)
{
    // "a||b", "|a" and "a|" are refused, while "a|b" is accepted. The field is still appended;
    // validity is checked only when sending.
    if (campo.contains(separatore) || campo.startsWith(u'|') || campo.endsWith(u'|'))
        m_valido = false;
    m_campi.append(campo);
    return *this;
}

// A number can't hold '|', so it never affects validity.
Comando &Comando::operator<<(qint64 numero)
{
    m_campi.append(QString::number(numero));
    return *this;
}

QString campoJson(const Json &valore)
{
    QString testo = json::codifica(valore);
    testo.replace(QLatin1Char('|'), QLatin1String("\\u007c"));
    return testo;
}

QString testoInviabile(const QString &testo)
{
    QString t = testo;
    t.replace(separatore, QLatin1String(" "));
    // "|ciao||mondo|" becomes "|ciao mondo|", then "ciao mondo|", then "ciao mondo". "|||" ends as
    // "".
    for (;;) {
        t = t.trimmed();
        if (t.startsWith(QLatin1Char('|')))
            t[0] = QLatin1Char(' ');
        else if (t.endsWith(QLatin1Char('|')))
            t[t.size() - 1] = QLatin1Char(' ');
        else
            return t;
    }
}

QString rigaInviabile(const QString &testo)
{
    QString t = testo;
    // \r\n is replaced first, so one Windows line end gives one space, not two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return testoInviabile(t);
}

Comando &Comando::json(const Json &valore)
{
    m_campi.append(campoJson(valore));
    return *this;
}

qsizetype Comando::lunghezza() const
{
    // Counts the length without building the text. Name "get_x" with fields "1" and "22" gives 5 +
    // 3 + 4 = 12, the length of "get_x||1||22". sizeof - 1 drops the array's terminating NUL.
    qsizetype n = m_nome.size();
    if (!m_marca.isEmpty())
        n += qsizetype(sizeof(unaVolta::nomeComando) - 1) + m_marca.size() + 2 * separatore.size();
    for (const QString &campo : m_campi)
        n += separatore.size() + campo.size();
    return n;
}

QString Comando::testo() const
{
    // With no fields, the text is the name alone, with no trailing separator.
    const QString proprio = m_campi.isEmpty() ? m_nome : m_nome + separatore + m_campi.join(separatore);
    return m_marca.isEmpty() ? proprio : unaVolta::avvolgi(m_marca, proprio);
}

tk::Esito<QString> leggiTesto(const tk::Esito<QString> &risposta)
{
    // An error without a type is taken as a channel failure, while a typed one is passed on
    // unchanged.
    if (!risposta)
        return risposta.tipoErrore() ? risposta : errore(Motivo::Canale, risposta.errore());
    // Only the exact lowercase "no" is a refusal.
    if (*risposta == QLatin1String("no"))
        return errore(Motivo::Rifiuto, QStringLiteral("richiesta rifiutata dal server"));
    if (risposta->isEmpty())
        return errore(Motivo::Vuota, QStringLiteral("risposta vuota dal server"));
    return risposta;
}

tk::Esito<QString> leggiOk(const tk::Esito<QString> &risposta, const QString &atteso)
{
    const tk::Esito<QString> t = leggiTesto(risposta);
    // A reply that differs from atteso is reported as a refusal quoting its first 80 characters.
    if (t && *t != atteso)
        return errore(Motivo::Rifiuto, QStringLiteral("risposta inattesa: ") + inBreve(*t));
    return t;
}

bool nessunRisultato(const QString &risposta)
{
    // For plain text this is true for "no", for "" and for "[]".
    return !leggiTesto(risposta) || risposta == QLatin1String("[]");
}

bool nessunRisultatoUtf8(QByteArrayView utf8)
{
    return utf8.isEmpty() || utf8 == "no" || utf8 == "[]";
}

tk::Esito<qint64> leggiId(const tk::Esito<QString> &risposta)
{
    const tk::Esito<QString> t = leggiTesto(risposta);
    if (!t)
        return tk::Errore{t.errore(), t.tipoErrore()};
    const QString &s = *t;
    // "123" gives 123, while "0123", a lone "0" and anything over 18 characters are refused. At 18
    // digits the value stays below qint64's 19-digit limit, so toLongLong can't overflow; an empty
    // reply never gets here, as leggiTesto already returned Vuota.
    bool cifre = s.size() <= 18 && !s.startsWith(u'0');
    for (QChar c : s)
        cifre = cifre && c >= u'0' && c <= u'9';
    if (!cifre)
        return errore(Motivo::Illeggibile, QStringLiteral("risposta non è un identificativo: ") + inBreve(s));
    return s.toLongLong();
}

namespace {

// JSON straight from the reply's UTF-8 bytes.
tk::Esito<Json> leggiJson(const tk::Esito<QByteArray> &risposta, json::Atteso atteso)
{
    if (!risposta)
        return risposta.tipoErrore() ? tk::Errore{risposta.errore(), risposta.tipoErrore()}
                                     : errore(Motivo::Canale, risposta.errore());
    if (*risposta == "no")
        return errore(Motivo::Rifiuto, QStringLiteral("richiesta rifiutata dal server"));
    if (risposta->isEmpty())
        return errore(Motivo::Vuota, QStringLiteral("risposta vuota dal server"));
    tk::Esito<Json> j = json::leggi(*risposta, atteso);
    if (!j)
        return errore(Motivo::Illeggibile,
                      QStringLiteral("risposta illeggibile (%1): %2").arg(j.errore(), inBreve(*risposta)));
    // An empty list gets its own ElencoVuoto reason, distinct from an empty reply.
    if (atteso == json::Atteso::Lista && j->empty())
        return errore(Motivo::ElencoVuoto, QStringLiteral("nessun elemento nella risposta"));
    return j;
}

tk::Esito<Json> leggiJson(const tk::Esito<QString> &risposta, json::Atteso atteso)
{
    if (!risposta)
        return leggiJson(tk::Esito<QByteArray>(tk::Errore{risposta.errore(), risposta.tipoErrore()}), atteso);
    // The text is converted to UTF-8 once so both overloads share a single check path.
    return leggiJson(tk::Esito<QByteArray>(risposta->toUtf8()), atteso);
}

} // namespace

tk::Esito<Json> leggiElenco(const tk::Esito<QString> &risposta) { return leggiJson(risposta, json::Atteso::Lista); }

tk::Esito<Json> leggiOggetto(const tk::Esito<QString> &risposta) { return leggiJson(risposta, json::Atteso::Oggetto); }

namespace {

tk::Errore nonInviabile(const Comando &comando)
{
    return errore(Motivo::CampoNonValido,
                  QStringLiteral("%1 non inviato: un campo contiene il separatore \"|\"").arg(comando.nome()));
}

// The reply of a sendable command, or why it was not sent: its text (`invia`) or its
// UTF-8 bytes (`inviaUtf8`).
template<typename R>
QCoro::Task<tk::Esito<R>> invia(Canale canale, const Comando &comando, Attesa attesa)
{
    // An invalid command, or a missing channel, returns an error before anything is sent.
    if (!comando.valido())
        co_return nonInviabile(comando);
    if (!canale)
        co_return errore(Motivo::Canale, QStringLiteral("nessuna connessione"));
    if constexpr (std::is_same_v<R, QByteArray>) {
        QCoro::Task<tk::Esito<QByteArray>> invio = canale->inviaUtf8(comando.testo(), attesa);
        co_return co_await invio;
    } else {
        QCoro::Task<tk::Esito<QString>> invio = canale->invia(comando.testo(), attesa);
        co_return co_await invio;
    }
}

template<typename T, typename R>
QCoro::Task<tk::Esito<T>> chiediELeggi(Canale canale, Comando comando, Attesa attesa,
                                       tk::Esito<T> (*leggi)(const tk::Esito<R> &))
{
    // comando is a by-value parameter of this coroutine, so it stays alive across the await,
    // although invia takes it by reference.
    QCoro::Task<tk::Esito<R>> invio = invia<R>(std::move(canale), comando, attesa);
    co_return leggi(co_await invio);
}

tk::Esito<Json> leggiElencoUtf8(const tk::Esito<QByteArray> &r) { return leggiJson(r, json::Atteso::Lista); }
tk::Esito<Json> leggiOggettoUtf8(const tk::Esito<QByteArray> &r) { return leggiJson(r, json::Atteso::Oggetto); }

} // namespace

bool eComando(const QString &testo, QStringView nome)
{
    QStringView t(testo);
    // Under a mark: "una_volta||" + mark + "||" + the command.
    if (const QLatin1String marcato(unaVolta::nomeComando); t.startsWith(marcato) && t.mid(marcato.size()).startsWith(separatore)) {
        // "una_volta||M||get_x||1" becomes "get_x||1". If no second separator follows the mark,
        // the text is left as it is.
        const qsizetype fine = t.indexOf(separatore, marcato.size() + separatore.size());
        if (fine >= 0)
            t = t.mid(fine + separatore.size());
    }
    // "get_x" matches "get_x" and "get_x||1", but not "get_xy".
    return t.startsWith(nome) && (t.size() == nome.size() || t.mid(nome.size()).startsWith(separatore));
}

QCoro::Task<tk::Esito<QString>> chiedi(Canale canale, Comando comando, Attesa attesa)
{
    return chiediELeggi(std::move(canale), std::move(comando), attesa, &leggiTesto);
}

QCoro::Task<tk::Esito<qint64>> chiediId(Canale canale, Comando comando, Attesa attesa)
{
    return chiediELeggi(std::move(canale), std::move(comando), attesa, &leggiId);
}

QCoro::Task<tk::Esito<Json>> chiediElenco(Canale canale, Comando comando, Attesa attesa)
{
    return chiediELeggi(std::move(canale), std::move(comando), attesa, &leggiElencoUtf8);
}

QCoro::Task<tk::Esito<Json>> chiediOggetto(Canale canale, Comando comando, Attesa attesa)
{
    return chiediELeggi(std::move(canale), std::move(comando), attesa, &leggiOggettoUtf8);
}

QCoro::Task<tk::Esito<QByteArray>> chiediUtf8(Canale canale, Comando comando, Attesa attesa)
{
    // This repeats the leggiTesto checks on the raw bytes without decoding them.
    QCoro::Task<tk::Esito<QByteArray>> invio = invia<QByteArray>(std::move(canale), comando, attesa);
    tk::Esito<QByteArray> r = co_await invio;
    if (!r)
        co_return r.tipoErrore() ? tk::Errore{r.errore(), r.tipoErrore()} : errore(Motivo::Canale, r.errore());
    if (*r == "no")
        co_return errore(Motivo::Rifiuto, QStringLiteral("richiesta rifiutata dal server"));
    if (r->isEmpty())
        co_return errore(Motivo::Vuota, QStringLiteral("risposta vuota dal server"));
    co_return r;
}

QCoro::Task<tk::Esito<QString>> chiediAlTurno(Canale canale, std::function<tk::Esito<Comando>()> comando, Attesa attesa)
{
    if (!canale)
        co_return errore(Motivo::Canale, QStringLiteral("nessuna connessione"));
    // comando is called inside the lambda that the channel runs, not here. A failing result, or an
    // invalid command, becomes that lambda's error.
    QCoro::Task<tk::Esito<QByteArray>> invio = canale->inviaAlTurno(
        [comando = std::move(comando)]() -> tk::Esito<QString> {
            const tk::Esito<Comando> c = comando();
            if (!c)
                return tk::Errore{c.errore(), c.tipoErrore()};
            if (!c->valido())
                return nonInviabile(*c);
            return c->testo();
        },
        attesa);
    const tk::Esito<QByteArray> risposta = co_await invio;
    if (!risposta)
        co_return leggiTesto(tk::Errore{risposta.errore(), risposta.tipoErrore()});
    // The bytes are decoded to text before the usual leggiTesto checks.
    QCoro::Task<QString> testo = canale::testoInBackground(*risposta);
    co_return leggiTesto(co_await testo);
}

// On the session's channel as it is when the call begins (kept alive across the wait).
QCoro::Task<tk::Esito<QString>> chiedi(Comando comando, Attesa attesa)
{
    return chiedi(DatiGlobali::connessione, std::move(comando), attesa);
}

QCoro::Task<tk::Esito<QString>> chiediOk(Comando comando, QString atteso, Attesa attesa)
{
    // The comparison with atteso happens after the reply has passed leggiTesto's checks.
    QCoro::Task<tk::Esito<QString>> invio = chiedi(DatiGlobali::connessione, std::move(comando), attesa);
    co_return leggiOk(co_await invio, atteso);
}

QCoro::Task<tk::Esito<qint64>> chiediId(Comando comando, Attesa attesa)
{
    return chiediId(DatiGlobali::connessione, std::move(comando), attesa);
}

QCoro::Task<tk::Esito<Json>> chiediElenco(Comando comando, Attesa attesa)
{
    return chiediElenco(DatiGlobali::connessione, std::move(comando), attesa);
}

QCoro::Task<tk::Esito<Json>> chiediOggetto(Comando comando, Attesa attesa)
{
    return chiediOggetto(DatiGlobali::connessione, std::move(comando), attesa);
}

QCoro::Task<tk::Esito<QByteArray>> chiediUtf8(Comando comando, Attesa attesa)
{
    return chiediUtf8(DatiGlobali::connessione, std::move(comando), attesa);
}
