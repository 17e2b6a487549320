#include "Contabilita/movimento_contabile.h"

QDate dataDiMovimento(const Json &v)
{
    static const QDate epoca(1970, 1, 1);
    if (!v.is_string())
        return epoca;
    QString t = json::qstr(v.get<std::string>());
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
    r.testoData = dm != m.end() && dm->is_string() ? json::qstr(dm->get<std::string>())
                  : dm != m.end() && !dm->is_null() ? json::qstr(dm->dump()) : QStringLiteral("null");
    const auto id = m.find("id_movimento");
    r.id = id != m.end() && id->is_number_integer() ? id->get<qint64>() : 0;
    r.importo = Importo::daJson(m, "importo");
    r.tipo = json::testo(m, "tipo_movimento");
    r.metodo = json::testo(m, "metodo_pagamento");
    r.entrata = r.tipo == QLatin1String("Entrata");
    r.contanti = r.metodo == QLatin1String("Contanti");
    const auto cat = m.find("nome_categoria");
    r.haCategoria = cat != m.end() && cat->is_string();
    r.categoria = r.haCategoria ? json::qstr(cat->get<std::string>()) : QString();
    r.descrizione = json::testo(m, "descrizione");
    const auto t = m.find("tessera_arciere");
    if (t != m.end() && !t->is_null())
        r.tessera = json::qstr(*t);
    return r;
}

tk::Esito<std::vector<MovimentoContabile>> decodificaMovimenti(const QString &risposta)
{
    if (risposta.isEmpty() || risposta == QLatin1String("no") || risposta == QLatin1String("[]"))
        return std::vector<MovimentoContabile>{};
    auto letto = json::leggi(risposta, json::Atteso::Lista);
    if (!letto)
        return tk::Errore{letto.errore()};
    std::vector<MovimentoContabile> out;
    out.reserve(letto->size());
    for (Json &m : *letto) {
        if (!m.is_object())
            return tk::Errore{QStringLiteral("un movimento non è un oggetto")};
        const auto id = m.find("id_movimento");
        if (id == m.end() || !id->is_number_integer())
            return tk::Errore{QStringLiteral("id_movimento non intero")};
        out.push_back(movimentoDa(std::move(m)));
    }
    return out;
}

Saldi calcolaSaldi(const Json &anno, const std::vector<MovimentoContabile> &movimenti)
{
    Saldi s{Importo::daJson(anno, "saldo_iniziale_cassa"), Importo::daJson(anno, "saldo_iniziale_telematico")};
    for (const MovimentoContabile &m : movimenti)
        (m.contanti ? s.cassa : s.banca) += m.conSegno();
    return s;
}
