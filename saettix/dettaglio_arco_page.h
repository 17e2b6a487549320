#pragma once
// The bow editor: one bow of `Archi` as text fields in collapsible sections,
// chosen by the bow type (the table `schedaArco`, read by `campiPerTipo`). Every
// keystroke goes into the bow in the record; 1500 ms after the last one the
// whole list is sent with `set_archi` through SalvataggioScheda. The title bar
// shows "Salvataggio...", "Salvato ✓" (cleared after 2 s) or "Errore ❌".
//
// The bow is found by identity, not by its stored position: RiferimentoArco
// keeps the position and the bow as last read or written, and is resolved at
// each redraw and write. A bow that is gone (deleted elsewhere, or changed on
// another device and reloaded) gets nothing written: the page says
// "Questo arco non è più presente." and its fields turn read-only.
// Back waits for the pending save, then closes with true.
#include "json.h"
#include "salvataggio_scheda.h"
#include "tipi_server.h"

#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

class QTimer;

// A bow of `Archi` opened by position, found again by its content.
struct RiferimentoArco
{
    int indice = 0;
    Json atteso;   // the bow as last read or written

    static RiferimentoArco apri(int indice);
    // The bow at `indice` when it still equals `atteso`, else the first equal one; nullptr when gone.
    SchedaArco *trova();
};

class DettaglioArcoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DettaglioArcoPage(int indiceArco, QWidget *genitore = nullptr);

    bool richiestaIndietro() override;
    QString statoSalvataggio() const { return m_statoSalvataggio; }
    bool arcoPresente() const { return m_presente; }

    // Labels of the fields a bow type shows, section by section (tests, the card).
    static QStringList sezioni();
    static QList<QPair<QString, QString>> campiPerTipo(const QString &tipo);   // (section, label)

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    QWidget *_creaCampo(const QString &etichetta, const QString &chiave, bool isAgg = false, int maxLines = 1);
    void scrivi(const QString &chiave, bool isAgg, const QString &testo);
    void impostaStato(const QString &stato);
    void arcoAssente();
    QCoro::Task<> esciDopoSalvataggio();

    const int indiceArco;
    RiferimentoArco m_riferimento;
    QString m_tipo = QStringLiteral("Sconosciuto");
    QString m_statoSalvataggio;
    QMap<QString, QWidget *> m_controllers;
    QMap<QString, bool> m_aperte;
    QTimer *m_pulisciStato = nullptr;
    bool m_presente = true;
    bool m_uscitaInCorso = false;
    bool m_inAggiornamento = false;
    SalvataggioScheda m_salvataggio;   // last: destroyed first, its flush still finds the state
};
