#pragma once
// MovimentoContabile: one movement of an accounting year, the server's map kept as
// received plus what every screen derives from it, derived once when the list is
// decoded: the date (the ISO text before the first blank of `data_movimento`, else
// 1 January 1970), the amount in cents, the direction and the method.
//
//     auto r = decodificaMovimenti(utf8);           // "no", "" and "[]": no movements
//     if (!r) { tk::console("Errore caricamento movimenti: " + r.errore()); ... }
//     Saldi s = calcolaSaldi(anno, *r);             // opening balances + every movement
#include "Contabilita/importo.h"
#include "json.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <memory>
#include <vector>

struct MovimentoContabile
{
    // The server's map (shared: the detail screen edits the map the list holds).
    std::shared_ptr<Json> dati = std::make_shared<Json>(Json::object());
    QDate data;                 // never invalid
    QString testoData;          // `data_movimento` whole ("null" when absent): the sort key
    qint64 id = 0;              // `id_movimento`
    Importo importo;            // as received, without direction
    bool entrata = false;       // `tipo_movimento` is exactly "Entrata"
    bool contanti = false;      // `metodo_pagamento` is exactly "Contanti"
    QString tipo, metodo;       // as received ("" when absent)
    QString categoria;          // `nome_categoria`, "" when absent
    bool haCategoria = false;
    QString descrizione;        // "" when absent
    QString tessera;            // `tessera_arciere` as text, "" when null

    // The amount with its direction: negative for an expense.
    Importo conSegno() const { return entrata ? importo : -importo; }
    // Text of the date as shown: the part of `data_movimento` before the first blank.
    QString dataMostrata() const;
};

// The date rule alone, for any `data_movimento` value.
QDate dataDiMovimento(const Json &dataMovimento);

// Decodes the reply of get_movimenti_contabili in one pass: each movement's map and its
// fields come from the same parse (as movimentoDa would read that map). Fails when the
// reply is not a JSON list, an item is not an object or an `id_movimento` is not an
// integer. Touches no widget: the year screen runs it on a worker, on the reply's UTF-8
// bytes as they came (`chiediUtf8`), with no text of them made.
tk::Esito<std::vector<MovimentoContabile>> decodificaMovimenti(QByteArrayView utf8);
MovimentoContabile movimentoDa(Json mappa);

struct Saldi
{
    Importo cassa, banca;
};

// Opening balances of `anno` (absent or null: 0) plus every movement: "Entrata" adds,
// anything else subtracts; "Contanti" moves the cash, anything else the bank.
Saldi calcolaSaldi(const Json &anno, const std::vector<MovimentoContabile> &movimenti);
