#pragma once
// A command to the club server as a value, and the calls that give the reply the caller
// expects. The text on the wire is made here only: "nome||campo||campo", where a text
// field may neither hold "||" nor begin or end with "|" (the server would read other
// fields). Such a command is never sent: its call fails with `Motivo::CampoNonValido`.
// A page that wants the old lenient form cleans its text first (`testoInviabile`,
// `rigaInviabile`).
//
//     Comando c(QStringLiteral("get_prestiti_arciere"));
//     c << tessera;
//     QCoro::Task<tk::Esito<Json>> chiamata = chiediElenco(c);
//     const tk::Esito<Json> r = co_await chiamata;
//     TK_ESCI_SE_CHIUSA(g);
//     if (!r && !nessunRisultato(r))
//         return mostraErrore(r.errore());   // the channel failed or the text is not a list
//     const Json elenco = r ? *r : Json::array();
//
// The server's answers of refusal or of nothing ("no", "", "[]") and a reply that is not
// what the caller asked for are failures of their own kind (`motivo`), so that a page
// tells a refusal from an empty list and never takes one for the other by accident.
#include "json.h"
#include "toolkit/esito.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class Connessione;

class Comando
{
public:
    explicit Comando(QString nome);

    // A text field, as it stands.
    Comando &operator<<(const QString &campo);
    Comando &operator<<(qint64 numero);
    Comando &operator<<(int numero) { return *this << qint64(numero); }
    // A JSON field: compact, with every "|" escaped inside its strings, so it is always
    // sendable.
    Comando &json(const Json &valore);

    const QString &nome() const { return m_nome; }
    // Whether every field keeps to the separator rule.
    bool valido() const { return m_valido; }
    // A creating command (`unaVolta::creante`) carries a mark made with it: every copy of
    // this value, sent however often, is carried out once by the server. Empty otherwise.
    const QString &marca() const { return m_marca; }
    // The text on the wire: the command's own text, under its mark when it has one.
    QString testo() const;
    // Its length in characters, without joining it.
    qsizetype lunghezza() const;

private:
    QString m_nome;
    QString m_marca;
    QStringList m_campi;
    bool m_valido = true;
};

// A JSON value as a command field: compact, every "|" escaped (inside strings only, where
// the escape means the same).
QString campoJson(const Json &valore);

// A typed text as a text field that keeps the separator rule: every "||" becomes one
// blank, a "|" left at either end too, then the text is trimmed.
QString testoInviabile(const QString &testo);
// The same on one line: each line break ("\r\n", "\n", "\r") becomes one blank first.
QString rigaInviabile(const QString &testo);

// The kinds of a failed call (`tk::Esito::tipoErrore`).
enum class Motivo {
    Canale = 1,       // no channel, time-out, connection lost
    CampoNonValido,   // not sent: a field broke the separator rule
    Rifiuto,          // "no"
    Vuota,            // ""
    ElencoVuoto,      // "[]" where a list was asked for
    Illeggibile,      // not the kind of reply asked for (JSON, list, object, id)
};

template<typename T>
Motivo motivo(const tk::Esito<T> &r)
{
    return Motivo(r.tipoErrore());
}

// The server's answers of refusal or of nothing: "no", "", "[]".
template<typename T>
bool nessunRisultato(const tk::Esito<T> &r)
{
    const Motivo m = motivo(r);
    return !r && (m == Motivo::Rifiuto || m == Motivo::Vuota || m == Motivo::ElencoVuoto);
}

// The same on a reply that a decoder of its own reads, as text or as its UTF-8 bytes.
bool nessunRisultato(const QString &risposta);
bool nessunRisultatoUtf8(QByteArrayView utf8);

// "No": the server has nothing of that kind to give (no photo, no token, no id yet, the
// end of a download); an answer, not a refusal.
inline bool nienteDaDare(const QString &risposta) { return risposta == QLatin1String("No"); }
inline bool nienteDaDare(const tk::Esito<QString> &r) { return r && nienteDaDare(*r); }

// A list asked for, where a refusal or nothing counts as no rows (for pages that show them
// alike); a channel failure or a reply that is not a list stays a failure.
inline tk::Esito<Json> elencoOppureVuoto(tk::Esito<Json> r)
{
    if (nessunRisultato(r))
        return Json::array();
    return r;
}

using Attesa = std::chrono::milliseconds;
inline constexpr Attesa attesaPredefinita = std::chrono::seconds(8);

// Any text but "no" and "".
QCoro::Task<tk::Esito<QString>> chiedi(Comando comando, Attesa attesa = attesaPredefinita);
// The success reply of a write, `atteso` ("ok", or "Ok" for the commands that say so); any
// other text is a refusal (`Motivo::Rifiuto`, the text in the error).
QCoro::Task<tk::Esito<QString>> chiediOk(Comando comando, QString atteso = QStringLiteral("ok"),
                                         Attesa attesa = attesaPredefinita);
// The id of a stored row: 1 to 18 decimal digits.
QCoro::Task<tk::Esito<qint64>> chiediId(Comando comando, Attesa attesa = attesaPredefinita);
// A JSON list with at least one element.
QCoro::Task<tk::Esito<Json>> chiediElenco(Comando comando, Attesa attesa = attesaPredefinita);
// A JSON object.
QCoro::Task<tk::Esito<Json>> chiediOggetto(Comando comando, Attesa attesa = attesaPredefinita);
// The reply's UTF-8 bytes as they came, for a reader of its own that parses them with no
// text in between; "no" and "" fail as `Motivo::Rifiuto` and `Motivo::Vuota`.
QCoro::Task<tk::Esito<QByteArray>> chiediUtf8(Comando comando, Attesa attesa = attesaPredefinita);

// The same calls on a given channel object: the login and the session's own road talk
// to a channel that is not yet, or no longer, the session's (`DatiGlobali::connessione`).
// A null channel fails as `Motivo::Canale`.
using Canale = std::shared_ptr<Connessione>;
QCoro::Task<tk::Esito<QString>> chiedi(Canale canale, Comando comando, Attesa attesa = attesaPredefinita);
QCoro::Task<tk::Esito<qint64>> chiediId(Canale canale, Comando comando, Attesa attesa = attesaPredefinita);
QCoro::Task<tk::Esito<Json>> chiediElenco(Canale canale, Comando comando, Attesa attesa = attesaPredefinita);
QCoro::Task<tk::Esito<Json>> chiediOggetto(Canale canale, Comando comando, Attesa attesa = attesaPredefinita);
QCoro::Task<tk::Esito<QByteArray>> chiediUtf8(Canale canale, Comando comando, Attesa attesa = attesaPredefinita);

// `chiedi` of a command made at its turn on the channel, right before it goes (a store
// made from the record as it is then, after the requests queued before it). A failure
// that `comando` gives is returned as it is, and nothing is sent.
QCoro::Task<tk::Esito<QString>> chiediAlTurno(Canale canale, std::function<tk::Esito<Comando>()> comando,
                                              Attesa attesa = attesaPredefinita);

// Whether a command text is one named `nome` (for a channel's hooks, which see texts; a
// marked text is read as the command under its mark).
bool eComando(const QString &testo, QStringView nome);

// The readers of those calls, on a reply already received (also for replies that arrive
// another way). `chiediElenco` and `chiediOggetto` read the reply's UTF-8 bytes as they
// came: a JSON reply is never made text first.
tk::Esito<QString> leggiTesto(const tk::Esito<QString> &risposta);
tk::Esito<QString> leggiOk(const tk::Esito<QString> &risposta, const QString &atteso);
tk::Esito<qint64> leggiId(const tk::Esito<QString> &risposta);
tk::Esito<Json> leggiElenco(const tk::Esito<QString> &risposta);
tk::Esito<Json> leggiOggetto(const tk::Esito<QString> &risposta);
