#pragma once
// "Dettaglio Movimento": one movement with its attachments. The screen works on its
// own copy of the movement; the edit dialog ("Modifica Movimento") changes its data,
// the attachments section's management mode adds files and deletes attachments (files
// left on the device by an upload cut short are offered when the page opens). Result on
// closing: true when anything was changed.
#include "Contabilita/modulo_movimento.h"
#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

class QPushButton;
class SezioneAllegati;
struct VoceAllegato;
namespace tk { class Dialogo; }

class VisualizzaMovimentoPage : public tk::Pagina
{
    Q_OBJECT
public:
    VisualizzaMovimentoPage(std::shared_ptr<Json> movimento, std::optional<QString> nomeArciere,
                            QWidget *genitore = nullptr);
    const std::shared_ptr<Json> &movimento() const { return m_movimento; }
    const std::optional<QString> &nomeArciere() const { return m_nomeArciere; }
    const Json &movData() const { return m_movData; }
    SezioneAllegati *sezioneAllegati() const { return m_allegati; }
    bool modificato() const;

    // Opens the edit dialog (also the title bar's edit button).
    QCoro::Task<> apriModificaDatiBase();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    bool richiestaIndietro() override;

private:
    // The edit dialog's suggestions: categories and archers.
    QCoro::Task<> caricaSupporto();
    QCoro::Task<std::optional<QString>> percorsi(bool rileggi);
    QCoro::Task<bool> eliminaAllegato(VoceAllegato voce);
    QCoro::Task<> inviaModifica(DatiMovimento m, QPointer<tk::Dialogo> dialogo, QPointer<QPushButton> pulsante);

    std::shared_ptr<Json> m_movimento;
    Json m_movData;
    std::optional<QString> m_nomeArciere;
    bool m_modificato = false;
    SezioneAllegati *m_allegati;
    SupportoMovimento m_supporto;
};
