// Linked into every test binary by `saettix_test` (target `saettix_test_isolamento`);
// built alone with SAETTIX_SOLO_RETE as the library `saettix_isolamento_figli`, which the
// test binaries preload into every program they start (LD_PRELOAD).
//
// A home of its own: before main, HOME, the XDG data, config, cache and state folders,
// TMPDIR (and XDG_RUNTIME_DIR when unset) point into a new folder under the caller's
// TMPDIR (QtTest's ~/.qttest, temporary attachments and saved documents land there);
// a normal exit removes it. The TMPDIR the run started with stays in
// SAETTIX_TMPDIR_DELLA_CORSA, for what test processes share (address reservations).
//
// No way off the machine: connect (and glibc's __connect), sendto, sendmsg, sendmmsg and
// the same calls made through syscall(), towards an IPv4 address outside 127.0.0.0/8 or
// an IPv6 one other than ::1 and ::ffff:127.x.x.x; getaddrinfo, getaddrinfo_a,
// gethostbyname (and its variants) of any name but "localhost"; every reverse lookup
// (getnameinfo without NI_NUMERICHOST, gethostbyaddr) and every direct DNS query
// (res_query and its kin, also as __res_query...): each prints the call and abort the
// program before anything is sent. Numeric names pass (connect judges them); other
// families (the Unix sockets of D-Bus and X, netlink) pass. The proxy variables are
// cleared at start, so no client sends its requests to a proxy on loopback that would
// reach outside. The hooks are exported from the executable, so Qt's own calls reach
// them, and dlsym gives them for their names whatever the handle (Qt takes
// __res_nquery from its own handle of libresolv); programs started by the test get them
// through the preloaded library. A filter of the kernel (seccomp), inherited by every
// program the test starts, refuses io_uring, packet, raw and vsock sockets and the system
// calls of any other architecture (the i386 and x32 ones).
// What no hook sees (a program started with an emptied environment, a system call made by
// inline assembly, dlvsym, the resolver's inner entry points): a test binary started
// outside the namespace of scripts/test (plain ctest, by hand) takes a network namespace
// of its own holding only loopback, shared by every program it starts, where the kernel
// allows one; plain ctest says at its start when it does not.
#include <arpa/inet.h>
#include <strings.h>
#include <dlfcn.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>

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
    setenv("SAETTIX_TMPDIR_DELLA_CORSA", base.c_str(), 0);   // the outermost test's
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

// Started outside the namespace of scripts/test: one of its own, loopback up, as root or
// in a new user namespace (the same user inside). Before any thread and any socket; the
// programs it starts stay in it whatever they do. Where the kernel refuses both, the
// hooks alone guard.
[[gnu::constructor(102)]] void spazioDiReteProprio()
{
    if (const char *gia = std::getenv("SAETTIX_RETE_SOLO_LOOPBACK"); gia && *gia)
        return;
    if (unshare(CLONE_NEWNET) != 0) {
        const unsigned int uid = getuid(), gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return;
        const auto scrivi = [](const char *file, const std::string &testo) {
            const int fd = open(file, O_WRONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && write(fd, testo.data(), testo.size()) == ssize_t(testo.size());
            if (fd >= 0)
                close(fd);
            return ok;
        };
        if (!scrivi("/proc/self/setgroups", "deny") || !scrivi("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
            || !scrivi("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
            std::fprintf(stderr, "Spazio di rete di prova senza utente: %s\n", std::strerror(errno));
            std::abort();
        }
    }
    ifreq r{};
    std::strcpy(r.ifr_name, "lo");
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool su = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &r) == 0);
    if (fd >= 0)
        close(fd);
    if (!su) {   // no loopback at all: no test could run
        std::fprintf(stderr, "Loopback non attivato nello spazio di rete di prova: %s\n", std::strerror(errno));
        std::abort();
    }
    setenv("SAETTIX_RETE_SOLO_LOOPBACK", "1", 1);
}

// io_uring does its work without the calls hooked here; packet and raw sockets write
// frames of their own (also the old SOCK_PACKET type of an internet socket); vsock
// reaches the host past any network namespace; the system calls of another
// architecture pass every check below. Refused with an error by the kernel for this
// process and every program it starts, whatever their environment.
[[gnu::constructor(103)]] void chiamateDiSistemaRifiutate()
{
#if defined(__x86_64__)
    const unsigned int rifiuto = SECCOMP_RET_ERRNO | ENOSYS, famiglia = SECCOMP_RET_ERRNO | EAFNOSUPPORT;
    sock_filter filtro[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, rifiuto),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000 /* x32 */, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_enter, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_register, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 1, 11),
        BPF_STMT(BPF_RET | BPF_K, rifiuto),
        // socket(): the family, then the type of an internet one (netlink's raw ones pass).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_PACKET, 7, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_VSOCK, 6, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xf),   // without SOCK_NONBLOCK, SOCK_CLOEXEC
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOCK_RAW, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOCK_PACKET, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, famiglia),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog programma = {static_cast<unsigned short>(std::size(filtro)), filtro};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programma) != 0)
        std::fprintf(stderr, "Filtro delle chiamate di sistema non installato: %s\n", std::strerror(errno));
#endif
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

} // namespace

extern "C" {

// The C library's dlsym (dlsym itself is hooked below), found through dlvsym.
[[gnu::visibility("hidden")]] void *(*saettixDlsymVera)(void *, const char *) = nullptr;
[[gnu::visibility("hidden")]] void *saettixDlsymSostituto(const char *nome);

} // extern "C"

namespace {

template<typename F>
F originale(const char *nome)
{
    (void)saettixDlsymSostituto(nullptr);   // makes sure saettixDlsymVera is known
    void *f = saettixDlsymVera(RTLD_NEXT, nome);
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

// glibc's other name of connect.
int __connect(int fd, const sockaddr *a, socklen_t n)
{
    static const auto vera = originale<int (*)(int, const sockaddr *, socklen_t)>("__connect");
    controlla("__connect", a, n);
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

// The hook of each name a lookup by dlsym may ask for (the C library's other names of
// the same calls among them); null for every other name. Runs before the sanitizers'
// runtime is set up (it looks its functions up through dlsym): no instrumentation, no
// call into the C library but dlvsym.
#if defined(__clang__) && __has_attribute(no_sanitize_coverage)
#define SAETTIX_SENZA_STRUMENTI __attribute__((no_sanitize("address", "undefined"), no_sanitize_coverage))
#else
#define SAETTIX_SENZA_STRUMENTI __attribute__((no_sanitize("address", "undefined")))
#endif
SAETTIX_SENZA_STRUMENTI void *saettixDlsymSostituto(const char *nome)
{
    if (!saettixDlsymVera) {
        void *f = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
        if (!f)
            f = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
        if (!f)
            std::abort();
        saettixDlsymVera = reinterpret_cast<void *(*)(void *, const char *)>(f);
    }
    if (!nome)
        return nullptr;
    static const struct {
        const char *nome;
        void *gancio;
    } ganci[] = {
        {"connect", reinterpret_cast<void *>(&::connect)},
        {"__connect", reinterpret_cast<void *>(&::__connect)},
        {"sendto", reinterpret_cast<void *>(&::sendto)},
        {"sendmsg", reinterpret_cast<void *>(&::sendmsg)},
        {"sendmmsg", reinterpret_cast<void *>(&::sendmmsg)},
        {"__sendmmsg", reinterpret_cast<void *>(&::sendmmsg)},
        {"syscall", reinterpret_cast<void *>(&::syscall)},
        {"getaddrinfo", reinterpret_cast<void *>(&::getaddrinfo)},
        {"getaddrinfo_a", reinterpret_cast<void *>(&::getaddrinfo_a)},
        {"gethostbyname", reinterpret_cast<void *>(&::gethostbyname)},
        {"res_gethostbyname", reinterpret_cast<void *>(&::gethostbyname)},
        {"gethostbyname2", reinterpret_cast<void *>(&::gethostbyname2)},
        {"res_gethostbyname2", reinterpret_cast<void *>(&::gethostbyname2)},
        {"gethostbyname_r", reinterpret_cast<void *>(&::gethostbyname_r)},
        {"gethostbyname2_r", reinterpret_cast<void *>(&::gethostbyname2_r)},
        {"gethostbyaddr", reinterpret_cast<void *>(&::gethostbyaddr)},
        {"res_gethostbyaddr", reinterpret_cast<void *>(&::gethostbyaddr)},
        {"gethostbyaddr_r", reinterpret_cast<void *>(&::gethostbyaddr_r)},
        {"getnameinfo", reinterpret_cast<void *>(&::getnameinfo)},
        {"res_query", reinterpret_cast<void *>(&::res_query)},
        {"__res_query", reinterpret_cast<void *>(&::res_query)},
        {"res_search", reinterpret_cast<void *>(&::res_search)},
        {"__res_search", reinterpret_cast<void *>(&::res_search)},
        {"res_querydomain", reinterpret_cast<void *>(&::res_querydomain)},
        {"__res_querydomain", reinterpret_cast<void *>(&::res_querydomain)},
        {"res_send", reinterpret_cast<void *>(&::res_send)},
        {"__res_send", reinterpret_cast<void *>(&::res_send)},
        {"res_nquery", reinterpret_cast<void *>(&::res_nquery)},
        {"__res_nquery", reinterpret_cast<void *>(&::res_nquery)},
        {"res_nsearch", reinterpret_cast<void *>(&::res_nsearch)},
        {"__res_nsearch", reinterpret_cast<void *>(&::res_nsearch)},
        {"res_nquerydomain", reinterpret_cast<void *>(&::res_nquerydomain)},
        {"__res_nquerydomain", reinterpret_cast<void *>(&::res_nquerydomain)},
        {"res_nsend", reinterpret_cast<void *>(&::res_nsend)},
        {"__res_nsend", reinterpret_cast<void *>(&::res_nsend)},
    };
    for (const auto &g : ganci) {
        std::size_t i = 0;
        while (g.nome[i] && g.nome[i] == nome[i])
            ++i;
        if (!g.nome[i] && !nome[i])
            return g.gancio;
    }
    return nullptr;
}

} // extern "C"

// dlsym(handle, name): the hook for the names above, the C library's answer for every
// other. It jumps to the C library's dlsym rather than calling it: that one looks at its
// return address to tell what RTLD_NEXT means, which must stay the caller's.
#if defined(__x86_64__)
asm(R"(
    .pushsection .text
    .globl dlsym
    .type dlsym, @function
    .p2align 4
dlsym:
    .cfi_startproc
    endbr64
    push %rdi
    .cfi_adjust_cfa_offset 8
    push %rsi
    .cfi_adjust_cfa_offset 8
    sub $8, %rsp
    .cfi_adjust_cfa_offset 8
    mov %rsi, %rdi
    call saettixDlsymSostituto
    add $8, %rsp
    .cfi_adjust_cfa_offset -8
    pop %rsi
    .cfi_adjust_cfa_offset -8
    pop %rdi
    .cfi_adjust_cfa_offset -8
    test %rax, %rax
    jz 1f
    ret
1:
    jmp *saettixDlsymVera(%rip)
    .cfi_endproc
    .size dlsym, .-dlsym
    .popsection
)");
#endif
