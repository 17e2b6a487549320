#pragma once
// Trainings inside the archer record (`DatiGlobali::arciere["vet"]`) and the one
// set of storing steps that every saver of `vet` runs.
//
// `vet`: [0] followed competitions, [1] personal trainings, [2] trainings assigned
// by the instructor, [3] the instructor's note (Markdown text). No model classes:
// screens read and edit the JSON in place, then call `salvaVet`.
//
// Pointers returned here point into `DatiGlobali::arciere`: use them before the
// next co_await, never across one (a reload replaces the record). `salvaVet` is the
// road that `SessioneUtente::inviaInSospeso` takes for a pending `vet`, and `registraRicarica`
// hears of every reload (`DatiGlobali::seguiRicariche`): both registered when the
// program loads.
#include "archivio_record.h"
#include "fusione_record.h"
#include "json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ArchivioAllenamenti {

enum PosizioneVet : int {
    gareSeguite = 0,
    allenamentiPersonali = 1,
    allenamentiAssegnati = 2,
    notaIstruttore = 3,
};

// ---- Reading ----------------------------------------------------------------

// The list at `posizione` of `vet`, or an empty list when `vet` is missing, too
// short or holds something else there. Never changes the record.
const Json &lista(int posizione);
// The instructor's note, "" when absent.
QString nota();

// ---- Type label -------------------------------------------------------------

// Face codes that follow the macro category in `tipo` ("Indoor, V.40cmR.").
const QStringList &codiciVisuale();
// "Visuale Intera", "Visuale Ridotta (Tripla)", "Visuale Ridotta" or "Visuale HF";
// an unknown code reads as "Visuale Intera".
QString etichettaVisuale(const QString &codice);
// The label the lists and the detail show: "18 m (Visuale Ridotta (Tripla))",
// "1440 Round (FITA)", or the `tipo` text when there is no `tipo_gara_ufficiale`.
QString etichettaTipo(const Json &allenamento);
// The instructor's label: the face code raw, "1440 Round (FITA) (V.122cm)".
QString etichettaTipoIstruttore(const Json &allenamento);

// ---- Attachments in `cose_da_fare` (the text itself: cose_da_fare.h) -------

// An attachment id fit for a command and a file name: 1 to 18 ASCII digits.
// Any other text writes one console line ("Id allegato non valido: " + the id).
bool idAllegatoValido(const QString &id);

// ---- Training record --------------------------------------------------------

struct DatiAllenamento
{
    QString data = {};             // "dd-MM-yyyy"
    QString coseDaFare = {};
    QString descrizione = {};
    QString tipo = {};             // macro category, optionally ", " + face code
    QString tipoGaraUfficiale = {};
    bool allenamentoPrivato = false;   // true: the instructor sees it
};
// A `SchedaAllenamento` with its keys in the stored order and an empty `score`.
Json nuovaSchedaAllenamento(const DatiAllenamento &dati);

// ---- Writing ----------------------------------------------------------------

// The list at `posizione` for writing: `vet` is created when missing (or null),
// extended with empty slots up to `posizione`, and a null slot becomes [].
// nullptr when the record, `vet` or the slot holds something that is not a list.
Json *listaPerScrittura(int posizione);

// ---- Following the trainings across a reload ---------------------------------

// The record was replaced: `personali` and `assegnati` tell where each training of the
// old lists 1 and 2 went (-1: gone); `nota` false when nobody knows (a local copy read,
// another archer's record). Starts a new generation.
void registraRicarica(FusioneRecord::Corrispondenza personali, FusioneRecord::Corrispondenza assegnati,
                      bool nota);
int generazioneRecord();
// Where the training at `indice` of list `indiceLista` in generation `da` is now: its
// index, -1 when a reload dropped it, nullopt when that is not known.
std::optional<int> seguiAllenamento(int indiceLista, int indice, int da);

// A training opened by position, followed through every reload by where the merge put
// it (`seguiAllenamento`); when that is not known, or after a change made here, it checks
// that the entry still is the same training (same `data`, `tipo` and
// `tipo_gara_ufficiale`) and else looks for it in the same list. When it is gone it
// writes nothing and writes one console line; a training that a reload dropped stays gone.
struct RiferimentoAllenamento
{
    int indiceLista = allenamentiPersonali;
    int indiceAllenamento = 0;
    QString identita;   // identitaAllenamento() of the training opened
    int generazione = 0;   // of the record `indiceAllenamento` belongs to
    bool perso = false;    // a reload dropped it

    // Reference to the training now at that position (empty identity if none).
    static RiferimentoAllenamento apri(int indiceLista, int indiceAllenamento);
    static QString identitaAllenamento(const Json &allenamento);

    Json *trova();
    // Runs `cambia` on the training; false (nothing changed) when it is gone.
    bool modifica(const std::function<void(Json &)> &cambia);
};

// A score sheet opened by position (`vet`[lista][allenamento]["score"][score]).
// A write first checks that the entry still holds `linkAtteso` (what the page
// opened, last wrote or last took from the record) in the same training; otherwise it
// finds the sheet again by its link in the same list, and then as the same sheet
// (FusioneRecord::stessoFoglio) at its place in its training: there it was changed
// elsewhere (a reload brought another device's ends), and the write merges the two end
// by end (FusioneRecord::fondiFoglio). When it is gone it writes nothing and writes one
// console line. When several entries hold the same text, the one at the stored
// position wins, then the first in list order.
struct RiferimentoScore
{
    int indiceLista = allenamentiPersonali;
    int indiceAllenamento = 0;
    int indiceScore = 0;
    QString linkAtteso;
    QString identitaAllenamento;   // "" = the training is not checked
    int generazione = 0;           // of the record `indiceAllenamento` belongs to
    // What the last `scrivi` merged (`link` empty when the record still held `linkAtteso`).
    FusioneRecord::EsitoFoglio fusione;

    static RiferimentoScore apri(int indiceLista, int indiceAllenamento, int indiceScore,
                                 const QString &linkAperto);

    Json *trova();
    // Writes `nuovoLink`, merged with what the record holds when another device changed
    // the sheet since `linkAtteso`; the result becomes `linkAtteso`. False when it is gone.
    bool scrivi(const QString &nuovoLink);
    // The sheet as the record holds it now, when that is no longer `linkAtteso` (it
    // becomes `linkAtteso`); nullopt when unchanged or gone.
    std::optional<QString> aggiorna();
};

// ---- Storing ----------------------------------------------------------------

using ArchivioRecord::EsitoSalvataggio;

// The steps after every change of `vet`, in order: with a channel, "set_vet||" +
// the whole `vet` (its text taken at its turn on the channel, ArchivioRecord::inviaAlTurno)
// and the reply kept as `ultimaModifica` ("no", "No" or "" is a failure: the stamp is
// kept); taken, it is the server's copy (SessioneUtente::confermaInvio), else `vet` is
// pending (SessioneUtente::segnaNonInviato) and goes at the next start, reconnection or
// reload; the local save, whether or not the server took it; then, when
// `aggiornaContatore`, `DatiGlobali::triggerAggiornamento` + 1. A failure writes one console line
// ("Errore salvataggio vet: " or "Errore salvataggio locale: " + the cause).
// Never throws. `soloInSospeso`: as `ArchivioRecord::salva`.
QCoro::Task<EsitoSalvataggio> salvaVet(bool aggiornaContatore, bool soloInSospeso = false);

// The JSON text of a command argument: a "|" inside the text is written as the
// JSON escape \u007c so that the text never holds the "||" separator.
QString testoPerComando(const Json &valore);

} // namespace ArchivioAllenamenti
