#pragma once
// SceltaArciere: a text field that links an archer of the `get_tessere` rows. Typing
// filters the rows whose "[2] [1] [0]" lower-cased contains the lower-cased text;
// each is offered as "[2] [1] ([0])". Choosing one links its card; editing the text
// so that it no longer equals the chosen option drops the link, so the field never
// shows one archer while another is linked. The red clear button at its end drops it too.
//
//     m_arciere = conserva(new SceltaArciere);
//     m_arciere->impostaRighe(righe);                 // rows already without "base"
//     connect(m_arciere, &SceltaArciere::cambiata, this, [this] { ... tessera() ... });
#include "json.h"

#include <QWidget>
#include <optional>

class QCompleter;
class QToolButton;
namespace tk { class CampoTesto; }
class ModelloArcieri;

class SceltaArciere : public QWidget
{
    Q_OBJECT
public:
    explicit SceltaArciere(QWidget *genitore = nullptr);

    void impostaRighe(Json righe);
    // Links `tessera` showing `testo` (the label, or the card when empty); nullopt unlinks.
    void impostaScelta(std::optional<QString> tessera, const QString &testo = {});
    std::optional<QString> tessera() const { return m_tessera; }
    QString testo() const;       // the field's text
    tk::CampoTesto *campo() const { return m_campo; }
    QCompleter *completamento() const { return m_completamento; }
    // Picks the offered row of card `tessera`, as a tap in the list would (false: not offered).
    bool scegli(const QString &tessera);

signals:
    void cambiata();

private:
    void aggiorna();

    tk::CampoTesto *m_campo;
    QToolButton *m_cancella;
    QCompleter *m_completamento;
    ModelloArcieri *m_modello;
    std::optional<QString> m_tessera;
    QString m_testoScelto;
};
