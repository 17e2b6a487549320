#pragma once
// One assigned training for the instructor: the instructions (editable, the
// attachment tail kept), the attached sheets, the athlete's feedback, the
// statistics and the score sheets read-only; "Salva Modifiche" and the delete.
//
// Both writes go through `AllenamentiAssegnati::modifica`: they re-read the
// athlete's list and change or remove the entry that is this training (same
// identity and same `cose_da_fare` as last seen), never by position. Returns true
// after a deletion.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>

class QPlainTextEdit;

class DettaglioAllenamentoAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    DettaglioAllenamentoAdminPage(QString tessera, Json allenamento, std::shared_ptr<Json> allenamenti, int indice,
                                  QWidget *genitore = nullptr);

    const Json &allenamento() const { return m_allenamento; }
    const QStringList &idAllegati() const { return m_idAllegati; }
    QPlainTextEdit *campoCoseDaFare() const { return m_coseDaFare; }
    QPlainTextEdit *campoFeedback() const { return m_feedback; }

    QCoro::Task<> salvaCoseDaFare();
    QCoro::Task<> elimina();
    QCoro::Task<> apriScore(int indice);

signals:
    void salvataggioFinito(bool ok);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> caricaAllegato(QString id);
    QWidget *costruisciRigaAllegato(const QString &id, const Json &dati);
    QWidget *costruisciSezioneScore();
    void mostraEsito(int stato);

    const QString m_tessera;
    Json m_allenamento;
    std::shared_ptr<Json> m_allenamenti;
    const int m_indice;
    QPlainTextEdit *m_coseDaFare = nullptr;
    QPlainTextEdit *m_feedback = nullptr;
    QStringList m_idAllegati;
    std::map<QString, std::optional<Json>> m_datiAllegati;   // arrived (nullopt: nothing to show)
    std::set<QString> m_richiesti;
    bool m_occupato = false;
};
