#pragma once
// The trainings hub, page 3 of the home shell: the two training lists, the trend
// chart and a preview of the instructor's note. Rebuilt on every change of
// `DatiGlobali::triggerAggiornamento`; it only reads the archer record.
#include "toolkit/pagina.h"

#include <QPointer>
#include <QString>

#include "grafico_allenamenti_widget.h"

class PaginaAllenamenti : public tk::Pagina
{
    Q_OBJECT
public:
    explicit PaginaAllenamenti(QWidget *genitore = nullptr);

    // The note as the hub reads it: "Nessuna nota presente." when `vet` has no
    // fourth entry, it is null or blank.
    static QString testoNota();
    // The preview text: the note without "*", "_" and "#".
    static QString anteprimaNota(const QString &nota);
    GraficoAllenamentiWidget *grafico() const { return m_grafico; }

protected:
    void costruisci(QWidget *area) override;

private:
    QPointer<GraficoAllenamentiWidget> m_grafico;
    QString m_tesseraGrafico;
};

// The instructor's note in full, rendered as Markdown (no HTML, no selection).
class PaginaNotaIstruttore : public tk::Pagina
{
    Q_OBJECT
public:
    explicit PaginaNotaIstruttore(QString testoNota, QWidget *genitore = nullptr);
    // The Markdown source: every "\n" made a hard line break ("  \n").
    static QString markdown(const QString &testoNota);

protected:
    void costruisci(QWidget *area) override;

private:
    const QString m_testoNota;
};
