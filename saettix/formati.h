#pragma once
// Money and dates as the club's pages show them.
//
//     Importo dovuto = Importo::da(riga, "totale_dovuto");   // rounded to cents when read
//     Importo debito = dovuto - Importo::da(riga, "totale_pagato");
//     debito.testo();    // "€30,00"      debito.cifre();  // "30,00"
//     formattaDataIt(json::qstr(voce["data_scadenza"]));    // "30/06/2024" or "Nessuna"
//
// Amounts are whole cents from the moment they are read: sums and comparisons
// never see the binary remainders of decimals (10.05 + 10.15 is 20,20).
#include "json.h"

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <optional>

class Importo
{
public:
    constexpr Importo() = default;
    static constexpr Importo inCentesimi(qint64 c) { Importo i; i.m_centesimi = c; return i; }
    // A JSON number rounded to the cent; absent, null or not a number is 0.
    static Importo da(const Json &oggetto, const char *chiave);
    static Importo daNumero(double valore);

    qint64 centesimi() const { return m_centesimi; }
    // "1234,00": two decimals, a comma, no thousands separator.
    QString cifre() const;
    // "€" + cifre().
    QString testo() const;
    // The amount as a JSON number written from the cents (12.5, 1234).
    Json json() const;

    friend constexpr Importo operator+(Importo a, Importo b) { return inCentesimi(a.m_centesimi + b.m_centesimi); }
    friend constexpr Importo operator-(Importo a, Importo b) { return inCentesimi(a.m_centesimi - b.m_centesimi); }
    friend constexpr auto operator<=>(Importo a, Importo b) = default;

private:
    qint64 m_centesimi = 0;
};

// An ISO 8601 date or date-time (the time after "T" or a blank); nullopt otherwise.
std::optional<QDate> dataIso(const QString &testo);

// A loan date: null, "", "None" or "null" give "Nessuna"; an ISO date or
// date-time gives "dd/MM/" + the year; any other text comes back as it is.
QString formattaDataIt(const QString &testo);
// Whether a loan date means "no date" (the four texts above).
bool dataAssente(const QString &testo);
