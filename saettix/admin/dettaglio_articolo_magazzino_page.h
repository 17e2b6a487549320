#pragma once
// "Dettaglio Oggetto": one warehouse item with its free quantity, its photos and its
// loan history. The page works on its own copy of the item (`m_artData`); the edit
// dialog changes its data, the attachments section's "Gestisci Foto" mode adds and
// deletes photos. Result on closing, by the arrow or the back action alike: true when
// anything changed.
#include "json.h"
#include "tipi_server.h"
#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>

#include <optional>

class SezioneAllegati;
struct VoceAllegato;
namespace tk {
class ElencoSchede;
class ModelloSchedeFisse;
}

class DettaglioArticoloMagazzinoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DettaglioArticoloMagazzinoPage(ArticoloMagazzino articolo, QWidget *genitore = nullptr);

    const Json &artData() const { return m_artData; }
    SezioneAllegati *sezioneAllegati() const { return m_allegati; }
    const Json &storico() const { return m_storico; }
    bool caricamentoStorico() const { return m_caricamentoStorico; }
    bool modificato() const;

    void apriModificaDati();
    void eliminaArticolo();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    bool richiestaIndietro() override;

private:
    QCoro::Task<> caricaStorico();
    QCoro::Task<std::optional<QString>> percorsi();
    QCoro::Task<bool> eliminaFoto(VoceAllegato voce);
    QCoro::Task<> inviaModifica(QPointer<QWidget> dialogo, QString nome, QString descrizione, QString categoria,
                                qint64 quantita);
    QCoro::Task<> inviaEliminazione(QPointer<QWidget> dialogo);
    QString id() const;

    Json articolo;
    ArticoloMagazzino m_artData;
    Json m_storico = Json::array();
    bool m_caricamentoStorico = true;
    bool m_modificato = false;
    SezioneAllegati *m_allegati;
    tk::ElencoSchede *m_elencoStorico = nullptr;
    tk::ModelloSchedeFisse *m_modelloStorico = nullptr;
};
