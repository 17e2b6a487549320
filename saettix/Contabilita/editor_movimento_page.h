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

class QButtonGroup;
class QCompleter;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;
class SceltaArciere;
namespace tk { class CampoTesto; class Card; class IndicatoreProgresso; }

class EditorMovimentoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit EditorMovimentoPage(qint64 idAnnoContabile, QWidget *genitore = nullptr);
    qint64 idAnnoContabile() const { return m_idAnno; }

    // For tests and the save: the state the form shows.
    SezioneAllegati *sezioneAllegati() const { return m_allegati; }
    bool salvataggio() const { return _salvataggio; }
    std::optional<qint64> idMovimentoCreato() const { return m_record.id(); }
    QString tipoScelto() const { return _tipoScelto; }
    std::optional<QString> tesseraCollegata() const;
    QDate dataScelta() const { return _dataScelta.date(); }
    void impostaDataScelta(QDate d) { _dataScelta = QDateTime(d, _dataScelta.time()); ricostruisci(); }

    bool richiestaIndietro() override;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> _caricaDatiSupporto();
    QCoro::Task<> _scegliData();
    QCoro::Task<> _salvaMovimento();
    void impostaTipo(const QString &tipo);

    qint64 m_idAnno;
    QString _tipoScelto = QStringLiteral("Uscita");
    QString _metodoScelto = QStringLiteral("Telematico");
    QDateTime _dataScelta = QDateTime::currentDateTime();
    QStringList _categorie;
    bool _inCaricamento = true;
    bool _salvataggio = false;
    RecordUnaVolta m_record;   // the movement the server created for this form
    SezioneAllegati *m_allegati;

    tk::CampoTesto *_campoImporto;
    tk::CampoTesto *_campoCategoria;
    QPlainTextEdit *_campoDescrizione;
    SceltaArciere *m_arciere;
    tk::Card *m_cardImporto;
    QButtonGroup *m_tipi;
    QButtonGroup *m_metodi;
    QStringListModel *m_modelloCategorie;
    QCompleter *m_completamentoCategorie;
};
