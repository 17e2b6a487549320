#pragma once
// Shared by the fuzz targets that talk to the club server over TLS: one server with the
// demo club on a loopback address for the whole run (data in a scratch folder removed at
// exit), the test clients of the server tests, and a check that ends the run with a
// message when the server breaks what it promises (libFuzzer keeps the input).
#include "prova_server.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Ends the run when `condizione` does not hold: the input that led here is a finding.
inline void esigi(bool condizione, const char *cosa, const QByteArray &dettaglio = {})
{
    if (condizione)
        return;
    std::fprintf(stderr, "fuzz: %s\n%s\n", cosa, dettaglio.left(2000).constData());
    std::abort();
}

struct Banco {
    QGuiApplication *app = nullptr;
    AmbienteServer *ambiente = nullptr;
    QList<srv::AccountDemo> account;   // the demo club's accounts, one per role
};

// Started on first use. Logins are cheap (test hashes) and never locked out, so that a
// login the input sends cannot shut the harness's own accounts out.
inline Banco &banco()
{
    static Banco *b = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char nome[] = "fuzz";
        static char *argv[] = {nome, nullptr};
        auto *nuovo = new Banco;
        nuovo->app = new QGuiApplication(argc, argv);
        nuovo->ambiente = new AmbienteServer;
        static const QString cartella = nuovo->ambiente->dir.path();
        std::atexit([] { QDir(cartella).removeRecursively(); });
        esigi(nuovo->ambiente->avvia([](srv::Opzioni &o) {
            o.demo = true;
            o.conservaComandi = false;
            o.tentativiMassimi = o.tentativiPerIndirizzo = 1 << 30;
            o.attesaDopoRifiutoMs = 0;
        }), "il server non parte");
        nuovo->account = srv::accountDemo();
        return nuovo;
    }();
    return *b;
}

// Runs the event loop until `fatto` holds, checked at each delivery, close and time-out
// of `sock` (no polling: an input costs only its round trips); false after `ms`.
inline bool attendi(QAbstractSocket &sock, const std::function<bool()> &fatto, int ms)
{
    QEventLoop ciclo;
    QTimer scadenza;
    scadenza.setSingleShot(true);
    const auto verifica = [&] {
        if (fatto())
            ciclo.quit();
    };
    QObject::connect(&scadenza, &QTimer::timeout, &ciclo, &QEventLoop::quit);
    QObject::connect(&sock, &QIODevice::readyRead, &ciclo, verifica);
    QObject::connect(&sock, &QAbstractSocket::stateChanged, &ciclo, verifica);
    scadenza.start(ms);
    while (!fatto() && scadenza.isActive())
        ciclo.exec();
    return fatto();
}

inline bool connesso(const ClientProva &c) { return c.socket->state() == QAbstractSocket::ConnectedState; }

inline bool spinta(const QByteArray &f) { return f.startsWith("modifica_dati||"); }

// The next reply that is not another connection's change push; nullopt once the
// connection is closed or after `ms`.
inline std::optional<QByteArray> risposta(ClientProva &c, int ms = 20000)
{
    for (;;) {
        attendi(*c.socket, [&c] { return !c.frames.empty() || !connesso(c); }, ms);
        if (c.frames.empty())
            return std::nullopt;
        QByteArray f = std::move(c.frames.front());
        c.frames.pop_front();
        if (!spinta(f))
            return f;
    }
}

// Each frame of `frames` written in one go, then their replies read in order: exactly
// one each unless the server closes the connection. The replies, as many as came.
inline QList<QByteArray> inviaInFila(ClientProva &c, const QList<QByteArray> &frames)
{
    QByteArray tutto;
    for (const QByteArray &f : frames)
        tutto += frame(f);
    c.inviaGrezzo(tutto);
    QList<QByteArray> risposte;
    while (risposte.size() < frames.size()) {
        const std::optional<QByteArray> r = risposta(c);
        if (!r) {
            esigi(!connesso(c), "nessuna risposta entro 20 s a una richiesta", frames.value(risposte.size()));
            break;
        }
        risposte.append(*r);
    }
    return risposte;
}

} // namespace fuzz
