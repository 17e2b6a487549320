#pragma once
// tk::CampoTesto: an outlined text field with its label above, an optional
// "show/hide" eye for passwords and an error line below. The eye is a button
// at the field's right edge, reached by Tab right after the field and pressed
// by Space or Return.
//
//     m_tessera = conserva(new tk::CampoTesto("💳 Tessera"));
//     m_tessera->impostaSoloNumeri(true);
//     m_password = conserva(new tk::CampoTesto("🔐 Password", tk::CampoTesto::Password));
//     QString t = m_tessera->testo();
//     connect(m_tessera->editor(), &QLineEdit::textChanged, ...);
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tk {

class CampoTesto : public QWidget
{
    Q_OBJECT
public:
    enum Tipo { Normale, Password };
    explicit CampoTesto(const QString &etichetta = {}, Tipo tipo = Normale, QWidget *genitore = nullptr);
    // A list's search field: the search icon in front, the clear button, `suggerimento`;
    // `cambiato` gets every text typed.
    static CampoTesto *ricerca(const QString &nome, const QString &suggerimento,
                               std::function<void(const QString &)> cambiato);

    QLineEdit *editor() const { return m_editor; }
    QString testo() const;
    void impostaTesto(const QString &t);
    void impostaEtichetta(const QString &t);
    void impostaSuggerimento(const QString &placeholder);
    void impostaErrore(const QString &errore);     // "" hides it
    void impostaSoloNumeri(bool si);
    // Password fields: whether the text is shown (the eye toggles it).
    void impostaVisibile(bool visibile);
    bool testoVisibile() const { return m_visibile; }
    QToolButton *occhio() const { return m_occhio; }   // null unless Password

signals:
    void visibilitaCambiata(bool visibile);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void disponiOcchio();
    void aggiornaOcchio();

    QLabel *m_etichetta;
    QLineEdit *m_editor;
    QLabel *m_errore;
    QToolButton *m_occhio = nullptr;
    bool m_visibile = true;
};

} // namespace tk
