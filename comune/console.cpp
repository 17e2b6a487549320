/*
 * Writes diagnostic lines to standard error and, while a CatturaConsole exists, also records them
 * in the innermost one. Captures chain through a global pointer that each destructor restores to
 * the previous capture.
 */
#include "console.h"

#include <cstdio>

namespace tk {

namespace {
CatturaConsole *catturaAttiva = nullptr;
}

void console(const QString &riga)
{
    const QByteArray utf8 = riga.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (catturaAttiva)
        catturaAttiva->m_righe.append(riga);
}

CatturaConsole::CatturaConsole()
    : m_precedente(catturaAttiva)
{
    catturaAttiva = this;
}

CatturaConsole::~CatturaConsole()
{
    catturaAttiva = m_precedente;
}

bool CatturaConsole::contiene(const QString &testo) const
{
    for (const QString &r : m_righe)
        if (r.contains(testo))
            return true;
    return false;
}

} // namespace tk
