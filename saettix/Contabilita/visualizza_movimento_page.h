#pragma once
// One movement of a year, with the label of its archer. For now it shows the movement's
// texts and changes nothing (returns false).
#include "Contabilita/movimento_contabile.h"
#include "toolkit/pagina.h"

#include <optional>

class VisualizzaMovimentoPage : public tk::Pagina
{
    Q_OBJECT
public:
    VisualizzaMovimentoPage(std::shared_ptr<Json> movimento, std::optional<QString> nomeArciere,
                            QWidget *genitore = nullptr);
    const std::shared_ptr<Json> &movimento() const { return m_movimento; }
    const std::optional<QString> &nomeArciere() const { return m_nomeArciere; }

protected:
    void costruisci(QWidget *area) override;

private:
    std::shared_ptr<Json> m_movimento;
    std::optional<QString> m_nomeArciere;
};
