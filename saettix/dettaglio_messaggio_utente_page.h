#pragma once
// One notice-board message for a member: title, date, text and the attachments
// as tiles (pictures decoded once, off the UI thread, at tile size); a tap opens
// the attachment, downloading it first when needed. Returns nothing.
#include "json.h"
#include "trasferimento_a_pacchetti.h"

#include "toolkit/pagina.h"

#include <QHash>
#include <QImage>

class DettaglioMessaggioUtentePage : public tk::Pagina
{
    Q_OBJECT
public:
    static constexpr int latoTessera = 160;

    explicit DettaglioMessaggioUtentePage(Json datiMessaggio, QWidget *genitore = nullptr);

    const QList<VoceAllegato> &allegati() const { return _allegati; }
    bool inCaricamento() const { return _inCaricamento; }
    QImage anteprima(int indice) const { return m_anteprime.value(indice); }
    QCoro::Task<> _apriAllegato(int indice);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> _scaricaInfoImmagini();
    QWidget *tessera(int indice);

    const Json datiMessaggio;
    Json _msgData;
    bool _inCaricamento = true;
    QList<VoceAllegato> _allegati;
    QHash<int, QImage> m_anteprime;
};
