#pragma once
// The archer's bows: page 0 of the home shell, under its heading.
//
// Reads `Archi` of DatiGlobali::arciere afresh at every build (no copy): moves
// and deletions change that list in place and are sent with `set_archi`.
// Redraws with the shell (`DatiGlobali::triggerAggiornamento`, e.g. after a reload) and after
// its own changes. Each card: the tinted icon of the bow type, "Arco " + tipo,
// the model line, the ⋮ menu ("Porta su", "Porta giù", "Elimina") and
// "Visualizza / Modifica", which opens DettaglioArcoPage and redraws on return.
// A long press on a card drags it to another place.
//
// The add dialog (`mostraAggiungiArco`, opened by the shell's add button)
// appends the new bow only once the server has taken the list with it, so a
// retry after a failure never adds it twice.
#include "json.h"
#include "tipi_server.h"

#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QIcon>
#include <QString>

#include <functional>

class ElencoArchiPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit ElencoArchiPage(QWidget *genitore = nullptr);

    // Asset path of a bow type's icon (case ignored; unknown: the fallback).
    static QString getPathIconaPerArco(const QString &tipo);
    // The SVG icon in one tint, `lato` pixels square.
    static QPixmap iconaArco(const QString &tipo, int lato, const QColor &tinta, qreal dpr = 1);
    // "Modello non specificato", `arco` or `riser` (see the card).
    static QString testoModello(const SchedaArco &arco);
    // "Modello: " + model [+ " • " + pounds + " lbs"].
    static QString lineaModello(const SchedaArco &arco);

    // The add dialog over `da`; `connesso` tells whether the shell is connected.
    static void mostraAggiungiArco(QWidget *da, std::function<bool()> connesso);

    QCoro::Task<> spostaArco(int indice, int passo);
    // Moves a bow from `da` to `a`, counted in the list without it (a drop).
    QCoro::Task<> spostaA(int da, int a);
    QCoro::Task<> confermaEliminaArco(int indice, QString modello);
    QCoro::Task<> apriEditor(int indice);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QWidget *cardArco(const SchedaArco &arco, int indice, int totale);
    QCoro::Task<> salvaArchiAggiornati();
};
