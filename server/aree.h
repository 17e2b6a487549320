#pragma once
// The areas of the server, each made by its own file on the hub; `registraComandi`
// (comandi.cpp) lists them once, in the order they register.
#include "server_comandi.h"

#include <memory>

namespace srv {

class Area;

std::unique_ptr<Area> areaArciere(Server::Impl &d);          // arciere.cpp: the archer's own record
std::unique_ptr<Area> areaAccesso(Server::Impl &d);          // accesso.cpp: logins
std::unique_ptr<Area> areaAllegati(Server::Impl &d);         // allegati.cpp: training attachments
std::unique_ptr<Area> areaIstruttore(Server::Impl &d);       // istruttore.cpp
std::unique_ptr<Area> areaBacheca(Server::Impl &d);          // bacheca.cpp
std::unique_ptr<Area> areaProfilo(Server::Impl &d);          // profilo.cpp
std::unique_ptr<Area> areaAdmin(Server::Impl &d);            // comandi_admin.cpp: club administration
std::unique_ptr<Area> areaGare(Server::Impl &d);             // gare.cpp
std::unique_ptr<Area> areaGareAdmin(Server::Impl &d);        // gare_admin.cpp
std::unique_ptr<Area> areaContabilita(Server::Impl &d);      // contabilita.cpp
std::unique_ptr<Area> areaMagazzino(Server::Impl &d);        // magazzino.cpp: inventory and loans
std::unique_ptr<Area> areaArticoli(Server::Impl &d);         // magazzino_articoli.cpp: items and photos

struct Sessione;
// A change of the warehouse item `articolo`, told to the other sessions that read the
// inventory and to those acting on one of `tessere` (whose loans it touched); magazzino.cpp.
void avvisaMagazzino(Server::Impl &d, const Sessione &s, qint64 articolo, const QStringList &tessere = {});
// The same notice, from the session `autore`, which may be gone.
void avvisaMagazzino(Server::Impl &d, quint64 autore, qint64 articolo, const QStringList &tessere = {});

} // namespace srv
