#pragma once
// tk::PulsanteFlottante: the round floating action button (primary colour,
// white icon, soft shadow). A page gets its own with `Pagina::pulsanteFlottante()`
// (placed bottom right, above the bottom bar) and shows/hides it from build.
// Reached by Tab, it shows the focus ring; Space and Return press it.
//
//     auto *fab = pulsanteFlottante();
//     fab->imposta("add", "Aggiungi Arco", [this] { mostraAggiungiArco(); });
//     impostaPulsanteFlottanteVisibile(paginaCorrente == 0);
//     fab->impostaEtichetta("Nuovo");   // extended: icon and label
#include <QAbstractButton>
#include <functional>

namespace tk {

class PulsanteFlottante : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PulsanteFlottante(QWidget *genitore = nullptr);

    // Icon name (Material), tooltip, action (replaces the previous action).
    void imposta(const QString &icona, const QString &suggerimento, std::function<void()> azione);
    QString nomeIcona() const { return m_icona; }
    // A label beside the icon makes the extended pill-shaped button ("" = round).
    void impostaEtichetta(const QString &etichetta);
    QString etichetta() const { return m_etichetta; }

    QSize sizeHint() const override;
    // The height a page's floating button takes over the bottom of its content
    // (the button and its margin): a list keeps this much room under its last row.
    static int spazioRiservato();

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QString m_icona;
    QString m_etichetta;
    std::function<void()> m_azione;
    bool m_sopra = false;
};

} // namespace tk
