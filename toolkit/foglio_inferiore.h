#pragma once
// Bottom sheets: a panel sliding up from the bottom of the window (full width
// up to 640 px, centred; rounded top corners; drag handle), awaitable.
// Dismissed by a click on the scrim or Esc unless the options say otherwise.
//
//     auto *f = new tk::FoglioInferiore({.titolo = "Nuovo allenamento"});
//     f->contenuto()->addWidget(...);                 // buttons call f->chiudi(valore)
//     QVariant v = co_await f->mostra(this);          // invalid when dismissed
//
//     int i = co_await tk::scegliDaFoglio(this, {.titolo = "Foto profilo",
//         .voci = {{"photo_camera", "Scatta una foto"}, {"image", "Scegli dalla galleria"}}});
//     // -1 when dismissed
#include "overlay.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;
class QLabel;

namespace tk {

class FoglioInferiore : public Modale
{
    Q_OBJECT
public:
    struct Opzioni
    {
        QString titolo;                  // optional
        bool chiudibileFuori = true;
        bool chiudibileIndietro = true;
        int larghezzaMassima = 640;
        double altezzaMassima = 0.9;     // fraction of the window height
        // > 0: opens at this fraction of the window height whatever its content
        // (put long content in a scroll area) and the handle drags it up to
        // `altezzaMassima`.
        double altezzaIniziale = 0;
    };
    explicit FoglioInferiore(Opzioni opzioni);
    QVBoxLayout *contenuto() const { return m_contenuto; }
    // The current height as a fraction of the window (with `altezzaIniziale`).
    double frazioneAltezza() const { return m_frazione; }
    void impostaFrazioneAltezza(double f);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    QRect geometriaPannello(const QRect &area, double t) const override;
    void dipingiPannello(QPainter &p, const QRect &r) override;

private:
    Opzioni m_op;
    QVBoxLayout *m_contenuto = nullptr;
    double m_frazione = 0;
    std::optional<int> m_trascinaDa;   // global y of the press on the handle
    double m_frazioneIniziale = 0;
};

struct VoceFoglio
{
    QString icona;    // Material icon name ("" = none)
    QString testo;
};
struct OpzioniScelta
{
    QString titolo;
    std::vector<VoceFoglio> voci;
};
Attesa<int> scegliDaFoglio(QWidget *da, OpzioniScelta opzioni);

} // namespace tk
