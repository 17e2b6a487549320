#pragma once
// Assigning a new training to an athlete: the day, the round type, how the points
// are entered, the instructions and the attachments of the instructor's library.
// "Assegna" appends the training to the server's fresh list (never to a stale
// copy) and closes with true.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QPair>
#include <QStringList>

class QPlainTextEdit;

class NuovoAllenamentoAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    NuovoAllenamentoAdminPage(QString tessera, Json allenamenti, QWidget *genitore = nullptr);

    // The modes of a macro category in order: (label, face code; "" for "Score").
    static QList<QPair<QString, QString>> modalitaPerCategoria(const QString &macroCategoria);

    QDate dataSelezionata() const { return m_data; }
    QString tipoGara() const { return m_tipoGara; }
    QString modalita() const { return m_modalita; }
    const QStringList &selezionati() const { return m_selezionati; }
    bool caricamento() const { return m_caricamento; }
    QPlainTextEdit *campoCoseDaFare() const { return m_coseDaFare; }

    void impostaData(QDate data);
    void impostaTipoGara(const QString &tipo);   // the mode goes back to "Score"
    void impostaModalita(const QString &etichetta);
    void impostaSelezionato(const QString &id, bool acceso);
    // The training "Assegna" would append now.
    Json allenamentoDaAssegnare() const;

    QCoro::Task<> caricaAllegati();
    QCoro::Task<> scegliDataAllenamento();
    QCoro::Task<> salva();

signals:
    void allegatiCaricati();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    const QString m_tessera;
    const Json m_allenamenti;
    QDate m_data;
    QString m_tipoGara = QStringLiteral("18 m");
    QString m_modalita = QStringLiteral("Score");
    QPlainTextEdit *m_coseDaFare = nullptr;
    Json m_libreria = Json::array();
    QStringList m_selezionati;
    bool m_caricamento = true;
    bool m_salvataggio = false;
};
