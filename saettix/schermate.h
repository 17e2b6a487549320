#pragma once
// The three screens a session moves between: the login page, the home shell and the Lite
// page. The root (saettix_app.cpp) makes them, so those pages never include one another:
//
//     nav->sostituisciTutto(Schermate::login()(true));   // back to the login page after a logout
//
// Each is set when the module loads; a page asks for it only when it moves.
#include <functional>

namespace tk {
class Pagina;
}

struct Schermate
{
    Schermate() = delete;

    // `daLogout`: the page opens after a session (no automatic Lite entry).
    static std::function<tk::Pagina *(bool daLogout)> &login()
    {
        static std::function<tk::Pagina *(bool)> f;
        return f;
    }
    static std::function<tk::Pagina *()> &home()
    {
        static std::function<tk::Pagina *()> f;
        return f;
    }
    static std::function<tk::Pagina *()> &lite()
    {
        static std::function<tk::Pagina *()> f;
        return f;
    }
};
