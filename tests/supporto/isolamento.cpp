// Linked into every test binary by `saettix_test` (target `saettix_test_isolamento`);
// built alone with SAETTIX_SOLO_RETE as the library `saettix_isolamento_figli`, which the
// test binaries preload into every program they start (LD_PRELOAD).
//
// A home of its own: before main, HOME, the XDG data, config, cache and state folders,
// TMPDIR (and XDG_RUNTIME_DIR when unset) point into a new folder under the caller's
// TMPDIR (QtTest's ~/.qttest, temporary attachments and saved documents land there);
// a normal exit removes it.
//
// No way off the machine: connect, sendto, sendmsg, sendmmsg and the same calls made
// through syscall(), towards an IPv4 address outside 127.0.0.0/8 or an IPv6 one other
// than ::1 and ::ffff:127.x.x.x; getaddrinfo, getaddrinfo_a, gethostbyname (and its
// variants) of any name but "localhost"; every reverse lookup (getnameinfo without
// NI_NUMERICHOST, gethostbyaddr) and every direct DNS query (res_query and its kin):
// each prints the call and abort the program before anything is sent. Numeric names
// pass (connect judges them); other families (the Unix sockets of D-Bus and X,
// netlink) pass. The proxy variables are cleared at start, so no client sends its
// requests to a proxy on loopback that would reach outside. The hooks are exported
// from the executable, so Qt's own calls reach them; programs started by the test get
// them through the preloaded library. A system call made by inline assembly passes:
// scripts/test runs the suite in a network namespace of its own, with only loopback.
#include <arpa/inet.h>
#include <strings.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace {

#ifndef SAETTIX_SOLO_RETE
// Plain storage: set before the program's own static objects are constructed.
char cartellaProva[4096];

void rimuoviCartella()
{
    std::error_code e;
    std::filesystem::remove_all(cartellaProva, e);
}

[[gnu::constructor(101)]] void casaPropria()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string nome = "saettix-prova";
    if (const char *programma = program_invocation_short_name)
        nome += std::string("-") + programma;
    std::string modello = base + "/" + nome + "-XXXXXX";
    if (modello.size() >= sizeof cartellaProva || !mkdtemp(modello.data())) {
        std::fprintf(stderr, "Cartella di prova non creata in %s: %s\n", base.c_str(), std::strerror(errno));
        std::abort();
    }
    std::strcpy(cartellaProva, modello.c_str());
    const std::string casa = modello + "/casa";
    const std::pair<const char *, std::string> variabili[] = {
        {"HOME", casa},
        {"XDG_CONFIG_HOME", casa + "/.config"},
        {"XDG_DATA_HOME", casa + "/.local/share"},
        {"XDG_CACHE_HOME", casa + "/.cache"},
        {"XDG_STATE_HOME", casa + "/.local/state"},
        {"TMPDIR", modello + "/tmp"},
    };
    std::error_code e;
    for (const auto &[variabile, percorso] : variabili) {
        std::filesystem::create_directories(percorso, e);
        setenv(variabile, percorso.c_str(), 1);
    }
    // Qt wants one, private to the user; a session's own is kept.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string esecuzione = modello + "/esecuzione";
        if (mkdir(esecuzione.c_str(), 0700) == 0)
            setenv("XDG_RUNTIME_DIR", esecuzione.c_str(), 1);
    }
    std::atexit(rimuoviCartella);
    // Programs the test starts get the network hooks too.
    const std::string figli = SAETTIX_ISOLAMENTO_FIGLI;
    const char *gia = std::getenv("LD_PRELOAD");
    if (!gia || !*gia)
        setenv("LD_PRELOAD", figli.c_str(), 1);
    else if (!std::strstr(gia, figli.c_str()))
        setenv("LD_PRELOAD", (std::string(gia) + ":" + figli).c_str(), 1);
}

#endif

// A proxy on loopback would take requests for any host and reach it.
[[gnu::constructor(102)]] void senzaProxy()
{
    for (const char *v : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                          "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "NO_PROXY"})
        unsetenv(v);
}

bool loopback(const sockaddr *a, socklen_t n)
{
    if (!a || n < socklen_t(sizeof(sa_family_t)))
        return true;
    if (a->sa_family == AF_INET && n >= socklen_t(sizeof(sockaddr_in))) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(a);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (a->sa_family == AF_INET6 && n >= socklen_t(sizeof(sockaddr_in6))) {
        const in6_addr &v6 = reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return a->sa_family != AF_INET && a->sa_family != AF_INET6;
}

[[noreturn]] void fuori(const char *chiamata, const char *cosa)
{
    std::fprintf(stderr, "Rete fuori da loopback vietata nei test: %s %s\n", chiamata, cosa);
    std::fflush(stderr);
    std::abort();
}

void controlla(const char *chiamata, const sockaddr *a, socklen_t n)
{
    if (loopback(a, n))
        return;
    char testo[INET6_ADDRSTRLEN] = "?";
    if (a->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a)->sin_addr, testo, sizeof testo);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr, testo, sizeof testo);
    fuori(chiamata, testo);
}

// Only the name the hosts file answers: "localhost." or "x.localhost" would go to DNS.
bool nomeLocale(const char *nome) { return strcasecmp(nome, "localhost") == 0; }

bool numerico(const char *nome)
{
    unsigned char b[sizeof(in6_addr)];
    return inet_pton(AF_INET, nome, b) == 1 || inet_pton(AF_INET6, nome, b) == 1;
}

void controllaNome(const char *chiamata, const char *nome)
{
    if (nome && !numerico(nome) && !nomeLocale(nome))
        fuori(chiamata, nome);
}

// A reverse lookup asks DNS for a name, whatever the address (the hosts file answers
// few); a numeric answer only formats it.
void controllaInverso(const char *chiamata, const void *indirizzo, int famiglia)
{
    char testo[INET6_ADDRSTRLEN] = "?";
    if (famiglia != AF_INET && famiglia != AF_INET6)
        return;
    inet_ntop(famiglia, indirizzo, testo, sizeof testo);
    fuori(chiamata, testo);
}

void controllaMessaggi(const char *chiamata, const mmsghdr *m, unsigned int quanti)
{
    for (unsigned int i = 0; m && i < quanti; ++i)
        controlla(chiamata, static_cast<const sockaddr *>(m[i].msg_hdr.msg_name), m[i].msg_hdr.msg_namelen);
}

template<typename F>
F originale(const char *nome)
{
    void *f = dlsym(RTLD_NEXT, nome);
    if (!f) {
        std::fprintf(stderr, "%s non trovata: %s\n", nome, dlerror());
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

} // namespace

extern "C" {

int connect(int fd, const sockaddr *a, socklen_t n)
{
    static const auto vera = originale<int (*)(int, const sockaddr *, socklen_t)>("connect");
    controlla("connect", a, n);
    return vera(fd, a, n);
}

ssize_t sendto(int fd, const void *dati, size_t quanti, int opzioni, const sockaddr *a, socklen_t n)
{
    static const auto vera =
        originale<ssize_t (*)(int, const void *, size_t, int, const sockaddr *, socklen_t)>("sendto");
    controlla("sendto", a, n);
    return vera(fd, dati, quanti, opzioni, a, n);
}

ssize_t sendmsg(int fd, const msghdr *m, int opzioni)
{
    static const auto vera = originale<ssize_t (*)(int, const msghdr *, int)>("sendmsg");
    if (m)
        controlla("sendmsg", static_cast<const sockaddr *>(m->msg_name), m->msg_namelen);
    return vera(fd, m, opzioni);
}

int sendmmsg(int fd, mmsghdr *m, unsigned int quanti, int opzioni)
{
    static const auto vera = originale<int (*)(int, mmsghdr *, unsigned int, int)>("sendmmsg");
    controllaMessaggi("sendmmsg", m, quanti);
    return vera(fd, m, quanti, opzioni);
}

// The same calls made as raw system calls. No static guard here: the C++ runtime's
// own locks may wait through syscall(). Like the C library's own, it takes six
// arguments whatever the call has (the unused ones are never read by the kernel);
// AddressSanitizer would take reading those for an overflow.
__attribute__((no_sanitize("address"))) long syscall(long numero, ...)
{
    static std::atomic<long (*)(long, ...)> vera{nullptr};
    auto f = vera.load(std::memory_order_acquire);
    if (!f) {
        f = originale<long (*)(long, ...)>("syscall");
        vera.store(f, std::memory_order_release);
    }
    va_list l;
    va_start(l, numero);
    long a[6];
    for (long &x : a)
        x = va_arg(l, long);
    va_end(l);
    switch (numero) {
    case SYS_connect:
        controlla("syscall connect", reinterpret_cast<const sockaddr *>(a[1]), socklen_t(a[2]));
        break;
    case SYS_sendto:
        controlla("syscall sendto", reinterpret_cast<const sockaddr *>(a[4]), socklen_t(a[5]));
        break;
    case SYS_sendmsg:
        if (const auto *m = reinterpret_cast<const msghdr *>(a[1]))
            controlla("syscall sendmsg", static_cast<const sockaddr *>(m->msg_name), m->msg_namelen);
        break;
    case SYS_sendmmsg:
        controllaMessaggi("syscall sendmmsg", reinterpret_cast<const mmsghdr *>(a[1]), unsigned(a[2]));
        break;
    default:
        break;
    }
    return f(numero, a[0], a[1], a[2], a[3], a[4], a[5]);
}

int getaddrinfo(const char *nome, const char *servizio, const addrinfo *richiesta, addrinfo **risultato)
{
    static const auto vera =
        originale<int (*)(const char *, const char *, const addrinfo *, addrinfo **)>("getaddrinfo");
    controllaNome("getaddrinfo", nome);
    return vera(nome, servizio, richiesta, risultato);
}

int getaddrinfo_a(int modo, gaicb *lista[], int quanti, sigevent *avviso)
{
    static const auto vera = originale<int (*)(int, gaicb *[], int, sigevent *)>("getaddrinfo_a");
    for (int i = 0; i < quanti; ++i)
        if (lista[i])
            controllaNome("getaddrinfo_a", lista[i]->ar_name);
    return vera(modo, lista, quanti, avviso);
}

hostent *gethostbyname(const char *nome)
{
    static const auto vera = originale<hostent *(*)(const char *)>("gethostbyname");
    controllaNome("gethostbyname", nome);
    return vera(nome);
}

hostent *gethostbyname2(const char *nome, int famiglia)
{
    static const auto vera = originale<hostent *(*)(const char *, int)>("gethostbyname2");
    controllaNome("gethostbyname2", nome);
    return vera(nome, famiglia);
}

int gethostbyname_r(const char *nome, hostent *h, char *buffer, size_t lunghezza, hostent **risultato, int *errore)
{
    static const auto vera =
        originale<int (*)(const char *, hostent *, char *, size_t, hostent **, int *)>("gethostbyname_r");
    controllaNome("gethostbyname_r", nome);
    return vera(nome, h, buffer, lunghezza, risultato, errore);
}

int gethostbyname2_r(const char *nome, int famiglia, hostent *h, char *buffer, size_t lunghezza, hostent **risultato,
                     int *errore)
{
    static const auto vera =
        originale<int (*)(const char *, int, hostent *, char *, size_t, hostent **, int *)>("gethostbyname2_r");
    controllaNome("gethostbyname2_r", nome);
    return vera(nome, famiglia, h, buffer, lunghezza, risultato, errore);
}

hostent *gethostbyaddr(const void *indirizzo, socklen_t n, int famiglia)
{
    static const auto vera = originale<hostent *(*)(const void *, socklen_t, int)>("gethostbyaddr");
    controllaInverso("gethostbyaddr", indirizzo, famiglia);
    return vera(indirizzo, n, famiglia);
}

int gethostbyaddr_r(const void *indirizzo, socklen_t n, int famiglia, hostent *h, char *buffer, size_t lunghezza,
                    hostent **risultato, int *errore)
{
    static const auto vera = originale<int (*)(const void *, socklen_t, int, hostent *, char *, size_t, hostent **,
                                               int *)>("gethostbyaddr_r");
    controllaInverso("gethostbyaddr_r", indirizzo, famiglia);
    return vera(indirizzo, n, famiglia, h, buffer, lunghezza, risultato, errore);
}

int getnameinfo(const sockaddr *a, socklen_t n, char *host, socklen_t lunghezzaHost, char *servizio,
                socklen_t lunghezzaServizio, int opzioni)
{
    static const auto vera =
        originale<int (*)(const sockaddr *, socklen_t, char *, socklen_t, char *, socklen_t, int)>("getnameinfo");
    if (host && lunghezzaHost > 0 && !(opzioni & NI_NUMERICHOST) && a) {
        if (a->sa_family == AF_INET && n >= socklen_t(sizeof(sockaddr_in)))
            controllaInverso("getnameinfo", &reinterpret_cast<const sockaddr_in *>(a)->sin_addr, AF_INET);
        if (a->sa_family == AF_INET6 && n >= socklen_t(sizeof(sockaddr_in6)))
            controllaInverso("getnameinfo", &reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr, AF_INET6);
    }
    return vera(a, n, host, lunghezzaHost, servizio, lunghezzaServizio, opzioni);
}

// Direct DNS queries: nothing on this machine answers them.
int res_query(const char *nome, int, int, unsigned char *, int) { fuori("res_query", nome ? nome : "?"); }
int res_search(const char *nome, int, int, unsigned char *, int) { fuori("res_search", nome ? nome : "?"); }
int res_querydomain(const char *nome, const char *, int, int, unsigned char *, int)
{
    fuori("res_querydomain", nome ? nome : "?");
}
int res_send(const unsigned char *, int, unsigned char *, int) { fuori("res_send", "(domanda già composta)"); }
int res_nquery(res_state, const char *nome, int, int, unsigned char *, int) { fuori("res_nquery", nome ? nome : "?"); }
int res_nsearch(res_state, const char *nome, int, int, unsigned char *, int) { fuori("res_nsearch", nome ? nome : "?"); }
int res_nquerydomain(res_state, const char *nome, const char *, int, int, unsigned char *, int)
{
    fuori("res_nquerydomain", nome ? nome : "?");
}
int res_nsend(res_state, const unsigned char *, int, unsigned char *, int) { fuori("res_nsend", "(domanda già composta)"); }

} // extern "C"
