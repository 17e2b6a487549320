#pragma once
// Files received in numbered base64 slices of 262144 characters, one file per owner id
// (message, movement, item) and stored name. The slices come in order, each but the last
// whole, never more than the largest file needs. The slice last added sent again with the
// same text (the channel resends the one in flight after a reconnection) is acknowledged
// and adds nothing, also once the file is whole and stored; a first slice with other text
// starts the file again; any other slice out of turn (an older one too) is refused. With the last slice the bytes go to the caller's `salva`; a file
// whose save fails is forgotten, so that a resend fails too.
//
// At most `inCorsoMassimi` files are kept: a new one pushes out first a file already
// stored, then the one whose last slice came longest ago (an abandoned upload).
#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <utility>

namespace srv {

class RicezioneAFette {
public:
    static constexpr qsizetype caratteriPerFetta = 262144;
    static constexpr qsizetype bytePerFetta = caratteriPerFetta / 4 * 3;

    explicit RicezioneAFette(qint64 byteMassimi, int inCorsoMassimi = 16)
        : m_byteMassimi(byteMassimi), m_inCorsoMassimi(inCorsoMassimi) {}

    // Slice `numero` of `totale` (from 1): true for "ok", false for a refusal.
    bool ricevi(qint64 id, const QString &nome, qint64 numero, qint64 totale, const QByteArray &base64,
                const std::function<bool(const QByteArray &)> &salva);
    // The owner or one of its files is gone: nothing of it is kept.
    void dimentica(qint64 id);
    void dimentica(qint64 id, const QString &nome);

private:
    struct Voce {
        qint64 prossima = 1;
        qint64 totale = 0;
        QByteArray dati;
        QByteArray ultima;   // SHA-256 of the text of the slice last added
        bool salvato = false;
        quint64 uso = 0;     // order of the last slice received
    };
    using Chiave = std::pair<qint64, QString>;
    void faiPosto();

    qint64 m_byteMassimi;
    int m_inCorsoMassimi;
    std::map<Chiave, Voce> m_voci;
    quint64 m_contatore = 0;
};

} // namespace srv
