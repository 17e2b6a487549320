#pragma once
// A change signal that screens listen to: writers call `incrementa()`, every listener
// runs. The value itself means nothing. The kinds of change are in `cambiamenti.h`.
#include <QObject>

#include <functional>

class ContatoreOsservabile : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    int value() const { return m_valore; }
    void setValue(int valore);
    void incrementa() { setValue(m_valore + 1); }

    // Calls `ascoltatore` on every change while `contesto` lives (or until removed).
    QMetaObject::Connection aggiungiAscoltatore(QObject *contesto, std::function<void()> ascoltatore);
    static void rimuoviAscoltatore(const QMetaObject::Connection &connessione);

signals:
    void changed(int valore);

private:
    int m_valore = 0;
};
