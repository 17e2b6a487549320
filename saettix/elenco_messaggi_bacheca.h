#pragma once
// The paged, searchable list of notice-board messages: the search field, one
// card per message, a spinner row while more may follow, pull-to-refresh, and
// "La bacheca è vuota." when nothing is listed. Pages of 25 are loaded with
// get_messaggi_bacheca; a refresh or a submitted search supersedes a load in
// flight, whose reply is dropped. Failures leave the list as it was.
//
//     m_elenco = conserva(new ElencoMessaggiBacheca);
//     connect(m_elenco, &ElencoMessaggiBacheca::messaggioToccato, this, [this](const Json &m) { ... });
//     m_elenco->_caricaMessaggi(true);
#include "json.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
namespace tk {
class Card;
class TiraPerAggiornare;
}

// Number of attachments of a message: its `paths_allegati` text decoded as a JSON
// list; 0 when it is not a text, not JSON or not a list.
int numeroAllegati(const Json &messaggio);
// `id_messaggio` as a whole number (also from a decimal text); 0 when it is neither.
qint64 idMessaggio(const Json &messaggio);

class ElencoMessaggiBacheca : public QWidget
{
    Q_OBJECT
public:
    static constexpr int limite = 25;

    explicit ElencoMessaggiBacheca(QWidget *genitore = nullptr);

    QCoro::Task<> _caricaMessaggi(bool refresh = false);
    // The search field's hint and the text of an empty list (the members' by default).
    void impostaTesti(const QString &suggerimento, const QString &vuota);
    // Extra content of a card (the staff list's menu, selection); called per card.
    void impostaDecoratore(std::function<void(tk::Card *, const Json &)> d) { m_decoratore = std::move(d); }

    const Json &messaggi() const { return _messaggi; }
    bool inCaricamento() const { return _inCaricamento; }
    bool altriDisponibili() const { return _altriDisponibili; }
    QString testoRicerca() const { return _testoRicerca; }
    QLineEdit *campoRicerca() const { return _campoRicerca; }
    QScrollArea *scorrimento() const { return _scorrimento; }
    tk::TiraPerAggiornare *tiraPerAggiornare() const { return m_tira; }

signals:
    void messaggioToccato(const Json &messaggio);

private:
    void cerca();
    void svuotaRicerca();
    void aggiorna();
    void aggiungiCard(const Json &m);
    void controllaScorrimento();

    Json _messaggi = Json::array();
    bool _inCaricamento = false;
    bool _altriDisponibili = true;
    int _offset = 0;
    QString _testoRicerca;
    QLineEdit *_campoRicerca;
    QScrollArea *_scorrimento;
    QAction *m_svuota;
    QStackedLayout *m_pila;
    QVBoxLayout *m_colonna;
    QWidget *m_rigaSpinner;
    QLabel *m_vuota;
    tk::TiraPerAggiornare *m_tira;
    std::function<void(tk::Card *, const Json &)> m_decoratore;
    quint64 m_generazione = 0;
};
