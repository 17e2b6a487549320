#pragma once
// tk::EtichettaRighe: a plain-text label of at most `righe` lines at its width,
// the last one cut with an ellipsis (a preview of a longer text).
//
//     auto *l = new tk::EtichettaRighe(nota, 2, {.stile = tk::StileTesto::Piccolo});
#include "toolkit/testi.h"

namespace tk {

class EtichettaRighe : public QLabel
{
    Q_OBJECT
public:
    EtichettaRighe(QString testo, int righe, const OpzioniEtichetta &opzioni = {}, QWidget *genitore = nullptr);

    QString testoIntero() const { return m_testo; }
    void impostaTestoIntero(const QString &testo);
    // `testo` as shown at `larghezza` with this font, in at most `righe` lines.
    static QString tronca(const QString &testo, const QFont &font, int larghezza, int righe);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int larghezza) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void aggiorna();
    QString m_testo;
    int m_righe;
};

} // namespace tk
