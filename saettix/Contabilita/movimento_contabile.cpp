/*
 * Turns the server's movement list into MovimentoContabile values and sums the year's balances.
 * movimentoDa derives every field from a finished map. decodificaMovimenti instead drives a
 * LettoreMovimenti through Json::sax_parse, which builds each row's map and fills the same fields
 * from the parse events as they arrive. A row whose map the events cannot describe (a nested value
 * or a repeated key) is rebuilt with movimentoDa. Both paths share dataDiMovimento, so the date
 * rule is the same however a row was read, and calcolaSaldi then works on the decoded list alone.
 */
#include "Contabilita/movimento_contabile.h"

#include "comando.h"

#include <string_view>
#include <unordered_map>

QDate dataDiMovimento(const Json &v)
{
    // Any value that is not a text, or a text that does not parse as an ISO day, lands on this
    // fixed day, so the result is always a valid date.
    static const QDate epoca(1970, 1, 1);
    if (!v.is_string())
        return epoca;
    QString t = json::qstr(v.get<std::string>());
    // Only the part before the first blank is parsed: "YYYY-MM-DD hh:mm:ss" gives "YYYY-MM-DD"; a
    // text without a blank is parsed whole.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        t.truncate(blank);
    const QDate d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? d : epoca;
}

QString MovimentoContabile::dataMostrata() const
{
    const qsizetype blank = testoData.indexOf(QLatin1Char(' '));
    return blank < 0 ? testoData : testoData.left(blank);
}

MovimentoContabile movimentoDa(Json mappa)
{
    MovimentoContabile r;
    *r.dati = std::move(mappa);
    const Json &m = *r.dati;
    const auto dm = m.find("data_movimento");
    r.data = dataDiMovimento(dm == m.end() ? Json() : *dm);
    // A text is kept as is; any other present, non-null value keeps its JSON dump (the number 5
    // becomes "5"); absent or null gives "null", the same value LettoreMovimenti starts every row
    // with.
    r.testoData = dm != m.end() && dm->is_string() ? json::qstr(dm->get<std::string>())
                  : dm != m.end() && !dm->is_null() ? json::qstr(dm->dump()) : QStringLiteral("null");
    const auto id = m.find("id_movimento");
    // Only an integer counts; a float or a text id leaves 0.
    r.id = id != m.end() && id->is_number_integer() ? id->get<qint64>() : 0;
    r.importo = Importo::daJson(m, "importo");
    r.tipo = json::testo(m, "tipo_movimento");
    r.metodo = json::testo(m, "metodo_pagamento");
    r.entrata = r.tipo == QLatin1String("Entrata");
    r.contanti = r.metodo == QLatin1String("Contanti");
    const auto cat = m.find("nome_categoria");
    // Only a text category counts; null, a number or no key leaves haCategoria false, which the
    // report turns into "Varie".
    r.haCategoria = cat != m.end() && cat->is_string();
    r.categoria = r.haCategoria ? json::qstr(cat->get<std::string>()) : QString();
    r.descrizione = json::testo(m, "descrizione");
    const auto t = m.find("tessera_arciere");
    // Any non-null value links an archer, a number too, converted by json::qstr; null or no key
    // leaves the text empty.
    if (t != m.end() && !t->is_null())
        r.tessera = json::qstr(*t);
    return r;
}

namespace {

// The fields of a movement the list reads, by their key.
enum class Campo { Altro, Id, Data, Importo, Tipo, Metodo, Categoria, Descrizione, Tessera };

Campo campoDi(const std::string &k)
{
    // Linear search over eight keys; any other key gives Campo::Altro, so its value only lands in
    // the map.
    static const std::pair<std::string_view, Campo> campi[] = {
        {"id_movimento", Campo::Id},          {"data_movimento", Campo::Data},
        {"importo", Campo::Importo},          {"tipo_movimento", Campo::Tipo},
        {"metodo_pagamento", Campo::Metodo},  {"nome_categoria", Campo::Categoria},
        {"descrizione", Campo::Descrizione},  {"tessera_arciere", Campo::Tessera},
    };
    for (const auto &[nome, campo] : campi)
        if (k == nome)
            return campo;
    return Campo::Altro;
}

// Texts that repeat across a ledger (types, methods, categories, days, cards) are
// converted once and shared; at most `kMassimo` of them, so unique texts cost no more
// than a plain conversion.
class Testi
{
public:
    const QString &di(const std::string &utf8)
    {
        const auto it = m_testi.find(utf8);
        if (it != m_testi.end())
            return it->second;
        // Once the cache is full, new texts are converted into m_appoggio, whose reference lasts
        // only until the next call; every caller here copies the result at once.
        if (m_testi.size() >= kMassimo) {
            m_appoggio = json::qstr(utf8);
            return m_appoggio;
        }
        return m_testi.emplace(utf8, json::qstr(utf8)).first->second;
    }

private:
    static constexpr std::size_t kMassimo = 8192;
    std::unordered_map<std::string, QString> m_testi;
    QString m_appoggio;
};

// Reads the reply in one pass: builds each movement's map as the DOM parser would and
// takes the list's fields from the same events. A field whose value is a list or an
// object is read from the finished map instead (`movimentoDa`).
class LettoreMovimenti
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    std::vector<MovimentoContabile> movimenti;
    QString errore;          // parse or nesting failure: ends the reading
    QString erroreForma;     // first item of the wrong shape: the reading goes on to find syntax errors

    // Null leaves every field as absent.
    bool null() { return valore(Json(), [](MovimentoContabile &) {}); }
    bool boolean(bool b) { return scalare(Json(b)); }
    bool number_integer(number_integer_t v) { return scalare(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return scalare(Json(v)); }
    bool number_float(number_float_t v, const string_t &) { return scalare(Json(v)); }
    bool binary(binary_t &)
    {
        errore = QStringLiteral("JSON non valido");
        return false;
    }

    bool string(string_t &v)
    {
        // A row's fields are taken only from values directly inside it (depth 2), with m_campo
        // naming the key just read; the value itself always goes into the map too.
        return valore(Json(v), [&](MovimentoContabile &m) {
            switch (m_campo) {
            case Campo::Data: {
                // Each distinct date text keeps its display form and parsed day, up to 8192 of
                // them; past that, every new text is converted on its own.
                const auto it = m_giorni.find(v);
                if (it != m_giorni.end()) {
                    m.testoData = it->second.first;
                    m.data = it->second.second;
                } else {
                    m.testoData = json::qstr(v);
                    m.data = dataDiMovimento(Json(v));
                    if (m_giorni.size() < 8192)
                        m_giorni.emplace(v, std::pair(m.testoData, m.data));
                }
                break;
            }
            case Campo::Tipo: m.tipo = m_testi.di(v); break;
            case Campo::Metodo: m.metodo = m_testi.di(v); break;
            case Campo::Categoria:
                m.categoria = m_testi.di(v);
                m.haCategoria = true;
                break;
            case Campo::Descrizione: m.descrizione = json::qstr(v); break;
            case Campo::Tessera: m.tessera = m_testi.di(v); break;
            default: break;
            }
        });
    }

    bool start_object(std::size_t) { return apri(Json::value_t::object); }
    bool start_array(std::size_t) { return apri(Json::value_t::array); }

    bool key(string_t &k)
    {
        // m_campo changes only for a row's own keys; keys of nested objects leave it alone, and
        // such a row is read from the map anyway.
        if (m_profondita == 2 && m_costruisci)
            m_campo = campoDi(k);
        if (!m_costruisci)
            return true;
        auto &oggetto = m_pila.back()->get_ref<Json::object_t &>();
        // The size before the insert tells a new key from a repeated one. Example: nome_categoria
        // first as text, then as null, leaves haCategoria true from the events while the map holds
        // null, so the row must be rebuilt from the map.
        const std::size_t prima = oggetto.size();
        m_posto = &oggetto[k];
        // A key given twice keeps its first place and its last value: read from the map.
        if (oggetto.size() == prima)
            m_irregolare = true;
        return true;
    }

    bool end_object() { return chiudi(); }
    bool end_array() { return chiudi(); }

    template<class Eccezione>
    bool parse_error(std::size_t, const std::string &, const Eccezione &e)
    {
        errore = QStringLiteral("JSON non valido: ") + QString::fromUtf8(e.what());
        return false;
    }

private:
    // Where the next value of the open container goes.
    Json *posto()
    {
        Json *cima = m_pila.back();
        // In an array each value gets a new last element; in an object it goes where the last key
        // pointed.
        return cima->is_array() ? &cima->get_ref<Json::array_t &>().emplace_back() : m_posto;
    }

    template<typename F>
    bool valore(Json &&v, F &&campo)
    {
        // Depth counts open containers: 0 means a bare value as the whole reply, 1 a bare value as
        // a list item; both are shape errors, not syntax errors, so the parse goes on.
        if (m_profondita == 0)
            return forma(QStringLiteral("il JSON non è una lista"));
        if (m_profondita == 1)
            return forma(QStringLiteral("un movimento non è un oggetto"));
        // After a shape error, values are only checked for syntax and nothing is stored.
        if (!m_costruisci)
            return true;
        if (m_profondita == 2)
            campo(m_corrente);
        *posto() = std::move(v);
        return true;
    }

    // A number or a boolean: the amount, the id, and the text forms of card and date.
    bool scalare(Json &&v)
    {
        // The same value goes into the map and into the field: the number 12 under id_movimento
        // gives id 12, while under data_movimento it gives the text "12" and the fallback day.
        return valore(Json(v), [&](MovimentoContabile &m) {
            if (m_campo == Campo::Importo)
                m.importo = Importo::daJson(v);
            else if (m_campo == Campo::Id)
                m.id = v.is_number_integer() ? v.get<qint64>() : 0;
            else if (m_campo == Campo::Tessera)
                m.tessera = json::qstr(v);
            else if (m_campo == Campo::Data) {
                m.testoData = json::qstr(v.dump());
                m.data = dataDiMovimento(v);
            }
        });
    }

    bool apri(Json::value_t tipo)
    {
        // Past json::profonditaMassima open containers the reading stops with errore; this check
        // comes before the shape checks, so it still holds after a shape error.
        if (++m_profondita > json::profonditaMassima) {
            errore = QStringLiteral("JSON annidato oltre %1 livelli").arg(json::profonditaMassima);
            return false;
        }
        if (m_profondita == 1) {
            if (tipo != Json::value_t::array)
                return forma(QStringLiteral("il JSON non è una lista"));
            return true;
        }
        if (m_profondita == 2) {
            if (tipo != Json::value_t::object)
                return forma(QStringLiteral("un movimento non è un oggetto"));
            if (!m_costruisci)
                return true;
            // Each row starts fresh, with the date fields already holding the absent-value
            // results, so a row without data_movimento matches what movimentoDa gives.
            m_corrente = MovimentoContabile();
            m_corrente.testoData = QStringLiteral("null");
            m_corrente.data = dataDiMovimento(Json());
            m_irregolare = false;
            // Rows of one reply share their keys: room for as many as the last row had.
            m_corrente.dati->get_ref<Json::object_t &>().reserve(m_chiaviUltimaRiga);
            // The stack restarts at the row's own map; its top is always the container that the
            // next key or value belongs to.
            m_pila.assign(1, m_corrente.dati.get());
            return true;
        }
        if (!m_costruisci)
            return true;
        // Any list or object inside a field makes the row irregular: the events set no field from
        // it, so movimentoDa reads the finished map instead.
        if (m_profondita == 3)
            m_irregolare = true;
        Json *nuovo = posto();
        *nuovo = Json(tipo);
        m_pila.push_back(nuovo);
        return true;
    }

    bool chiudi()
    {
        // The depth drops in every case; livello is the depth of the container being closed, 1 for
        // the outer list.
        const int livello = m_profondita--;
        if (!m_costruisci || livello < 2)
            return true;
        if (livello > 2) {
            m_pila.pop_back();
            return true;
        }
        const Json &m = *m_corrente.dati;
        const auto id = m.find("id_movimento");
        // A row without an integer id is a shape error: no further rows are built, and the whole
        // decode fails.
        if (id == m.end() || !id->is_number_integer())
            return forma(QStringLiteral("id_movimento non intero"));
        m_chiaviUltimaRiga = m.size();
        if (m_irregolare)
            movimenti.push_back(movimentoDa(std::move(*m_corrente.dati)));
        else {
            // On the regular path, entrata and contanti are derived here from the final tipo and
            // metodo, as movimentoDa does.
            m_corrente.entrata = m_corrente.tipo == QLatin1String("Entrata");
            m_corrente.contanti = m_corrente.metodo == QLatin1String("Contanti");
            movimenti.push_back(std::move(m_corrente));
        }
        return true;
    }

    // An item of the wrong shape: remembered, the map building stops.
    bool forma(const QString &motivo)
    {
        // Only the first shape error is reported; returning true lets sax_parse finish, so a later
        // syntax error, which wins in decodificaMovimenti, is still found.
        if (erroreForma.isEmpty())
            erroreForma = motivo;
        m_costruisci = false;
        return true;
    }

    int m_profondita = 0;
    bool m_costruisci = true;
    bool m_irregolare = false;
    std::size_t m_chiaviUltimaRiga = 0;
    Campo m_campo = Campo::Altro;
    MovimentoContabile m_corrente;
    std::vector<Json *> m_pila;
    Json *m_posto = nullptr;
    Testi m_testi;
    std::unordered_map<std::string, std::pair<QString, QDate>> m_giorni;
};

} // namespace

tk::Esito<std::vector<MovimentoContabile>> decodificaMovimenti(QByteArrayView utf8)
{
    // A reply that nessunRisultatoUtf8 accepts gives an empty list without parsing.
    if (nessunRisultatoUtf8(utf8))
        return std::vector<MovimentoContabile>{};
    LettoreMovimenti lettore;
    // The boolean result is not needed: both kinds of failure are recorded on the reader.
    Json::sax_parse(utf8.data(), utf8.data() + utf8.size(), &lettore);
    // A syntax or depth error outranks a shape error; either way the movements read so far are
    // dropped.
    if (!lettore.errore.isEmpty())
        return tk::Errore{lettore.errore};
    if (!lettore.erroreForma.isEmpty())
        return tk::Errore{lettore.erroreForma};
    return std::move(lettore.movimenti);
}

Saldi calcolaSaldi(const Json &anno, const std::vector<MovimentoContabile> &movimenti)
{
    Saldi s{Importo::daJson(anno, "saldo_iniziale_cassa"), Importo::daJson(anno, "saldo_iniziale_telematico")};
    // Example: opening cash of 100.00, an "Entrata" in "Contanti" of 20.00 and an "Uscita" in
    // "Contanti" of 5.00 give cassa 115.00; any other method would move banca instead.
    for (const MovimentoContabile &m : movimenti)
        (m.contanti ? s.cassa : s.banca) += m.conSegno();
    return s;
}
