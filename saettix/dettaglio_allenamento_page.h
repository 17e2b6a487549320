#pragma once
// One training of the personal or assigned list: its notes, description or
// feedback, visibility (personal only), the instructor's attachments, and its
// score sheets with the statistics card and the PDF export.
//
// The page is bound to its training (RiferimentoAllenamento), found again before every
// read and write, followed through every reload and on return from a score page: a
// training inserted or removed elsewhere moves it, never swaps it. When the training
// is deleted elsewhere the page says so, its fields turn read-only and it saves nothing.
// A reload refreshes the fields the user has not changed since the last save; a field
// changed meanwhile keeps the user's text, and a save writes only the fields changed
// (and keys still missing) into the training as it is then. Every edit of the texts
// or of the switch is stored one second after the last change; a pending edit is
// flushed, never dropped, when the page goes by any road, when the application goes
// to the background and when it quits. Back waits for one last save and stays open
// when it fails.
#include "allenamenti_archivio.h"
#include "json.h"
#include "salvataggio_scheda.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QPlainTextEdit;

namespace tk {
class Interruttore;
}

class DettaglioAllenamentoPage : public tk::Pagina
{
    Q_OBJECT
public:
    DettaglioAllenamentoPage(int indiceAllenamento, int indiceLista, QWidget *genitore = nullptr);

    bool isPersonale() const { return m_isPersonale; }
    bool visibile() const { return m_visibile; }
    const QStringList &idAllegati() const { return m_idAllegati; }
    QPlainTextEdit *campoCoseDaFare() const { return m_coseDaFareController; }
    QPlainTextEdit *campoDescrizione() const { return m_descrizioneController; }
    tk::Interruttore *interruttoreVisibile() const { return m_interruttore; }
    bool salvataggioInAttesa() const;
    // The training now (nullptr when it is gone from the record).
    const Json *allenamento();
    // The training was deleted elsewhere: the page says so and saves nothing.
    bool eliminatoAltrove() { return !allenamento() && !m_riferimento.identita.isEmpty(); }

    void impostaVisibile(bool visibile);
    // Restarts the 1 s save delay.
    void onTextChanged();
    // Writes the page into the training and stores `vet` (no counter); true when stored.
    QCoro::Task<bool> salvaDati();
    // The attachment's data, or nothing (no channel, "no", a bad reply or a bad id).
    static QCoro::Task<std::optional<Json>> scaricaDatiAllegato(QString id);

    // Sum of `tot` of one sheet; 0 when the link has none or it cannot be read.
    static int calcolaTotale(const QString &link);
    QCoro::Task<> aggiungiScore();
    QCoro::Task<> eliminaScore(int indice);
    QCoro::Task<> esportaPdf();
    // The export address of a `score` list.
    static QString indirizzoPdf(const Json &score);
    QCoro::Task<> apriScore(int indice);

    bool richiestaIndietro() override;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    QWidget *sezioneScore(const Json &allenamento);
    QWidget *voceAllegato(const QString &id);
    // Writes the fields and the switch changed since the last write into the training.
    void scriviNellAllenamento(Json &allenamento);
    // After a reload: the fields not changed here take the training's values.
    void aggiornaCampi();

    ArchivioAllenamenti::RiferimentoAllenamento m_riferimento;
    const int m_indiceLista;
    bool m_isPersonale = false;
    bool m_visibile = false;
    QPlainTextEdit *m_coseDaFareController = nullptr;
    QPlainTextEdit *m_descrizioneController = nullptr;
    tk::Interruttore *m_interruttore = nullptr;
    QStringList m_idAllegati;
    Json m_ultimo;   // last copy read, shown when the training is gone
    // Changed here since the last write into the training.
    bool m_coseModificate = false;
    bool m_descrizioneModificata = false;
    bool m_visibileModificato = false;
    // Last member: destroyed first, its flush still finds the fields.
    SalvataggioScheda m_timerSalvataggio;
};
