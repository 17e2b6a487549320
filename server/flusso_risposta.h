#pragma once
// A reply written as it is made: its length known before its first byte, its bytes made
// a piece at a time as the socket takes them, so that a large list is never held whole.
#include <QByteArray>

namespace srv {

class FlussoRisposta {
public:
    virtual ~FlussoRisposta() = default;
    virtual qsizetype lunghezza() const = 0;
    // Appends the next bytes, about `circa` of them, to `dove`; false when they cannot be
    // made (the frame can then only be cut short). Past the last byte nothing is appended.
    virtual bool prossimi(QByteArray &dove, qsizetype circa) = 0;
    qsizetype fatti() const { return m_fatti; }
    bool finito() const { return m_fatti >= lunghezza(); }

    // The whole text at once (a short reply).
    bool tutto(QByteArray &dove)
    {
        dove.reserve(dove.size() + lunghezza() - m_fatti);
        while (!finito())
            if (!prossimi(dove, lunghezza() - m_fatti))
                return false;
        return true;
    }

protected:
    qsizetype m_fatti = 0;   // bytes handed out
};

} // namespace srv
