/*
 * Builds the score-sheet page for a training. An index into the record's "score" list picks the
 * link, and the link picks the visual or the table page. apriScoreInLettura pushes the read-only
 * page on the caller's navigator and returns that navigator's wait.
 */
#include "pagina_score.h"

#include "link_score.h"
#include "native_table_score_page.h"
#include "native_visual_score_page.h"
#include "toolkit/navigatore.h"
#include "toolkit/pagina.h"

tk::Pagina *paginaScore(const QString &link, const OpzioniScore &opzioni)
{
    if (LinkScore::isVisuale(link))
        return new NativeVisualScorePage(link, opzioni);
    return new NativeTableScorePage(link, opzioni);
}

tk::Pagina *paginaScore(const Json &allenamento, const OpzioniScore &opzioni)
{
    const Json &score = json::lista(allenamento, "score");
    // A negative or past-the-end index gives nullptr instead of reading outside the list: with
    // three sheets, index 3 returns nullptr.
    if (opzioni.indiceScore < 0 || std::size_t(opzioni.indiceScore) >= score.size())
        return nullptr;
    return paginaScore(json::qstr(score[std::size_t(opzioni.indiceScore)]), opzioni);
}

tk::Attesa<QVariant> apriScoreInLettura(tk::Pagina *da, const Json &allenamento, int indice)
{
    tk::Navigatore *nav = da->navigatore();
    // The page is built only when the caller has a navigator to push it on.
    tk::Pagina *pagina = nav ? paginaScore(allenamento, {.indiceScore = indice, .accesso = AccessoScore::SolaLettura})
                             : nullptr;
    if (!pagina)
        return {};
    return nav->push(pagina);
}
