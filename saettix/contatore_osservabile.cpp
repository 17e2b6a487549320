/*
 * Each `setValue` stores the value and emits `changed`, even when it equals the old one. Listeners
 * are connections to that signal.
 */
#include "contatore_osservabile.h"

void ContatoreOsservabile::setValue(int valore)
{
    m_valore = valore;
    emit changed(m_valore);
}

QMetaObject::Connection ContatoreOsservabile::aggiungiAscoltatore(QObject *contesto,
                                                                   std::function<void()> ascoltatore)
{
    // The lambda drops the int. Qt ends the connection by itself when `contesto` is destroyed.
    return connect(this, &ContatoreOsservabile::changed, contesto,
                   [a = std::move(ascoltatore)](int) { a(); });
}

void ContatoreOsservabile::rimuoviAscoltatore(const QMetaObject::Connection &connessione)
{
    QObject::disconnect(connessione);
}
