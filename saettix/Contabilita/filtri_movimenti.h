#pragma once
// The search, filters and order of the movements tab, as a pure function over the
// decoded movements: indices into the list, which itself never changes.
//
// The date filter compares calendar dates: a movement dated on `dal` or on `al` is
// kept, and a change of the clock for daylight saving moves nothing.
#include "Contabilita/movimento_contabile.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct FiltriMovimenti
{
    QString ricerca;                               // on category and description, any case
    QString tipo = QStringLiteral("Tutti");        // "Tutti", "Entrata", "Uscita"
    QString metodo = QStringLiteral("Tutti");      // "Tutti", "Contanti", "Telematico"
    bool piuRecentiInAlto = true;
    std::optional<QDate> dal, al;

    // "Resetta Filtri" shows: a type, a method or a date differs from the defaults.
    bool filtriAttivi() const;
    bool operator==(const FiltriMovimenti &) const = default;
    // Back to the defaults, search excepted.
    void resetta();
};

std::vector<int> movimentiFiltrati(const std::vector<MovimentoContabile> &movimenti, const FiltriMovimenti &f);

// The list's order, oldest first: the `data_movimento` text compared character by
// character, then the id. Worked out once per load.
std::vector<int> ordineMovimenti(const std::vector<MovimentoContabile> &movimenti);
// `movimentiFiltrati` over that order, without sorting again. It stops early, with what
// it has so far, as soon as `fermato` returns true (a newer search replaced this one).
std::vector<int> movimentiFiltrati(const std::vector<MovimentoContabile> &movimenti, const std::vector<int> &ordine,
                                   const FiltriMovimenti &f, const std::function<bool()> &fermato = {});

// A date as the accounting screens show it: 5/3/2024.
QString dataBreve(const QDate &d);
