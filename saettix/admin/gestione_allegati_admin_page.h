#pragma once
// The instructor's library of training attachments: one card per attachment of
// "get_allegati_allenamenti_propri"; a tap or "Nuovo Allegato" opens the editor,
// and the list reloads when the editor returns true.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoroTask>

#include <optional>

class GestioneAllegatiAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GestioneAllegatiAdminPage(QWidget *genitore = nullptr);

    const Json &allegati() const { return m_allegati; }
    bool caricamento() const { return m_caricamento; }

    QCoro::Task<> caricaAllegati();
    QCoro::Task<> apriEditorAllegato(std::optional<Json> allegatoEsistente = std::nullopt);

signals:
    void caricamentoFinito();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QWidget *cardAllegato(const Json &allegato);

    Json m_allegati = Json::array();
    bool m_caricamento = true;
};
