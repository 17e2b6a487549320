#pragma once
// The bottom sheet that starts a personal training: the official round type, then
// one way of scoring that suits its macro category. Creates the training at the
// top of the personal list, starts the store of `vet` (pending until the server takes
// it), closes and opens the new detail without waiting for the server; one training
// per opening.
#include <QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QComboBox;
class QVBoxLayout;

namespace tk {
class FoglioInferiore;
}

class SelezioneTipoAllenamento : public QWidget
{
    Q_OBJECT
public:
    struct Opzione
    {
        QString etichetta;
        QString codice;     // "Score" or a face code
        QString immagine;   // under "assets/immagini_visuali/"
        QString icona;      // fallback
    };

    explicit SelezioneTipoAllenamento(QWidget *genitore = nullptr);

    // Opens the sheet over `da`'s window (a new state each time).
    static tk::FoglioInferiore *apri(QWidget *da);

    // The picture of a face option: the asset file when the bundle has it, else the
    // face drawn by the target painter (once per picture, kept for the process);
    // null for the score sheets, which show their fallback icon.
    static QPixmap immagineOpzione(const QString &immagine);
    // The picture drawn for a face, ignoring the bundle: 3:1, the faces side by side.
    static QImage disegnoVisuale(const QString &immagine, qreal dpr);

    QString tipoScelto() const { return m_tipoScelto; }
    void scegliTipo(const QString &tipo);
    static std::vector<Opzione> opzioniPer(const QString &macroCategoria);

    QCoro::Task<> creaAllenamento(QString codice);

private:
    void costruisciOpzioni();
    QWidget *costruisciOpzioneConImmagine(const Opzione &o);

    QString m_tipoScelto = QStringLiteral("18 m");
    QStringList m_elencoTipi;
    QComboBox *m_tipi = nullptr;
    QWidget *m_opzioni = nullptr;
    QVBoxLayout *m_colonnaOpzioni = nullptr;
    QPointer<tk::FoglioInferiore> m_foglio;
    bool m_creato = false;
};
