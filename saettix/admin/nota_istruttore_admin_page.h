#pragma once
// The instructor's note on one athlete: Markdown text with a small toolbar, loaded
// and saved as base64 of UTF-8 ("get_/set_note_dell_istruttore"), sent untrimmed.
// A note that could not be loaded or read is never replaced: the field stays
// empty, "Salva ed Esci" is disabled and a red message says so.
#include "toolkit/pagina.h"

#include <QCoroTask>

#include <optional>

class QPlainTextEdit;
class QPushButton;

class NotaIstruttoreAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit NotaIstruttoreAdminPage(QString tessera, QWidget *genitore = nullptr);

    // The text of a reply: strict base64 of valid UTF-8; nullopt otherwise.
    static std::optional<QString> decodificaNota(const QString &risposta);

    QPlainTextEdit *campo() const { return m_campo; }
    bool caricamento() const { return m_caricamento; }
    bool caricamentoFallito() const { return m_fallito; }
    bool salvataggio() const { return m_salvataggio; }

    QCoro::Task<> caricaNota();
    QCoro::Task<> salvaNota();
    void inserisciFormattazione(const QString &apertura, const QString &chiusura);

signals:
    void notaCaricata();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    void impostaTesto(const QString &testo);

    const QString m_tessera;
    QPlainTextEdit *m_campo = nullptr;
    bool m_caricamento = true;
    bool m_salvataggio = false;
    bool m_fallito = false;
    // Right after loading the field has no valid selection (a Qt field always has a
    // caret): cleared by the first click or caret move.
    bool m_senzaSelezione = true;
};
