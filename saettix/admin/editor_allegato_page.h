#pragma once
// One attachment of the instructor's library: title, description and images
// (base64 JPEG texts). It saves by itself when left: every way out (Esc, the mouse
// back button, the title bar's arrow) goes through `richiestaIndietro`, which
// refuses and runs `salvaUscendo`; the result is true after a save or a delete.
//
// Nothing that would lose images is sent: leaving while the stored images arrive
// waits for them, and after a failed image fetch a changed attachment is not sent.
// A save is one frame with every image; its time-out grows with its size.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QStringList>

#include <chrono>
#include <optional>

class QPlainTextEdit;
namespace tk {
class CampoTesto;
}

class EditorAllegatoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit EditorAllegatoPage(std::optional<Json> allegatoEsistente = std::nullopt, QWidget *genitore = nullptr);

    // 8 s plus 1 s for every 256 KiB of the command.
    static std::chrono::milliseconds tempoLimiteSalvataggio(qsizetype byte);
    // A `get_imagine_allegato_allenamento` reply trimmed, without one pair of
    // surrounding quotes; nullopt for "no" or "".
    static std::optional<QString> testoImmagine(const QString &risposta);

    const QStringList &immagini() const { return m_immagini; }
    bool caricamento() const { return m_caricamento; }
    bool occupato() const { return m_occupato; }
    bool eliminato() const { return m_eliminato; }
    tk::CampoTesto *campoTitolo() const { return m_titolo; }
    QPlainTextEdit *campoDescrizione() const { return m_descrizione; }

    QCoro::Task<> caricaImmaginiEsistenti();
    QCoro::Task<> selezionaImmagini();
    void rimuoviImmagine(int indice);
    QCoro::Task<> salvaUscendo();
    QCoro::Task<> elimina();

    bool richiestaIndietro() override;

signals:
    void immaginiArrivate();
    void anteprimaPronta();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> preparaAnteprima(QString testo);
    QWidget *costruisciGriglia();
    void aggiungiImmagine(const QString &testo, bool caricata);

    const std::optional<Json> m_esistente;
    const QString m_id;
    tk::CampoTesto *m_titolo = nullptr;
    QPlainTextEdit *m_descrizione = nullptr;
    QStringList m_immagini;
    QStringList m_immaginiCaricate;
    QString m_titoloCaricato;
    QString m_descrizioneCaricata;
    bool m_caricamento = false;
    bool m_occupato = false;
    bool m_eliminato = false;
    bool m_immaginiInArrivo = false;
    bool m_letturaFallita = false;
    bool m_uscitaInCorso = false;
    QHash<QString, QImage> m_anteprime;   // by image text; a null image does not decode
};
