#pragma once
// The areas' web pages with data (each added by its area's file to the web server, on
// the web thread) and what they share: a connection of their own to the archive and the
// page of paragraphs.
#include "archivio.h"
#include "server_comandi.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QHttpServer;

namespace srv {

// Web pages of the archer's profile (profilo.cpp); they read `fileDatabase` through
// a connection of their own.
void aggiungiPagineProfilo(QHttpServer &web, const QString &fileDatabase);
// Web pages and images of the competitions and their organisers (gare.cpp), the same way.
void aggiungiPagineGare(QHttpServer &web, const QString &fileDatabase);
// The federation's archer-status page (federazione.cpp); `prova` gives the test hook.
void aggiungiPaginaFederazione(QHttpServer &web, std::function<std::optional<Server::ProvaFederazione>()> prova);

// Runs `f` on a database connection of its own (nullptr when it does not open), on the
// thread that serves the request.
template<typename F>
auto conArchivio(const QString &file, F &&f)
{
    Archivio a;
    QString errore;
    const bool aperto = a.apri(file, &errore);
    return f(aperto ? &a : nullptr);
}

// A page of paragraphs (plain texts, escaped), light or dark (web.cpp).
QByteArray paginaHtml(const QString &titolo, const QStringList &paragrafi, bool scuro);

} // namespace srv
