#pragma once
// One board message for the staff: the card of the members' detail, the title and
// text edited in a dialog (pencil), and the attachments section, whose "Gestisci File"
// mode deletes attachments and sends new files or a camera photo. Returns whether
// anything changed. An upload that fails keeps the files not yet sent whole, shown as
// waiting with "Riprova" until they are sent or dropped, so no file reaches the
// message twice.
#include "json.h"

#include "toolkit/pagina.h"

#include <QCoroTask>

#include <optional>

class SezioneAllegati;
struct VoceAllegato;

class DettaglioMessaggioBachecaPage : public tk::Pagina
{
    Q_OBJECT
public:
    static constexpr int massimoAllegati = 10;

    explicit DettaglioMessaggioBachecaPage(Json datiMessaggio, QWidget *genitore = nullptr);

    const Json &msgData() const { return m_msgData; }
    SezioneAllegati *sezioneAllegati() const { return m_allegati; }
    bool modificato() const;

    QCoro::Task<> apriModificaTesto();

    bool richiestaIndietro() override;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<std::optional<QString>> percorsi(bool rileggi);
    QCoro::Task<bool> eliminaAllegato(VoceAllegato voce);

    const Json datiMessaggio;
    Json m_msgData;
    bool m_modificato = false;
    SezioneAllegati *m_allegati;
};
