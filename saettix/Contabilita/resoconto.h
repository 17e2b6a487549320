#pragma once
// The report of a period as one pure function over the decoded movements: income and
// expense per category (or merge group) in order of first appearance, the totals, and
// cash and bank as they stood at the end of the period. Run when an input changes.
//
// A movement after `al` counts nowhere; one before `dal` counts for cash and bank only.
// A movement without category is "Varie". Exclusions only shape what is printed
// (the caller's `VociImporto::senza`), never the totals.
#include "Contabilita/movimento_contabile.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// An ordered map of name to amount: a vector in insertion order plus an index.
class VociImporto
{
public:
    void aggiungi(const QString &nome, Importo importo);
    const std::vector<std::pair<QString, Importo>> &voci() const { return m_voci; }
    bool isEmpty() const { return m_voci.empty(); }
    std::optional<Importo> valore(const QString &nome) const;
    // The same entries less the excluded names.
    VociImporto senza(const QSet<QString> &esclusi) const;

private:
    std::vector<std::pair<QString, Importo>> m_voci;
    QHash<QString, int> m_indice;
};

// Merge groups in insertion order: group name -> category names.
using GruppiAccorpati = std::vector<std::pair<QString, QStringList>>;
// Sets group `nome` (replacing an existing group's list in its place).
void impostaGruppo(GruppiAccorpati &gruppi, const QString &nome, const QStringList &categorie);

struct ParametriResoconto
{
    std::optional<QDate> resocontoDal, resocontoAl;
    GruppiAccorpati gruppiAccorpati;
    bool operator==(const ParametriResoconto &) const = default;
};

struct Resoconto
{
    VociImporto entrate, uscite;
    Importo totaleEntrate, totaleUscite, risultato;
    Importo saldoCassa, saldoBanca, patrimonioTotale;
};

Resoconto calcolaResoconto(const Json &anno, const std::vector<MovimentoContabile> &movimenti,
                           const ParametriResoconto &p);

// "Tutto l'anno", or "Periodo analizzato: dal 5/3/2024 al Fine".
QString testoPeriodo(const std::optional<QDate> &dal, const std::optional<QDate> &al);

// The categories of the movements ("Varie" for none), once each in order of first
// appearance, less those standing in a group: the merge dialog's free entries.
QStringList categorieLibere(const std::vector<MovimentoContabile> &movimenti, const GruppiAccorpati &gruppi);
