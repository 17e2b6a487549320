#pragma once
// The PDF of the period report: A4 portrait, 40 pt margins, header and footer on every
// page ("Pagina n di N": laid out first, then painted), drawn with QPdfWriter and
// QPainter; the bytes go to the printing plug-in's preview under the document name.
// It computes nothing: every total comes from the caller.
//
//     GeneratorePdf::mostraAnteprima(dati);        // not awaited by the report tab
//     QByteArray pdf = GeneratorePdf::componi(dati, logo);   // the bytes alone
#include "Contabilita/resoconto.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

// The inputs of the PDF report, named (cash and bank are never mixed up by position).
struct DatiStampa
{
    VociImporto entrate, uscite;   // already without the excluded names
    bool mostraCassaBanca = true, mostraPatrimonio = true;
    QString nomeEsercizio, periodo;
    Importo totaleEntrate, totaleUscite, risultato;
    Importo saldoCassa, saldoBanca, patrimonioTotale;
};

class GeneratorePdf
{
public:
    GeneratorePdf() = delete;

    // Builds the document and opens the print preview; completes when it closes.
    static QCoro::Task<> mostraAnteprima(DatiStampa dati);
    // The PDF bytes; `logo` may be null (no logo in the footer).
    static QByteArray componi(const DatiStampa &dati, const QImage &logo);
    // "Resoconto_Contabile_<name>.pdf", with / \ : * ? " < > | as "_".
    static QString nomeDocumento(const QString &nomeEsercizio);
    // The web address in the footer.
    static QString indirizzoSito();
};
