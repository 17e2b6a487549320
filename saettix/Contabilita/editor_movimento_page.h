#pragma once
// "Registra Movimento": records one movement of a year with its attachments. It
// loads the category names and the archers, then shows the form; saving creates the
// movement, sends each file in slices under its id and closes with true.
//
// A save that fails after the server gave the movement's id keeps that id: the next
// "Registra Movimento" sends only what is missing to that movement (the fields when
// changed since, the files not yet sent whole) and never creates a second movement.
// Leaving the page then asks whether to keep the movement without the missing files
// or delete it. Leaving during a save sends no further slice. The files waiting are kept
// on the device until sent (the movement's detail offers them when it opens).
#include "json.h"
#include "sezione_allegati.h"
#include "toolkit/pagina.h"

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
    SezioneAllegati *sezioneAllegati() const { return m_allegati; }
    bool salvataggio() const { return m_salvataggio; }
    std::optional<qint64> idMovimentoCreato() const { return m_record.id(); }
    QString tipoScelto() const;
    std::optional<QString> tesseraCollegata() const;
    QDate dataScelta() const;
    void impostaDataScelta(QDate d);

    bool richiestaIndietro() override;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> caricaDatiSupporto();
    QCoro::Task<> salvaMovimento();

    qint64 m_idAnno;
    bool m_inCaricamento = true;
    bool m_salvataggio = false;
    RecordUnaVolta m_record;   // the movement the server created for this form
    SezioneAllegati *m_allegati;
    ModuloMovimento *m_modulo;   // type to archer
};
