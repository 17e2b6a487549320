// A program of its own, built without the test isolation: a test that starts it passes
// on the network hooks (LD_PRELOAD), which must stop it, or starts it with an emptied
// environment, where only the kernel's filter acts. argv[1]: an IPv4 address (connects a
// datagram socket there, port 9), "io_uring" (sets one up), "packet" (a packet socket),
// "raw" (a raw IPv4 socket), "netlink" (a raw netlink socket, as Qt opens), "vsock" (a
// vsock socket), "sock_packet" (an IPv4 socket of the old packet type), "i386" (a datagram
// socket through the i386 system calls), "interfacce" (prints the network interfaces it
// sees, one a line). Exits 0 when the system took it, 4 when it refused (the error's
// number on stderr).
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/netlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int esito(long r)
{
    if (r >= 0) {
        close(int(r));
        return 0;
    }
    std::fprintf(stderr, "errno %d\n", errno);
    return 4;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    if (std::strcmp(argv[1], "io_uring") == 0) {
        unsigned char parametri[120] = {};   // struct io_uring_params
        return esito(syscall(SYS_io_uring_setup, 1, parametri));
    }
    if (std::strcmp(argv[1], "packet") == 0)
        return esito(socket(AF_PACKET, SOCK_RAW, 0));
    if (std::strcmp(argv[1], "raw") == 0)
        return esito(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_UDP));
    if (std::strcmp(argv[1], "netlink") == 0)
        return esito(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (std::strcmp(argv[1], "vsock") == 0)
        return esito(socket(AF_VSOCK, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (std::strcmp(argv[1], "sock_packet") == 0)
        return esito(socket(AF_INET, SOCK_PACKET, htons(ETH_P_ALL)));
    if (std::strcmp(argv[1], "i386") == 0) {
        long r = 359;   // socket(AF_INET, SOCK_DGRAM, 0) as i386 system call 359
        asm volatile("int $0x80" : "+a"(r) : "b"(AF_INET), "c"(SOCK_DGRAM), "d"(0) : "memory");
        if (r < 0)
            errno = int(-r);
        return esito(r < 0 ? -1 : r);
    }
    if (std::strcmp(argv[1], "interfacce") == 0) {
        struct if_nameindex *elenco = if_nameindex();
        if (!elenco)
            return esito(-1);
        for (const struct if_nameindex *i = elenco; i->if_name; ++i)
            std::printf("%s\n", i->if_name);
        if_freenameindex(elenco);
        return 0;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(9);
    if (inet_pton(AF_INET, argv[1], &a.sin_addr) != 1)
        return 2;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 3;
    const int r = connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    if (r != 0)
        std::fprintf(stderr, "errno %d\n", errno);
    close(fd);
    return r == 0 ? 0 : 4;
}
