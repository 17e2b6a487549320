// Linked into every test binary by `saettix_test` (target `saettix_test_isolamento`).
//
// A home of its own: before main, HOME, the XDG data, config, cache and state folders,
// TMPDIR (and XDG_RUNTIME_DIR when unset) point into a new folder under the caller's
// TMPDIR (QtTest's ~/.qttest, temporary attachments and saved documents land there);
// a normal exit removes it.
//
// No way off the machine: connect, sendto and sendmsg towards an IPv4 address outside
// 127.0.0.0/8 or an IPv6 one other than ::1 and ::ffff:127.x.x.x, and getaddrinfo of any
// name but "localhost", print the address and abort the test before anything is
// sent. Numeric names pass getaddrinfo (connect judges them); other families (the Unix
// sockets of D-Bus and X, netlink) pass. The hooks are exported from the executable, so
// Qt's own calls reach them; programs a test starts are not covered.
#include <arpa/inet.h>
#include <strings.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace {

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

int getaddrinfo(const char *nome, const char *servizio, const addrinfo *richiesta, addrinfo **risultato)
{
    static const auto vera =
        originale<int (*)(const char *, const char *, const addrinfo *, addrinfo **)>("getaddrinfo");
    if (nome && !numerico(nome) && !nomeLocale(nome))
        fuori("getaddrinfo", nome);
    return vera(nome, servizio, richiesta, risultato);
}

} // extern "C"
