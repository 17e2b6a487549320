#pragma once
// The bottom sheet of a competition's registration for one turn: the bow, the
// division and the face (shown only while the bow and division leave more than
// one), and, for a competition without official turns, a note. The lists are the
// competition's (`Competizioni`); the choices start from the remembered ones where
// the lists hold them. The sheet only asks: remembering the choices, writing the
// entry and sending it stay the caller's.
//
//     QCoro::Task<std::optional<FoglioIscrizioneGara::Iscrizione>> domanda =
//         FoglioIscrizioneGara::chiedi(this, gara, turno, conNota, m_preferite);
//     const std::optional<FoglioIscrizioneGara::Iscrizione> scelta = co_await domanda;
#include "comando.h"
#include "json.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;

namespace tk {
class CampoTesto;
class FoglioInferiore;
}

class FoglioIscrizioneGara : public QWidget
{
    Q_OBJECT
public:
    struct Preferite
    {
        std::optional<QString> arcoPreferito, divisionePreferita, visualePreferita;
    };
    struct Iscrizione
    {
        QString arco, divisione, visuale;
        std::optional<QString> nota;   // with `conNota`: the note as typed
    };

    // Opens the sheet over `da` for `turno` (from 0) of `gara`; the choices on
    // "Conferma Iscrizione", nullopt when the sheet is dismissed.
    static QCoro::Task<std::optional<Iscrizione>> chiedi(QWidget *da, Json gara, int turno, bool conNota,
                                                         Preferite preferite);

private:
    FoglioIscrizioneGara(tk::FoglioInferiore *foglio, const Json &gara, int turno, bool conNota,
                         const Preferite &preferite, std::shared_ptr<Iscrizione> scelta);
    QComboBox *costruisciTendina(const QString &nome, const QString &etichetta, const QStringList &voci,
                                 const QString &scelta, QLabel **testo = nullptr);
    // The faces for the bow and division chosen; the face kept when it is among them.
    void aggiornaVisuali();

    const QString m_tipo;
    std::shared_ptr<Iscrizione> m_scelta;   // filled as the user chooses; read after the sheet closes
    QComboBox *m_visuale = nullptr;
    QLabel *m_etichettaVisuale = nullptr;
};
