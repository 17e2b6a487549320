#pragma once
// The score-sheet link: one web-address text on the maker's web server whose path
// names the kind of sheet and whose query (table sheets) or fragment (started
// visual sheets) carries the archer, the day, the arrows and the total.
// Every screen that creates, reads or rewrites a sheet goes through this file.
//
// Reading is forgiving and never throws: a link that cannot be read gives an empty
// table or an unstarted visual sheet; JSON nested deeper than
// json::profonditaMassima is a failed decode. Writing keeps the text before the
// query (scheme, authority with user and port, path) as it stands and produces a
// link that reads back as written: values are percent-encoded where a raw "%",
// "&", "#", "+" or "=" would change the reading.
#include "visuale_config.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Decoded parameters of a query or fragment; a name given twice keeps its last value.
class ParametriLink
{
public:
    std::optional<QString> valore(const QString &nome) const;
    bool contiene(const QString &nome) const { return m_valori.contains(nome); }
    QString testo(const QString &nome) const { return m_valori.value(nome); }

private:
    friend ParametriLink leggiParametri(const QString &);
    QHash<QString, QString> m_valori;
};

// Splits a query or fragment at "&" and the first "=" of each piece; skips pieces
// with an empty name; decodes "+" as a blank and "%XX" as UTF-8 bytes.
ParametriLink leggiParametri(const QString &testo);

// A link sliced into its parts. A blank standing in the text reads as "%20";
// `query` and `frammento` keep their percent-encoded form.
struct IndirizzoLink
{
    QString schema;
    QString autorita;   // user, host and port as written
    QString host;       // the URL parser's host, without user and port
    QString percorso;   // from the "/" after the host, "" when none
    QString query;      // "" when there is no "?"
    std::optional<QString> frammento;

    // Fragment when the link has one, otherwise the query.
    ParametriLink parametri() const;
    ParametriLink parametriQuery() const { return leggiParametri(query); }
    // schema "://" autorita percorso: the link before its query, as written.
    QString base() const;
};

enum class TipoTabella { targa, hf, treD, pinocchio, coni, indoor };

struct FormatoTabella
{
    TipoTabella tipo = TipoTabella::indoor;
    int volee = 10;
    int freccePerVolee = 3;
    int celle() const { return volee * freccePerVolee; }
};

// A table sheet: cell of arrow a of end e at e * freccePerVolee + a; each cell
// "" (not shot), "X", "M" or a number text.
struct SchedaTabella
{
    FormatoTabella formato;
    QString nome;
    QString tessera;
    QString giorno;
    QStringList celle;

    // Highest value of a cell on any table face.
    static constexpr int valoreMassimo = 11;
    // Points of a cell: "X" 10, "M" 0, a whole number from 0 to `valoreMassimo`
    // written in digits its value; any other text (no face scores it) 0.
    static int valorePunti(const QString &cella);
    // At most celle.size() * valoreMassimo: it never wraps.
    int totale() const;
};

// A visual sheet. `volee` always holds at least one end and every end at least
// `bersagli` targets.
struct SchedaVisuale
{
    bool iniziata = false;   // false: the page opens on its settings view
    int frecce = 3;          // arrows per end, 1..12
    int bersagli = 1;        // targets per end, 1..12
    bool compound = false;
    QList<VoleeFrecce> volee;

    static VoleeFrecce _creaVoleeVota(int bersagli);
    int voleeSum(int indice, const VisualeConfig &config) const;
    int totale(const VisualeConfig &config) const;

    // Points and count of the arrows numbered `numero`, over every end.
    struct PuntiFreccia
    {
        int somma = 0;
        int conteggio = 0;
    };
    PuntiFreccia puntiFreccia(int numero, const VisualeConfig &config) const;
    // Points of target `bersaglio` (0-based) in end `indiceVolee`, or over every end when it is < 0.
    int totaleBersaglio(int bersaglio, const VisualeConfig &config, int indiceVolee = -1) const;
};

namespace LinkScore {

// Parses the link; nullopt when it has no scheme, or an authority that the URL
// parser rejects (no host, a port that is no number, "a:b:c").
std::optional<IndirizzoLink> analizza(const QString &link);

// A visual sheet: the text contains "ScoreVisuale" (exact case). Every other link
// is a table sheet.
bool isVisuale(const QString &link);

// Page path of a new sheet for a training's `tipo` ("score18.php" for unknown types).
QString paginaPerTipo(const QString &tipo);

// New sheet of a training on the maker's web server at `urlWeb` (its base address,
// no trailing "/"): ...?nome=<cognome nome>&tessera=<tessera>&giorno=<dd-MM-yyyy>,
// blanks as "%20".
QString nuovoLink(const QString &urlWeb, const QString &tipo, const QString &cognome, const QString &nome,
                  const QString &tessera, const QDate &giorno);
// New Lite sheet ("score18", "scoreT", ...) at `urlWeb`: a table sheet, day as dd/MM/yyyy.
QString nuovoLinkLite(const QString &urlWeb, const QString &tipoLite, const QString &nome,
                      const QString &tessera, const QDate &giorno);

// Value of `tot` (fragment, else query) as an integer; nullopt when the link does
// not parse, has no `tot` or its value is no integer.
std::optional<int> totale(const QString &link);

// Face of a visual sheet, by its lower-cased path.
const VisualeConfig &visualePerLink(const QString &link);
// Table kind and size of a table sheet, by its lower-cased path.
FormatoTabella formatoPerLink(const QString &link);

// Table sheet of a link. An unreadable `data` writes "Errore parsing data: " + the
// error on the console and leaves the cells empty.
SchedaTabella leggiTabella(const QString &link);
// Table form: `linkAperto` up to its query as it stands (user and port kept),
// then the query rebuilt whole; the fragment and other parameters are dropped.
QString scriviTabella(const QString &linkAperto, const SchedaTabella &scheda);

// Visual sheet of a link: a missing, unreadable or empty `d` gives one end of
// `bersagli` empty targets; a short end is padded with empty targets.
SchedaVisuale leggiVisuale(const QString &link);
// Visual form: `linkAperto` up to its fragment as it stands (user, port and
// query kept; "?" written even for an empty query), then the fragment with `tot`
// worked out on the link's face and the sheet's compound flag.
QString scriviVisuale(const QString &linkAperto, const SchedaVisuale &scheda);

// The pieces, for readers with rules of their own (statistics).
// Strict standard base64 with padding: any other character, a wrong length or
// non-zero spare bits give nullopt.
std::optional<QByteArray> base64Rigoroso(const QString &testo);
// base64 -> UTF-8 -> JSON list of cells, as texts ("" for null and empty items).
std::optional<QStringList> decodificaCelle(const QString &valore, QString *errore = nullptr);
// base64 -> UTF-8 -> JSON ends of targets of [numero, x*1000, y*1000] arrows.
std::optional<QList<VoleeFrecce>> decodificaVolee(const QString &valore, QString *errore = nullptr);
QString codificaCelle(const QStringList &celle);
QString codificaVolee(const QList<VoleeFrecce> &volee);

// encodeURIComponent: everything but letters, digits and -_.!~*'() as %XX (UTF-8).
QString codificaComponente(const QString &testo);
// A parameter value: "%", "&", "#", "+" and "=" as %XX; blanks as "%20" or, with
// `spaziInChiaro`, kept; everything else as it is.
QString codificaValore(const QString &testo, bool spaziInChiaro);
// Query-component decoding: "+" as a blank, "%XX" as bytes read as UTF-8.
QString decodificaComponente(const QString &testo);

} // namespace LinkScore
