#pragma once
// The options of the club server: addresses and ports, the data folder, the TLS files,
// the ConfigurazioneApp it serves, and the bounds on logins, frames and connections.
#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace srv {

struct Opzioni {
    QHostAddress indirizzo = QHostAddress::LocalHost;   // --bind
    quint16 porta = 9181;                               // --port; 0 = ephemeral (tests)
    quint16 portaWeb = 8443;                            // --web-port; 0 = ephemeral
    QString cartellaDati;                               // --data DIR (SQLite file inside)
    QString fileCertificato, fileChiave;                // PEM server certificate (chain) and key
    // Every `controlloCertificatoMs` both files are read again and, when the certificate
    // changed, new connections of both ports get it. With `cartellaCertificati` (the
    // server's own certificates, certificati.h) a certificate near its expiry is first
    // renewed there for `nomiCertificato`.
    QString cartellaCertificati;
    QStringList nomiCertificato;
    int controlloCertificatoMs = 6 * 3600 * 1000;
    bool demo = false;                                  // --demo: seed the demo club once
    // ConfigurazioneApp served at /app_config.json
    QString hostComandi = "localhost";                  // `host`
    QString versioneMinima = "4.0.0";                   // `versione_minima`
    bool manutenzione = false;                          // `manutenzione`
    QString messaggioJson;                              // `messaggio` object as JSON text ("" = none)
    // Refused logins of one card number from one address that lock that address out of
    // it for the window that follows (accesso.h); after each refusal the address waits
    // `attesaDopoRifiutoMs`, doubling, before its next attempt of the card is checked.
    int tentativiMassimi = 5;
    int finestraTentativiSecondi = 600;
    int attesaDopoRifiutoMs = 500;
    // Refused logins of one address whatever the card: it holds this many, given back at
    // `tentativiPerIndirizzoOra` an hour, and past them its logins are refused; they slow
    // its logins as a card's refusals do (so an address guesses at most about
    // `tentativiPerIndirizzo + tentativiPerIndirizzoOra` passwords an hour).
    int tentativiPerIndirizzo = 40;
    int tentativiPerIndirizzoOra = 60;
    // PBKDF2 rounds for new password hashes; stored hashes with fewer rounds are
    // renewed at the next successful login. At least `iterazioniMinimePbkdf2` unless
    // `agganciProva` is on (tests seed many accounts).
    int iterazioniPbkdf2 = 100'000;
    // Largest accepted frame payload before and after a login (the largest command the
    // application sends is a whole archer record, a few MiB for years of trainings),
    // and the bytes of frames over 64 KiB held on all connections together (what has
    // come, never what a header announced): a frame in progress reads on only as far as
    // the room goes, the rest waits in the socket. Of that budget one card (one address,
    // for connections not logged in) holds at most `frameInCorsoPerTessera` (never less
    // than its largest frame), the connections not logged in together a quarter, and
    // the last eighth is kept for logged-in frames of up to `frameMassimoAnonimo` (an
    // ordinary save, which a member can always send). When a frame waits for room, one
    // in progress that has not grown for `frameFermoMs` while it was read gives way at
    // once (the one holding most first); once the oldest waiting one has waited
    // `attesaFrameMs`, of the frames holding room for at least as long the one with the
    // smallest part received gives way.
    qint64 frameMassimoAnonimo = 1 << 20;
    qint64 frameMassimo = qint64(32) << 20;
    qint64 frameInCorsoMassimi = qint64(128) << 20;
    qint64 frameInCorsoPerTessera = qint64(64) << 20;
    int attesaFrameMs = 3000;
    int frameFermoMs = 1000;
    // Connections: one not logged in within `attesaLoginMs` is closed (one whose login
    // is being checked gets its reply first, and stays if it logged in); each port takes
    // at most `connessioniMassime` in all and `connessioniPerIndirizzo` from one address,
    // of which at most `anonimePerIndirizzo` not logged in. With the command port full,
    // the oldest connection not logged in gives way to a new one.
    int attesaLoginMs = 10000;
    int connessioniMassime = 1000;
    int connessioniPerIndirizzo = 256;
    int anonimePerIndirizzo = 64;
    // Logged-in sessions of one card at once (a person's devices); a further login of
    // that card closes its oldest session.
    int sessioniPerTessera = 8;
    // Replies not yet sent beyond which a connection is read no further until they drain;
    // when what it holds besides its largest reply (the pushes, the replies behind it)
    // passes `uscitaPerConnessioneMassima` it is closed, and while all connections together
    // hold more than `uscitaTotaleMassima` the one holding most is closed. A closed
    // connection whose peer does not take its last bytes is dropped after `attesaChiusuraMs`.
    qint64 uscitaMassima = qint64(8) << 20;
    qint64 uscitaPerConnessioneMassima = qint64(32) << 20;
    qint64 uscitaTotaleMassima = qint64(256) << 20;
    int attesaChiusuraMs = 5000;
    // A login whose hash would wait longer than this for the hashing workers (as far as
    // the hashes timed so far tell, or as it waited) is answered "Troppi accessi insieme:
    // server occupato, riprova tra poco." (the login page shows a text holding "Troppi").
    int attesaHashMassimaMs = 5000;
    // Card numbers the login throttle keeps at most.
    int tessereTracciateMassime = 10000;
    // Member-written fields, in bytes as received, beyond which their command answers
    // "no": an identifier or a version (`set_idTelegram`, the stamp of
    // `set_ultimo_aggiornamento_del_client`), the personal data (the three fields of
    // `set_dp` together), the bows (`set_archi`) and the `vet` record (`set_vet`; twenty
    // years of weekly training, written as the application writes them, take 7.3 MiB).
    qsizetype identificativoMassimo = 64;
    qsizetype datiPersonaliMassimi = qsizetype(64) << 10;
    qsizetype archiMassimi = qsizetype(64) << 10;
    qsizetype vetMassimo = qsizetype(16) << 20;
    // Writes one line per connection and command to stderr (never secrets).
    bool registro = false;
    // Keeps every received command (secrets masked) for comandiRicevuti(); tests only,
    // since the list grows with every command.
    bool conservaComandi = false;
    // Test hooks (recorded commands, `comandoRicevuto`, `rigaRegistro`, delays, closes,
    // fixed replies, split replies) and test-only settings. Off unless a test sets it.
    bool agganciProva = false;
};

inline constexpr int iterazioniMinimePbkdf2 = 100'000;

} // namespace srv
