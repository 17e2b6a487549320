#include "pagina_score.h"

#include "link_score.h"
#include "native_table_score_page.h"
#include "native_visual_score_page.h"

tk::Pagina *paginaScore(const QString &link, const OpzioniScore &opzioni)
{
    if (LinkScore::isVisuale(link))
        return new NativeVisualScorePage(link, opzioni.indiceAllenamento, opzioni.indiceScore, opzioni.indiceLista,
                                         opzioni.accesso == AccessoScore::SolaLettura);
    return new NativeTableScorePage(link, opzioni);
}
