#pragma once
// The notices of one publish gathered into one: a record written with its files (a board
// post, a warehouse item with its photos, a movement's attachments) is told once, when its
// writer has sent nothing more of it for `attesa`, not once for the record and once per file.
// Each slice of a file restarts the wait, so a long upload is told once, at its end.
//
//     AvvisiRaccolti m_avvisi{avvisoDopoFile};
//     m_avvisi.rimanda(id, [this, id, autore = s.id] { d.push(...); });   // the create, every slice
//     m_avvisi.dimentica(id);   // deleted: its own notice goes at once instead
//
// It lives on the serving thread with its area; held notices that never went die with it.
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace srv {

// How long a publish's notice waits for the next piece of it.
inline constexpr std::chrono::milliseconds avvisoDopoFile{1000};

class AvvisiRaccolti {
public:
    explicit AvvisiRaccolti(std::chrono::milliseconds attesa) : m_attesa(attesa) {}

    // Holds the notice of record `chiave` for `attesa` from now; `invia` takes the place of
    // the one held, and runs once the wait ends.
    void rimanda(qint64 chiave, std::function<void()> invia);
    // Drops the notice held for `chiave`, if any.
    void dimentica(qint64 chiave);

private:
    // A wait that ended stays until the next `rimanda`: its timer may be the one whose
    // time-out is running.
    struct Attesa {
        QTimer timer;
        std::function<void()> invia;
    };
    std::chrono::milliseconds m_attesa;
    std::map<qint64, std::unique_ptr<Attesa>> m_attese;
};

} // namespace srv
