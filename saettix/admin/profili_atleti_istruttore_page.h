#pragma once
// The instructor's read-only look at the club's athletes: the archer list with a
// search field (one tk::ElencoSchede, the reply read and its rows made on a
// worker), and one archer's profile (data, custom fields, bows and arrows).
// Nothing is written to the server.
#include "json.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/pagina.h"

#include <QByteArray>

#include <optional>
#include <qcorotask.h>

class QLineEdit;

class ProfiliAtletiIstruttorePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit ProfiliAtletiIstruttorePage(QWidget *genitore = nullptr);

    bool caricamento() const { return _caricamento; }
    const Json &arcieri() const { return _arcieri; }
    const Json &arcieriFiltrati() const { return _arcieriFiltrati; }
    QLineEdit *campoRicerca() const { return _controllerRicerca; }
    tk::ElencoSchede *elenco() const { return m_elenco; }

    void _filtraArcieri(const QString &testo);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> _caricaArcieri();
    void apri(int riga);

    bool _caricamento = true;
    Json _arcieri = Json::array();
    Json _arcieriFiltrati = Json::array();
    QLineEdit *_controllerRicerca = nullptr;
    tk::ElencoSchede *m_elenco = nullptr;
    tk::ModelloSchedeFisse *m_modello = nullptr;
};

class DettaglioProfiloArcierePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DettaglioProfiloArcierePage(QString tesseraArciere, QWidget *genitore = nullptr);

    bool caricamento() const { return _caricamento; }
    const std::optional<Json> &profilo() const { return _profilo; }
    bool haFoto() const { return _foto.has_value(); }

    // A label and its value; no widget at all when the value is blank.
    static QWidget *_buildInfoRow(const QString &label, const QString &value, bool isLongText = false);

signals:
    void caricamentoFinito();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> _caricaDati();
    QWidget *intestazione();
    QWidget *cardArco(const Json &arco);

    const QString m_tesseraArciere;
    std::optional<Json> _profilo;
    std::optional<QByteArray> _foto;
    bool _caricamento = true;
};
