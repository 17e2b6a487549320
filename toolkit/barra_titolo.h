#pragma once
// tk::BarraTitolo: the orange title bar of a page (white text, title not centred).
// Get it with `Pagina::barraTitolo()` and configure it from build; setters are
// idempotent, so build may call them every time.
//
//     auto *b = barraTitolo();
//     b->impostaTitolo("Dettaglio Gara");
//     b->impostaAzioni({{.icona = "menu", .suggerimento = "Menu", .azione = [this] { apriDrawer(); }}});
//     b->impostaSfondo(assistenza ? tk::tema().sfondoBarraTitoloAssistenza : QColor());  // red / default
//     b->impostaSottotitolo("Bersaglio 3");       // a smaller second line ("" = none)
//     b->impostaWidgetTitolo(rigaLogoETesto);     // custom title (logo + text)
//     b->impostaSegno("cloud_off", "Modifiche non inviate");  // a quiet mark ("" hides it)
//
// An inner view of a page keeps the bar's own back arrow: impostaIndietro(
// Indietro::Sempre) and answer the page's richiestaIndietro(); no arrow of its own.
// The back arrow shows by itself when the page's navigator can pop
// (override with impostaIndietro); it runs the same back action as Esc.
// The leading menu button (impostaMenu) is for a drawer from the left.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace tk {

struct AzioneBarra
{
    QString icona;                 // Material icon name ("" = none)
    QString testo;                 // label: a text button when set ("Esci")
    QString suggerimento;          // tooltip
    std::function<void()> azione;  // none: a status shown (no Tab stop)
    bool grassetto = true;         // text buttons only
};

class BarraTitolo : public QWidget
{
    Q_OBJECT
public:
    enum class Indietro { Auto, Sempre, Mai };

    explicit BarraTitolo(QWidget *genitore = nullptr);

    void impostaTitolo(const QString &titolo);      // plain text
    QString titolo() const { return m_testoTitolo; }
    void impostaDimensioneTitolo(int pixel);        // default from the theme (20)
    void impostaSottotitolo(const QString &testo);  // plain text under the title; "" hides it
    QString sottotitolo() const { return m_testoSottotitolo; }
    void impostaWidgetTitolo(QWidget *w);           // replaces the text title (nullptr: back to text)
    void impostaAzioni(std::vector<AzioneBarra> azioni);
    // A small status mark before the actions: an icon with its tooltip (also its
    // accessible name), never focused or pressed; an empty icon hides it.
    void impostaSegno(const QString &icona, const QString &suggerimento = {});
    QLabel *segno() const { return m_segno; }   // nullptr until first set
    void impostaSfondo(QColor colore);              // invalid colour = theme's title bar
    void impostaIndietro(Indietro modo);
    // Leading button (a drawer's menu, a selection's close); empty = none.
    void impostaMenu(std::function<void()> azione, const QString &icona = QStringLiteral("menu"),
                     const QString &suggerimento = QStringLiteral("Menu"));

    QToolButton *pulsanteIndietro() const { return m_indietro; }
    QList<QToolButton *> pulsantiAzione() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    // Moves the focus off an action of the old set before it goes (`firma`: that action's).
    void lasciaFuoco(const std::vector<AzioneBarra> &azioni, const QString &firma);
    void aggiornaIndietro();
    void aggiornaColori();
    QHBoxLayout *m_riga = nullptr;
    QToolButton *m_indietro = nullptr;
    QToolButton *m_menu = nullptr;
    QWidget *m_bloccoTitolo = nullptr;
    QLabel *m_titolo = nullptr;
    QLabel *m_sottotitolo = nullptr;
    QString m_testoSottotitolo;
    QPointer<QWidget> m_widgetTitolo;
    QWidget *m_azioni = nullptr;
    QHBoxLayout *m_rigaAzioni = nullptr;
    QLabel *m_segno = nullptr;
    QString m_testoTitolo;
    QString m_firmaAzioni;
    std::function<void()> m_azioneMenu;
    QColor m_sfondo;
    int m_dimTitolo = 0;
    Indietro m_modoIndietro = Indietro::Auto;
};

} // namespace tk
