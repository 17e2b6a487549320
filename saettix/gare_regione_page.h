#pragma once
// The competitions one search of the national calendar returned, by date under
// month headings; a quick search scrolls once to the current month. The reply is
// decoded, sorted and turned into rows on a worker while the spinner turns; the
// list is one tk::ElencoSchede, so thousands of competitions stay cheap.
#include "json.h"

#include "toolkit/elenco_schede.h"
#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

namespace tk {
class Animazione;
class ElencoSchede;
class ModelloSchedeFisse;
}

class GareRegionePage : public tk::Pagina
{
    Q_OBJECT
public:
    GareRegionePage(std::optional<QString> nomeRegione, QString url, std::optional<QString> titoloPagina,
                    bool ricercaRapida, bool daLite, QWidget *genitore = nullptr);

    const std::optional<QString> nomeRegione;
    const QString url;
    const std::optional<QString> titoloPagina;
    const bool ricercaRapida;
    const bool daLite;

    // The reply as result maps; nullopt for a failed download (not JSON, an
    // element that is no object). A reply without a "gare" list gives none.
    static std::optional<std::vector<Json>> leggiRisposta(const QString &testo);
    static QDateTime dataDaTesto(const QString &testo);
    // Sorts `gare` and gives the index of the first one at or after the current
    // month (-1 when none).
    static int ordina(std::vector<Json> &gare);

    QString titolo() const;
    bool caricamento() const { return m_caricamento; }
    const std::vector<Json> &gare() const { return m_gareFuture; }
    tk::ElencoSchede *vista() const { return m_vista; }
    // The month headings in order, and the one the page scrolled to ("" = none).
    QStringList intestazioni() const;
    QString meseScorso() const { return m_meseScorso; }
    void apriGara(int indice);
    // Shows a downloaded reply (what the download does when it ends): decoded on a
    // worker; caricamento() stays true until the rows are shown.
    QCoro::Task<> mostraRisposta(QString testo);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> scaricaGareRegione();
    void eseguiScrollAlMeseCorrente();

    bool m_caricamento = true;
    std::vector<Json> m_gareFuture;
    int m_indiceMeseCorrente = -1;
    bool m_scrollEseguito = false;
    QString m_meseScorso;
    tk::ElencoSchede *m_vista = nullptr;
    tk::ModelloSchedeFisse *m_modello = nullptr;
    int m_chiaveMeseCorrente = -1;
    std::unique_ptr<tk::Animazione> m_scrollController;

public:
    ~GareRegionePage() override;
};
