#pragma once
// "Dettaglio Oggetto": one warehouse item with its free quantity, its photos and its
// loan history. The page works on its own copy of the item (`_artData`); the edit
// dialog changes its data, the management mode adds and deletes photos. Result on
// closing, by the arrow or the back action alike: true when anything changed.
#include "json.h"
#include "toolkit/pagina.h"
#include "trasferimento_a_pacchetti.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>

namespace tk {
class ElencoSchede;
class ModelloSchedeFisse;
}

class DettaglioArticoloMagazzinoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DettaglioArticoloMagazzinoPage(Json articolo, QWidget *genitore = nullptr);

    const Json &artData() const { return _artData; }
    const QList<VoceAllegato> &immagini() const { return _immagini; }
    const Json &storico() const { return _storico; }
    bool caricamentoFoto() const { return _caricamentoFoto; }
    bool caricamentoStorico() const { return _caricamentoStorico; }
    bool gestioneFoto() const { return _gestioneFoto; }
    bool modificato() const { return _modificato; }

    QCoro::Task<> _eliminaFoto(QString path);
    QCoro::Task<> _aggiungiNuovaFoto();
    // Files chosen elsewhere than the dialog, sent as `_aggiungiNuoviFile` sends them.
    QCoro::Task<> aggiungiPercorsi(QStringList percorsi);
    void _apriModificaDati();
    void _eliminaArticolo();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    bool richiestaIndietro() override;

private:
    QCoro::Task<> _scaricaImmagini();
    QCoro::Task<> _caricaStorico();
    QCoro::Task<> _aggiungiNuoviFile();
    QCoro::Task<> anteprime();
    QCoro::Task<bool> invia(QString nomeMemorizzato, QString b64);
    QCoro::Task<> inviaModifica(QPointer<QWidget> dialogo, QString nome, QString descrizione, QString categoria,
                                qint64 quantita);
    QCoro::Task<> inviaEliminazione(QPointer<QWidget> dialogo);
    QString id() const;

    Json articolo;
    Json _artData;
    QList<VoceAllegato> _immagini;
    Json _storico = Json::array();
    bool _caricamentoFoto = true;
    bool _caricamentoStorico = true;
    bool _gestioneFoto = false;
    bool _modificato = false;
    QHash<QString, QImage> m_anteprime;   // by path
    tk::ElencoSchede *m_elencoStorico = nullptr;
    tk::ModelloSchedeFisse *m_modelloStorico = nullptr;
};
