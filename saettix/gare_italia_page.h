#pragma once
// The search over the national competition calendar: a quick search by region
// (this season) and an advanced search by period, regions, types and event
// class. Both open GareRegionePage on the address they build. Inside the Lite
// mode (`daLite`) the page has no title bar and hands the flag on.
#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPixmap>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class GareItaliaPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GareItaliaPage(bool daLite, QWidget *genitore = nullptr);

    const bool daLite;

    using Opzioni = std::vector<std::pair<QString, QString>>;   // value -> label, in order
    static const std::vector<std::pair<QString, int>> &regioni();
    static const Opzioni &tipiGara();
    static const Opzioni &classiEvento();

    std::optional<std::pair<QDate, QDate>> m_periodo;
    QStringList m_regioniSelezionate;
    QStringList m_tipiSelezionati;
    std::optional<QString> m_classeSelezionata;

    // The request addresses (the quick one on DatiGlobali::oggi()).
    static QString urlRicercaRapida(int idRegione);
    QString urlRicercaAvanzata() const;
    QString testoPeriodo() const;

    void eseguiRicercaRapida(const QString &nome, int id);
    void eseguiRicercaAvanzata();
    QCoro::Task<> mostraMultiSelect(QString titolo, Opzioni opzioni, QStringList *selezione);
    QCoro::Task<> scegliPeriodo();
    void resetta();
    // 34 x 34; `trovata` false when the region's image did not load (the fallback).
    static QPixmap getIconaRegione(const QString &nome, bool *trovata = nullptr);
    // The grid's columns for an available width.
    static int colonneGriglia(int larghezza);

protected:
    void costruisci(QWidget *area) override;

private:
    bool m_avanzataAperta = false;
};
