#pragma once
// A plain client of the club command server for the seeding program and the
// reference views: QSslSocket, frames of a 4-byte big-endian length and UTF-8 text.
// It shares no code with the application. Push frames ("modifica_dati||...") are
// skipped.
//
//     CanaleSemplice c;
//     c.apri("127.0.0.1", 9181, "ca.pem");          // blocking, for programs without a UI
//     c.scrivi("login_v2||100008||admin123");
//     QByteArray ruoli = c.leggi();
//
// Writing several frames before reading their replies pipelines them: the server
// answers in order.
#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QtEndian>

#include <optional>

class CanaleSemplice
{
public:
    QSslSocket socket;

    bool apri(const QString &host, quint16 porta, const QString &fileCa, int ms = 10000)
    {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.addCaCertificates(QSslCertificate::fromPath(fileCa, QSsl::Pem));
        socket.setSslConfiguration(c);
        socket.connectToHostEncrypted(host, porta);
        return socket.waitForEncrypted(ms);
    }

    void scrivi(const QByteArray &testo)
    {
        QByteArray f(4, '\0');
        qToBigEndian(quint32(testo.size()), f.data());
        socket.write(f + testo);
    }

    // The next reply that is not a push, from what has arrived so far.
    std::optional<QByteArray> prendi()
    {
        while (m_buffer.size() >= 4) {
            const quint32 n = qFromBigEndian<quint32>(m_buffer.constData());
            if (quint32(m_buffer.size()) < 4 + n)
                return std::nullopt;
            QByteArray testo = m_buffer.mid(4, n);
            m_buffer.remove(0, 4 + n);
            if (!testo.startsWith("modifica_dati||"))
                return testo;
        }
        return std::nullopt;
    }

    // Appends what the socket holds; call on readyRead.
    void ricevi() { m_buffer += socket.readAll(); }

    // Blocking: the next reply, or nullopt after `ms` without one.
    std::optional<QByteArray> leggi(int ms = 60000)
    {
        for (;;) {
            if (auto r = prendi())
                return r;
            if (!socket.waitForReadyRead(ms))
                return std::nullopt;
            ricevi();
        }
    }

private:
    QByteArray m_buffer;
};
