#pragma once
// The options of the club server: addresses and ports, the data folder, the TLS files,
// the ConfigurazioneApp it serves, and the bounds on logins, frames and connections.
#include <QHostAddress>
#include <QString>

namespace srv {

struct Opzioni {
    QHostAddress indirizzo = QHostAddress::LocalHost;   // --bind
    quint16 porta = 9181;                               // --port; 0 = ephemeral (tests)
    quint16 portaWeb = 8443;                            // --web-port; 0 = ephemeral
    QString cartellaDati;                               // --data DIR (SQLite file inside)
    QString fileCertificato, fileChiave;                // PEM server certificate (chain) and key
    bool demo = false;                                  // --demo: seed the demo club once
    // ConfigurazioneApp served at /app_config.json
    QString hostComandi = "localhost";                  // `host`
    QString versioneMinima = "4.0.0";                   // `versione_minima`
    bool manutenzione = false;                          // `manutenzione`
    QString messaggioJson;                              // `messaggio` object as JSON text ("" = none)
    // Refused logins of one card number that lock it for the window that follows.
    int tentativiMassimi = 5;
    int finestraTentativiSecondi = 600;
    // PBKDF2 rounds for new password hashes; stored hashes with fewer rounds are
    // renewed at the next successful login. At least `iterazioniMinimePbkdf2` unless
    // `agganciProva` is on (tests seed many accounts).
    int iterazioniPbkdf2 = 100'000;
    // Largest accepted frame payload before and after a login (the largest command the
    // application sends is a whole archer record, a few MiB for years of trainings),
    // and the bytes of frames over 64 KiB being received on all connections together:
    // a header beyond it waits, read no further, until others are complete.
    qint64 frameMassimoAnonimo = 1 << 20;
    qint64 frameMassimo = qint64(32) << 20;
    qint64 frameInCorsoMassimi = qint64(128) << 20;
    // Connections: one not logged in within `attesaLoginMs` is closed; each port takes
    // at most `connessioniMassime` in all and `connessioniPerIndirizzo` from one address,
    // of which at most `anonimePerIndirizzo` not logged in. With the command port full,
    // the oldest connection not logged in gives way to a new one.
    int attesaLoginMs = 10000;
    int connessioniMassime = 1000;
    int connessioniPerIndirizzo = 256;
    int anonimePerIndirizzo = 64;
    // Replies not yet sent beyond which a connection is read no further until they drain.
    qint64 uscitaMassima = qint64(8) << 20;
    // Card numbers the login throttle keeps at most.
    int tessereTracciateMassime = 10000;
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
