#pragma once
// The administrator's custom fields: the personal fields (`agg` of the base record)
// and those of the four bow templates (`Archi`[0..3].`agg`), as chips that can be
// added and removed; every change sends the five lists and reloads.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoroTask>

#include <array>
#include <optional>

namespace tk {
class CampoTesto;
}

class GestioneCampiAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    static constexpr int sezioni = 5;

    explicit GestioneCampiAdminPage(QWidget *genitore = nullptr);

    const std::optional<Json> &base() const { return m_base; }
    bool caricamento() const { return m_caricamento; }
    tk::CampoTesto *campoNuovo(int sezione) const { return m_nuovi[size_t(sezione)]; }

    QCoro::Task<> caricaDatiBase();
    QCoro::Task<> aggiungiCampo(int sezione);
    QCoro::Task<> eliminaCampo(int sezione, QString nome);
    QCoro::Task<> salvaEInviaAlServer();
    // The names of `agg` joined by ", " in the object's order ("" when none).
    static QString estraiStringaCampi(const Json &agg);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    // The object of a section inside `m_base` (created when `crea`), or null.
    Json *oggettoSezione(int sezione, bool crea);
    QWidget *_buildSezione(int sezione);

    std::optional<Json> m_base;
    bool m_caricamento = true;
    bool m_occupato = false;
    std::array<tk::CampoTesto *, sezioni> m_nuovi{};
};
