#pragma once
// The instructor's athlete picker: the archers of "get_tessere" (no "base" row) with
// a search on card, name part 1 and name part 2 one by one; a tap opens the
// athlete's training hub. Loads once; the reply is read and its rows made on a
// worker (one tk::ElencoSchede, no widget per archer).
#include "json.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/pagina.h"

#include <QCoroTask>

class QLineEdit;

class GestioneAllenamentiAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GestioneAllenamentiAdminPage(QWidget *genitore = nullptr);

    const Json &arcieri() const { return _arcieri; }
    const Json &arcieriFiltrati() const { return _arcieriFiltrati; }
    bool caricamento() const { return _caricamento; }
    QLineEdit *campoRicerca() const { return _controllerRicerca; }
    tk::ElencoSchede *elenco() const { return m_elenco; }

    QCoro::Task<> _caricaArcieri();
    void _filtraArcieri(const QString &testo);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    void apri(int riga);

    bool _caricamento = true;
    Json _arcieri = Json::array();
    Json _arcieriFiltrati = Json::array();
    QLineEdit *_controllerRicerca = nullptr;
    tk::ElencoSchede *m_elenco = nullptr;
    tk::ModelloSchedeFisse *m_modello = nullptr;
};
