#pragma once
// The server's records as the module reads them: JSON objects kept as they came (their key
// order too), named by what they hold. A page reads the keys it shows and keeps the rest.
#include "json.h"

#include <QString>

using SchedaArco = Json;           // a bow of the record's "Archi": its type, fields and "agg"
using MessaggioBacheca = Json;     // a board message: id_messaggio, titolo, testo, data_creazione, paths_allegati
using AllegatoAllenamento = Json;  // an instructor's attachment: titolo, descrizione, immagini
using RiepilogoQuote = Json;       // the archer's fees of one year (get_riepilogo_contabile_utente)
using VocePrestito = Json;         // a loan of an item (get_prestiti_utente, get_prestiti_magazzino)
using ArticoloMagazzino = Json;    // a warehouse item (get_inventario)
using VoceListino = Json;          // an item of the fee price list (get_listino_quote)
using QuotaAssegnata = Json;       // a fee assigned to an archer in a year (get_quote_arcieri)
using IscrizioniPerGara = Json;    // competition code -> [the competition, its registrations] (get_vet_iscritti_gare)
using AvvisoModifica = QString;    // a frame the server sends unasked: "modifica_dati||" + what changed
