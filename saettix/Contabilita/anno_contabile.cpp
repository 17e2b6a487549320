/*
 * Decodes the server's years list into shared maps sorted newest first, and gives the name, the
 * from-zero test and the date range the accounting screens use for one year.
 */
#include "Contabilita/anno_contabile.h"

#include "comando.h"
#include "toolkit/scelta_data.h"

#include <algorithm>

tk::Esito<std::vector<AnnoContabile>> decodificaAnni(const QString &risposta)
{
    if (nessunRisultato(risposta))
        return std::vector<AnnoContabile>{};
    auto letto = json::leggi(risposta, json::Atteso::Lista);
    if (!letto)
        return tk::Errore{letto.errore()};
    std::vector<AnnoContabile> anni;
    for (Json &a : *letto) {
        if (!a.is_object() || !a.contains("id_anno") || !a["id_anno"].is_number_integer())
            return tk::Errore{QStringLiteral("id_anno non intero")};
        anni.push_back(std::make_shared<Json>(std::move(a)));
    }
    // A stable sort keeps the server's order among equal ids. The comparison can read id_anno as
    // an integer because the loop above rejects any year without one. For example, ids 3, 5, 4
    // come out 5, 4, 3.
    std::stable_sort(anni.begin(), anni.end(), [](const AnnoContabile &x, const AnnoContabile &y) {
        return (*x)["id_anno"].get<qint64>() > (*y)["id_anno"].get<qint64>();
    });
    return anni;
}

QString nomeAnno(const Json &anno)
{
    // A null nome_anno counts as absent, the same as a missing key.
    if (!anno.is_object() || !anno.contains("nome_anno") || anno["nome_anno"].is_null())
        return QStringLiteral("Esercizio");
    return json::qstr(anno["nome_anno"]);
}

bool annoDaZero(const Json &anno)
{
    return !anno.contains("id_anno_precedente") || anno["id_anno_precedente"].is_null();
}

tk::OpzioniData opzioniDataContabile(QDate iniziale)
{
    return {.iniziale = iniziale.isValid() ? iniziale : QDate::currentDate(), .primo = QDate(2000, 1, 1),
            .ultimo = QDate(2100, 1, 1)};
}
