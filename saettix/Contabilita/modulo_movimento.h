#pragma once
// ModuloMovimento: the fields of one movement, the one form of "Registra Movimento"
// (`Forma::Pagina`: type and method as segments, the amount on a tinted card beside the
// date box) and of the detail's "Modifica Movimento" (`Forma::Dialogo`: the date row, two
// drop-downs, the fields one under the other). Both read their fields the same way
// (`dati`) and offer the same suggestions: the categories and the archers of
// `SupportoMovimento::carica`, which reads the archers on a worker (`RigaTessera::carica`)
// and tells the user when a list could not be loaded.
//
//     auto carica = SupportoMovimento::carica(this);   // both lists, side by side
//     m_modulo->impostaSupporto(co_await carica);
//     const DatiMovimento d = m_modulo->dati();
//     if (!d.importo) ... d.importo.errore() ...       // Importo::leggiModulo's refusal
//     for (const QString &campo : d.campi())           // date to card, as the server wants them
//         comando << campo;
//
// Choosing "Uscita" unlinks the archer; the archer field shows only for "Entrata".
#include "Contabilita/importo.h"
#include "json.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QStringList>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QComboBox;
class QCompleter;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;
class SceltaArciere;
namespace tk { class CampoTesto; class Card; }

// The two suggestion lists of a movement's form.
struct SupportoMovimento
{
    QStringList categorie;          // `nome_categoria` of get_categorie_contabili, in order
    Json arcieri = Json::array();   // `RigaTessera` rows without "base"
    // Loads both; a list that fails stays empty, with a console line and a message on `pagina`.
    static QCoro::Task<SupportoMovimento> carica(QWidget *pagina);
};

// What the form holds, read as the commands carry it.
struct DatiMovimento
{
    QDate giorno;
    QString tipo, metodo;             // "Entrata"/"Uscita", "Contanti"/"Telematico"
    tk::Esito<Importo> importo = Importo();   // `Importo::leggiModulo` of the field
    QString categoria;                // trimmed, "||" as a blank
    QString descrizione;              // trimmed, "||" and line breaks as blanks
    std::optional<QString> tessera;   // the linked archer, income only
    QString etichetta;                // the archer field's text
    // Date, category, description, amount, type, method and card ("None"): the fields of
    // aggiungi_movimento and modifica_dettagli_movimento after their ids. Needs `importo`.
    QStringList campi() const;
    // Why the server would refuse it, as the user is told (both forms): the amount's reader,
    // then an amount not above zero, then an empty category; none when it can go.
    std::optional<QString> rifiuto() const;
};

class ModuloMovimento : public QWidget
{
    Q_OBJECT
public:
    enum class Forma { Pagina, Dialogo };
    explicit ModuloMovimento(Forma forma, QWidget *genitore = nullptr);

    // Working copies of a recorded movement (the dialog), with its archer's label.
    void impostaMovimento(const Json &movimento, const std::optional<QString> &etichetta);
    void impostaSupporto(const SupportoMovimento &supporto);
    void impostaData(QDate d);
    void impostaTipo(const QString &tipo);
    QString tipo() const { return m_tipo; }
    QDate data() const { return m_data; }
    std::optional<QString> tessera() const;
    DatiMovimento dati() const;

signals:
    void cambiato();   // type, method, date or the linked archer

private:
    void aggiorna();
    QCoro::Task<> scegliData();

    Forma m_forma;
    QString m_tipo = QStringLiteral("Uscita");
    QString m_metodoScelto = QStringLiteral("Telematico");
    QDate m_data = QDate::currentDate();

    tk::CampoTesto *m_importo = nullptr, *m_categoria = nullptr;
    QPlainTextEdit *m_descrizione = nullptr;
    SceltaArciere *m_arciere = nullptr;
    QStringListModel *m_categorie = nullptr;
    // Forma::Pagina
    QButtonGroup *m_tipi = nullptr, *m_metodi = nullptr;
    tk::Card *m_cardImporto = nullptr;
    QLabel *m_testoData = nullptr;
    // Forma::Dialogo
    QPushButton *m_pulsanteData = nullptr;
    QComboBox *m_sceltaTipo = nullptr, *m_sceltaMetodo = nullptr;
};
