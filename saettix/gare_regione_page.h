#pragma once
// The competitions one search of the national calendar returned, by date under
// month headings; a quick search scrolls once to the current month. The list is
// one view with a painting delegate, so thousands of competitions stay cheap.
#include "json.h"

#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

class QListView;
namespace tk { class Animazione; }
class ModelloGareRegione;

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
    static QDateTime _estraiData(const QString &testo);
    // Sorts `gare` and gives the index of the first one at or after the current
    // month (-1 when none).
    static int ordina(std::vector<Json> &gare);

    QString titolo() const;
    bool caricamento() const { return m_caricamento; }
    const std::vector<Json> &gare() const { return m_gare; }
    QListView *vista() const { return m_vista; }
    // The month headings in order, and the one the page scrolled to ("" = none).
    QStringList intestazioni() const;
    QString meseScorso() const { return m_meseScorso; }
    void apriGara(int indice);
    // Shows a downloaded reply (what the download does when it ends).
    void mostraRisposta(const QString &testo);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> _scaricaGareRegione();
    void _eseguiScrollAlMeseCorrente();

    bool m_caricamento = true;
    std::vector<Json> m_gare;
    int m_indiceMeseCorrente = -1;
    bool _scrollEseguito = false;
    QString m_meseScorso;
    QListView *m_vista = nullptr;
    ModelloGareRegione *m_modello = nullptr;
    std::unique_ptr<tk::Animazione> m_scorrimento;

public:
    ~GareRegionePage() override;
};
