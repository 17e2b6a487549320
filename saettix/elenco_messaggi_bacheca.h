#pragma once
// The paged, searchable list of notice-board messages: the search field, one
// painted card per message (a tk::ElencoSchede, keyed by `id_messaggio`), a
// spinner row while more may follow, pull-to-refresh, and
// "La bacheca è vuota." when nothing is listed. Pages of 25 are loaded with
// get_messaggi_bacheca; a refresh or a submitted search supersedes a load in
// flight, whose reply is dropped. Failures leave the list as it was.
//
//     m_elenco = conserva(new ElencoMessaggiBacheca);
//     connect(m_elenco, &ElencoMessaggiBacheca::messaggioToccato, this, [this](const Json &m) { ... });
//     m_elenco->caricaMessaggi(true);
#include "json.h"
#include "tipi_server.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class ModelloBacheca;
class QAbstractScrollArea;
class QLabel;
class QLineEdit;
class QStackedLayout;
namespace tk {
class ElencoSchede;
struct Scheda;
class TiraPerAggiornare;
}

// Number of attachments of a message: its `paths_allegati` text decoded as a JSON
// list; 0 when it is not a text, not JSON or not a list.
int numeroAllegati(const MessaggioBacheca &messaggio);
// `id_messaggio` as a whole number (also from a decimal text); 0 when it is neither.
qint64 idMessaggio(const MessaggioBacheca &messaggio);

class ElencoMessaggiBacheca : public QWidget
{
    Q_OBJECT
public:
    static constexpr int limite = 25;

    explicit ElencoMessaggiBacheca(QWidget *genitore = nullptr);

    QCoro::Task<> caricaMessaggi(bool refresh = false);
    // The search field's hint and the text of an empty list (the members' by default).
    void impostaTesti(const QString &suggerimento, const QString &vuota);
    // Extra content of a card (the staff list's menu, selection); called for a row
    // each time it is painted, so a change shows after aggiornaRighe().
    void impostaDecoratore(std::function<void(tk::Scheda &, const Json &)> d);
    void aggiornaRighe();

    const Json &messaggi() const { return m_messaggi; }
    bool inCaricamento() const { return m_inCaricamento; }
    bool altriDisponibili() const { return m_altriDisponibili; }
    QString testoRicerca() const { return m_testoRicerca; }
    QLineEdit *campoRicerca() const { return m_campoRicerca; }
    QAbstractScrollArea *scorrimento() const;
    tk::ElencoSchede *elenco() const { return m_scorrimento; }
    tk::TiraPerAggiornare *tiraPerAggiornare() const { return m_tira; }

signals:
    void messaggioToccato(const MessaggioBacheca &messaggio);

private:
    void cerca();
    void svuotaRicerca();
    void aggiorna();
    void controllaScorrimento();

    Json m_messaggi = Json::array();
    bool m_inCaricamento = false;
    bool m_altriDisponibili = true;
    int m_offset = 0;
    QString m_testoRicerca;
    QLineEdit *m_campoRicerca;
    tk::ElencoSchede *m_scorrimento;
    ModelloBacheca *m_modello;
    QAction *m_svuota;
    QStackedLayout *m_pila;
    QLabel *m_vuota;
    tk::TiraPerAggiornare *m_tira;
    quint64 m_generazione = 0;
};
