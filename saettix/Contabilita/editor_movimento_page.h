#pragma once
// "Registra Movimento": records one movement of a year with its attachments. It
// loads the category names and the archers, then shows the form; saving creates the
// movement, sends each file in slices under its id and closes with true.
//
// A save that fails after the server gave the movement's id keeps that id: the next
// "Registra Movimento" sends only what is missing to that movement (the fields when
// changed since, the files not yet sent whole) and never creates a second movement.
// Leaving the page then asks whether to keep the movement without the missing files
// or delete it. Leaving during a save sends no further slice.
#include "json.h"
#include "toolkit/pagina.h"
#include "trasferimento_a_pacchetti.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <memory>
#include <optional>

class ModuloMovimento;

class EditorMovimentoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit EditorMovimentoPage(qint64 idAnnoContabile, QWidget *genitore = nullptr);
    qint64 idAnnoContabile() const { return m_idAnno; }

    // For tests and the save: the state the form shows.
    const QList<FileDaCaricare> &fileDaCaricare() const { return _fileDaCaricare; }
    void aggiungiFile(FileDaCaricare f);
    bool elaborazioneFile() const { return _elaborazioneFile; }
    bool salvataggio() const { return _salvataggio; }
    std::optional<qint64> idMovimentoCreato() const { return m_idCreato; }
    QString tipoScelto() const;
    std::optional<QString> tesseraCollegata() const;
    QDate dataScelta() const;
    void impostaDataScelta(QDate d);
    // Files chosen elsewhere than the dialog, prepared as `_selezionaFile` prepares them.
    QCoro::Task<> aggiungiPercorsi(QStringList percorsi);

    bool richiestaIndietro() override;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    QCoro::Task<> _caricaDatiSupporto();
    QCoro::Task<> _selezionaFile();
    QCoro::Task<> _scattaFoto();
    QCoro::Task<> _salvaMovimento();
    QCoro::Task<> chiediSeTenere();

    qint64 m_idAnno;
    QList<FileDaCaricare> _fileDaCaricare;
    bool _inCaricamento = true;
    bool _elaborazioneFile = false;
    bool _salvataggio = false;
    // Shared with the upload in flight, which may outlive the page.
    std::shared_ptr<bool> _annullato = std::make_shared<bool>(false);
    double _progresso = 0;
    QString _statoCaricamento;
    std::optional<qint64> m_idCreato;   // the movement the server created for this form
    QStringList m_campiInviati;   // date to card, as the server holds them
    bool m_domanda = false;   // the keep-or-delete question is open
    ModuloMovimento *m_modulo;   // type to archer
};
