#pragma once
// One notice-board message for a member: title, date, text and the attachments
// section read-only: the tiles (pictures decoded once, off the UI thread, at tile
// size) under "Allegati:", nothing when there are none; a tap opens the attachment,
// downloading it first when needed. Returns nothing.
#include "json.h"

#include "toolkit/pagina.h"

class SezioneAllegati;

class DettaglioMessaggioUtentePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DettaglioMessaggioUtentePage(Json datiMessaggio, QWidget *genitore = nullptr);

    SezioneAllegati *sezioneAllegati() const { return m_allegati; }

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    const Json datiMessaggio;
    Json m_msgData;
    SezioneAllegati *m_allegati;
};
