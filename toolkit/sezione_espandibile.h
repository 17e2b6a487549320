#pragma once
// tk::SezioneEspandibile: a card with a header row (leading icon, bold title,
// optional subtitle widget, an arrow) that shows or hides its content when the
// header is clicked, or reached by Tab (with the focus ring) and pressed by
// Space or Return.
//
//     auto *s = new tk::SezioneEspandibile({.titolo = "Dati Generali", .icona = "info",
//                                           .aperta = m_aperte.value("generali", true)});
//     s->contenuto()->addWidget(campo);
//     connect(s, &tk::SezioneEspandibile::apertaCambiata, this,
//             [this](bool a) { m_aperte["generali"] = a; });   // the page keeps the state
//
// A subtitle or an icon in a data colour (a settled fee in green) goes through
// `sottotitolo` (any widget, e.g. a tk::etichetta) and `coloreIcona`.
// The content is built at once but stays hidden while closed; opening never
// rebuilds it. The card lays out in any width (titles wrap).
#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tk {

class Card;

class SezioneEspandibile : public QWidget
{
    Q_OBJECT
public:
    struct Opzioni
    {
        QString titolo;
        QString icona;                // ligature name; "" = no icon
        QColor coloreIcona = {};      // invalid = the theme's accent
        QWidget *sottotitolo = nullptr;   // under the title; ownership passes
        bool aperta = false;
        bool card = true;             // false: flat, no surface of its own
    };

    explicit SezioneEspandibile(Opzioni opzioni, QWidget *genitore = nullptr);

    QVBoxLayout *contenuto() const { return m_contenuto; }
    bool aperta() const { return m_aperta; }
    void impostaAperta(bool aperta);
    void alterna() { impostaAperta(!m_aperta); }
    QString titolo() const { return m_opzioni.titolo; }
    // The clickable header (tests click it).
    QWidget *intestazione() const { return m_intestazione; }

signals:
    void apertaCambiata(bool aperta);

private:
    void aggiornaFreccia();

    Opzioni m_opzioni;
    QWidget *m_intestazione = nullptr;
    QWidget *m_corpo = nullptr;
    QVBoxLayout *m_contenuto = nullptr;
    QLabel *m_freccia = nullptr;
    bool m_aperta = false;
};

} // namespace tk
