#pragma once
// "Dettaglio Movimento": one movement with its attachments. The screen works on its
// own copy of the movement; the edit dialog ("Modifica Movimento") changes its data,
// the management mode adds files and deletes attachments. Result on closing: true
// when anything was changed.
#include "Contabilita/modulo_movimento.h"
#include "Contabilita/movimento_contabile.h"
#include "toolkit/pagina.h"
#include "trasferimento_a_pacchetti.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

class QPushButton;
namespace tk { class Dialogo; }

class VisualizzaMovimentoPage : public tk::Pagina
{
    Q_OBJECT
public:
    VisualizzaMovimentoPage(std::shared_ptr<Json> movimento, std::optional<QString> nomeArciere,
                            QWidget *genitore = nullptr);
    const std::shared_ptr<Json> &movimento() const { return m_movimento; }
    const std::optional<QString> &nomeArciere() const { return _nomeArciere; }
    const Json &movData() const { return _movData; }
    const QList<VoceAllegato> &allegati() const { return _allegati; }
    bool inCaricamento() const { return _inCaricamento; }
    bool modificato() const { return _modificato; }

    // Opens the edit dialog (also the title bar's edit button).
    QCoro::Task<> _apriModificaDatiBase();
    QCoro::Task<> _eliminaFoto(QString path);
    QCoro::Task<> _apriAllegato(int indice);
    // Files chosen elsewhere than the dialog, added as `_aggiungiNuoviFile` adds them.
    QCoro::Task<> aggiungiPercorsi(QStringList percorsi);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    bool richiestaIndietro() override;

private:
    QCoro::Task<> _scaricaImmagini();
    // The edit dialog's suggestions: categories and archers.
    QCoro::Task<> _caricaSupporto();
    QCoro::Task<> _aggiungiNuoviFile();
    QCoro::Task<> _scattaNuovaFoto();
    QCoro::Task<bool> carica(QList<FileDaCaricare> file, bool foto);
    QCoro::Task<> aggiorna(QString messaggio);
    void fine(const QString &console, const QString &errore);
    QCoro::Task<> inviaModifica(DatiMovimento m, QPointer<tk::Dialogo> dialogo, QPointer<QPushButton> pulsante);

    std::shared_ptr<Json> m_movimento;
    Json _movData;
    std::optional<QString> _nomeArciere;
    QList<VoceAllegato> _allegati;
    bool _inCaricamento = true;
    bool _gestioneFile = false;
    bool _modificato = false;
    double _progresso = 0;
    QString _statoCaricamento;
    SupportoMovimento m_supporto;
};
