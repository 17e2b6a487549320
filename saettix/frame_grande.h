#pragma once
// The command channel's payloads as they come: UTF-8 bytes, checked, and made text only
// for a caller that asks for text. A frame too large for the receive buffer is received
// by `FrameGrande` into one buffer of its own.
#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace canale {

// The largest payload a reply or a push may announce. The server stores no field beyond
// its 32 MiB frame, and its largest reply (a whole record) joins a few of them; a header
// beyond this is not a frame of the server's and ends the connection.
inline constexpr qsizetype frameMassimo = qsizetype(256) << 20;
// From this size a frame goes to `FrameGrande` and its text is made on a worker.
inline constexpr qsizetype frameGrande = qsizetype(1) << 20;

// Strict UTF-8: no overlong form, no surrogate, nothing beyond U+10FFFF, no cut sequence.
bool utf8Valido(QByteArrayView v);
// Only ASCII bytes (UTF-8 whose text is the same bytes widened).
bool soloAscii(QByteArrayView v);

// Text of checked UTF-8 (an initial byte order mark kept as a character).
QString testo(QByteArrayView utf8);
// The same, on a worker from `frameGrande` bytes (the bytes are freed there too).
QCoro::Task<QString> testoInBackground(QByteArray utf8);

// A large frame: its bytes go straight into one buffer, which grows as they arrive (a
// header alone reserves at most `primaRiserva`, then four times larger at each step), and
// are checked as UTF-8 meanwhile. The buffer is kept for the next frame while no reply
// handed out still shares it.
class FrameGrande
{
public:
    static constexpr qsizetype primaRiserva = qsizetype(4) << 20;

    // A frame of `n` bytes begins (`n` <= frameMassimo).
    void inizia(qsizetype n);
    bool attivo() const { return m_attivo; }
    qsizetype dimensione() const { return m_n; }
    qsizetype capacita() const { return m_dati.capacity(); }
    qsizetype ricevuti() const { return m_attivo ? m_dati.size() : 0; }
    qsizetype mancanti() const { return m_attivo ? m_n - m_dati.size() : 0; }

    // Takes up to `massimo` of the missing bytes through `leggi(destinazione, k)`, which
    // returns how many it wrote (< k: no more now). Returns how many it took.
    template<class Leggi>
    qsizetype accogli(qsizetype massimo, Leggi leggi)
    {
        qsizetype presi = 0;
        while (presi < massimo && mancanti() > 0) {
            const qsizetype k = std::min(massimo - presi, mancanti());
            char *dove = spazio(k);
            const qsizetype letti = std::max<qsizetype>(qsizetype(leggi(dove, k)), 0);
            m_dati.resize(m_dati.size() + letti);
            presi += letti;
            if (letti < k)
                break;
        }
        controlla();
        return presi;
    }
    qsizetype accogli(QByteArrayView bytes);

    // After the last byte: the payload (sharing the kept buffer), or none if it is not UTF-8.
    std::optional<QByteArray> finisci();
    // Drops the frame on its way.
    void annulla();
    // Frees the kept buffer (unless a reply still holds it).
    void rilascia();

private:
    // Room for `k` more bytes at the end, growing the buffer towards `m_n`.
    char *spazio(qsizetype k);
    // Checks the bytes come since the last check, up to the last whole sequence.
    void controlla();

    QByteArray m_dati;
    qsizetype m_n = 0;
    qsizetype m_controllati = 0;
    bool m_valido = true;
    bool m_attivo = false;
};

} // namespace canale
