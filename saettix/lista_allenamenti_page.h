#pragma once
// One of the two training lists of the archer record (`vet`[1] personal, `vet`[2]
// assigned): newest first, grouped under month headers; a tap opens the detail.
// The personal list also creates trainings ("Nuovo") and deletes them after a
// confirmation. Rebuilt on every change of `DatiGlobali::triggerAggiornamento`.
// The rows are painted by one tk::ElencoSchede (headers and cards), whose row
// keys are the trainings' stored positions.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

namespace tk {
class ElencoSchede;
class ModelloSchedeFisse;
}

class ListaAllenamentiPage : public tk::Pagina
{
    Q_OBJECT
public:
    ListaAllenamentiPage(int indiceLista, QString nomeSezione, QWidget *genitore = nullptr);

    int indiceLista() const { return m_indiceLista; }

    // The date of a `data` text "d-M-yyyy"; out-of-range days and months carry
    // over; the current moment unless there are exactly three integer pieces.
    static QDateTime dataDaTesto(const QString &data);
    // The day of a `data` text as above; invalid where dataDaTesto gives now.
    static QDate giornoDi(const QString &data);
    static QString getNomeMese(int mese);
    // Material icon name of the row of a training type.
    static QString getIconaTipo(const QString &tipo);
    // Stored positions of the list's rows, later dates first (stable).
    static QList<int> ordineRighe(const Json &lista);

    // Asks, then deletes the training at `indice` of the personal list (found
    // again by identity after the question).
    QCoro::Task<> confermaEliminaAllenamento(int indice, QString data);

    tk::ElencoSchede *elenco() const { return m_elenco; }

protected:
    void costruisci(QWidget *area) override;

private:
    const int m_indiceLista;
    const QString m_nomeSezione;
    tk::ElencoSchede *m_elenco;
    tk::ModelloSchedeFisse *m_modello;
};
