#pragma once
// The chart of an archer's competitions by type: one bar of coloured segments,
// the total and a flowing legend, from "/GraficoMieGareJson.php" (fetched once
// per card number). A tap on a segment or a legend item opens the web chart of
// that type.
#include "json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QRect>
#include <QWidget>

#include <optional>

class QVBoxLayout;

class GraficoMieGare : public QWidget
{
    Q_OBJECT
public:
    explicit GraficoMieGare(QString tesseraArciere, QWidget *genitore = nullptr);

    // A new card number reloads; the same one does nothing.
    void impostaTessera(const QString &tessera);
    QString tesseraArciere() const { return m_tessera; }

    enum class Stato { Attesa, Errore, Vuoto, Dati };
    Stato stato() const { return m_stato; }

    // The reply as read: an object, or {"success":false} for a list or a scalar reply.
    // nullopt when the text is not JSON (a failed load).
    static std::optional<Json> leggiRisposta(const QString &testo);

    QString urlDati() const;
    QString urlGraficoWeb(const QString &tipo) const;
    void apriGraficoWeb(const QString &tipo);

    // The drawn segments and legend items (the area of the painted chart).
    struct Voce {
        QString tipo;
        int conteggio = 0;
        QColor colore;
        QRect segmento;          // on the bar
        bool etichetta = false;  // the count written on the segment
        QRect legenda;           // the legend item
    };
    QList<Voce> voci() const;
    QWidget *areaGrafico() const { return m_area; }

private:
    QCoro::Task<> recuperaDati();
    void mostra();

    QString m_tessera;
    Stato m_stato = Stato::Attesa;
    Json m_dati;
    quint64 m_generazione = 0;
    QVBoxLayout *m_col = nullptr;
    QWidget *m_area = nullptr;
};
