#pragma once
// The quiet mark of changes not sent to the server yet, on an editing page's title
// bar: a small "cloud_off" icon while SessioneUtente::nonInviate is above 0, gone once
// everything is sent. Call once from the page's constructor or set-up:
//
//     SegnoNonInviato::segui(this);
namespace tk {
class Pagina;
}

namespace SegnoNonInviato {

inline constexpr const char *suggerimento =
    "Modifiche salvate sul dispositivo, non ancora inviate al server: partiranno alla riconnessione.";

void segui(tk::Pagina *pagina);

} // namespace SegnoNonInviato
