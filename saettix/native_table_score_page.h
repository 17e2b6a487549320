#pragma once
// The score sheet as a paper-like table: one row per end, the end total, the
// running total and two counters of top scores, typed with an on-screen keyboard.
// The physical keyboard types the same values: digits, "X" and "M" enter the
// key of that value (a digit that begins a longer key, the "1" of "10", waits
// for the next digit, Return or a short pause; "0" alone is "10"), Backspace is
// the cancel key and Left / Right are the arrows. The page keeps the focus: the
// on-screen keys do not take it.
//
// Every change is written back as a new table link 300 ms after the last key
// (debounced), into the archer record and to the server, or in Lite mode into
// the Lite trainings file (ArchivioLite::attivo()). A pending change is also
// saved at once when the user goes back (the page pops only after the save; a
// failed save keeps it open), when the application goes inactive, hidden or
// paused, and when the page is disposed. Saves not started by the back action
// never throw: their failures are one console line, and a save still running
// when the application quits is finished within a bounded wait (local copy
// first). Read-only pages never save.
//
//     nav->push(new NativeTableScorePage(link, {.indiceAllenamento = i, .indiceScore = s, .indiceLista = l}));
//
// In the record, the page follows its sheet: a reload that brings another device's change
// is shown when nothing typed here waits to be saved; what was typed meanwhile is merged
// with the stored sheet end by end when it is written (ends added on both devices are
// both kept, one after the other), and an end changed on both devices is told.
//
// The table and the keyboard are widgets of their own (`tabella_score.h`,
// `tastiera_score.h`), made from the page's state at every build.
#include "allenamenti_archivio.h"
#include "link_score.h"
#include "opzioni_score.h"
#include "salvataggio_scheda.h"
#include "tabella_score.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QTimer>

// Where the sheet is stored: the archer record, or the Lite trainings file.
enum class ArchivioScore { Record, Lite };

class NativeTableScorePage : public tk::Pagina
{
    Q_OBJECT
public:
    // `indiceScore` and `indiceLista` are unused in Lite mode, where
    // `indiceAllenamento` is the training's index in the Lite trainings file.
    NativeTableScorePage(QString linkScore, OpzioniScore opzioni, ArchivioScore archivio = ArchivioScore::Record,
                         QWidget *genitore = nullptr);
    ~NativeTableScorePage() override;

    using TotaliVolee = ::TotaliVolee;

    // State, read-only.
    TipoTabella tipo() const { return m_scheda.formato.tipo; }
    int numeroVolee() const { return m_scheda.formato.volee; }
    int freccePerVolee() const { return m_scheda.formato.freccePerVolee; }
    int totaleFrecce() const { return m_scheda.formato.celle(); }
    const QStringList &celle() const { return m_scheda.celle; }
    QString nome() const { return m_scheda.nome; }
    QString tessera() const { return m_scheda.tessera; }
    QString giorno() const { return m_scheda.giorno; }
    int cursore() const { return m_cursore; }
    bool tastieraVisibile() const { return m_tastieraVisibile; }
    bool salvataggioInAttesa() const;
    // The link as last stored (the opened one until the first save).
    QString linkCorrente() const { return m_linkCorrente; }

    TotaliVolee calcolaVolee(int volee) const;
    int totaleGenerale() const;

    bool richiestaIndietro() override;

signals:
    // A save stored `link` (the record or the Lite file was written).
    void salvato(const QString &link);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void parseUrl(const QString &link);
    void inserisciValore(const QString &valore);
    void cancellaValore();
    void _triggerSalvataggio() { m_salvataggio.modificato(); }   // the debounced save
    void spostaCursore(int passo);
    // A typed digit, "X" or "M"; the pending digits are entered when they make a key.
    void digitato(const QString &carattere);
    void confermaDigitati();
    // Rebuilds the link and writes it into the record (or the Lite file).
    SalvataggioScheda::Scrittura scrivi();
    // The record's sheet changed elsewhere: shown, unless a change here waits to be saved.
    void seguiRecord();
    void adotta(const QString &link, const QList<int> &dove, const QList<int> &contese);

    QWidget *_buildWrapper();
    QWidget *_buildTabella();
    QWidget *_buildTastiera();

    const QString m_linkScore;
    const int m_indiceAllenamento;
    const int m_indiceScore;
    const int m_indiceLista;
    const bool m_solaLettura;
    const bool m_modalitaLite;

    SchedaTabella m_scheda;
    QString m_linkCorrente;
    QString m_scritto;   // the cells as last read or written, as a link: a change here differs
    ArchivioAllenamenti::RiferimentoScore m_riferimento;
    int m_cursore = 0;
    bool m_tastieraVisibile = true;
    QWidget *m_pannelloTastiera = nullptr;   // in the current area, or nullptr
    QString m_digitati;                       // typed digits that begin a longer key
    QTimer m_attesaDigitati;
    QWidget *m_tabella = nullptr;
    QMetaObject::Connection m_ascoltoRecord;
    bool m_chiusa = false;
    // Last: destroyed first, so that its flush still finds the sheet.
    SalvataggioScheda m_salvataggio;
};
