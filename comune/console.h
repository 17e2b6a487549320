#pragma once
// Console diagnostics: one plain line to standard error per call, no levels,
// no log file. Tests install a capture to assert on the lines written.
#include <QString>
#include <QStringList>

namespace tk {

// Writes `riga` and a line end to standard error (and to the active capture).
void console(const QString &riga);

// While alive, collects every console line; captures nest (the innermost wins).
// Lines still go to standard error so a failing test shows them.
class CatturaConsole
{
public:
    CatturaConsole();
    ~CatturaConsole();
    CatturaConsole(const CatturaConsole &) = delete;
    CatturaConsole &operator=(const CatturaConsole &) = delete;

    QStringList righe() const { return m_righe; }
    bool contiene(const QString &testo) const;   // any line containing `testo`
    void svuota() { m_righe.clear(); }

private:
    friend void console(const QString &);
    QStringList m_righe;
    CatturaConsole *m_precedente = nullptr;
};

} // namespace tk
