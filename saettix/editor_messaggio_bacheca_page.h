#pragma once
// The staff's composer of a board message: title, text and up to 10 files (picked
// or from the camera), shown as tiles. "Pubblica" creates the message, then sends
// its files slice by slice under a progress view with "Annulla". Returns true once
// published (also when the upload was cancelled); nothing when left by back before.
//
// A publication that fails after the server gave the message's id keeps that id:
// the next "Pubblica" sends only what is missing to that message (the title and
// text when changed, the files not yet sent whole; those sent keep their tiles without
// the remove badge) and never creates a second message. Leaving the composer then
// asks whether to keep the message without the missing files or delete it.
#include "sezione_allegati.h"
#include "toolkit/pagina.h"

#include <QCoroTask>

#include <optional>

class QLineEdit;
class QPlainTextEdit;

class EditorMessaggioBachecaPage : public tk::Pagina
{
    Q_OBJECT
public:
    static constexpr int massimoFile = 10;

    explicit EditorMessaggioBachecaPage(QWidget *genitore = nullptr);

    QLineEdit *campoTitolo() const { return m_campoTitolo; }
    QPlainTextEdit *campoTesto() const { return m_campoTesto; }
    SezioneAllegati *sezioneAllegati() const { return m_allegati; }
    bool pubblicazione() const { return m_pubblicazione; }
    std::optional<qint64> idMessaggioCreato() const { return m_record.id(); }

    QCoro::Task<> salvaMessaggio();

    bool richiestaIndietro() override;

protected:
    void costruisci(QWidget *area) override;

private:
    QWidget *vistaModulo();
    QWidget *vistaPubblicazione();

    QLineEdit *m_campoTitolo;
    QPlainTextEdit *m_campoTesto;
    bool m_pubblicazione = false;
    RecordUnaVolta m_record;   // the message the server created for this form
    SezioneAllegati *m_allegati;
};
