// A program of its own, built without the test isolation: a test that starts it passes
// on the network hooks (LD_PRELOAD), which must stop it. Sends one datagram's connect
// to the IPv4 address in argv[1], port 9; exits 0 when the system took it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(9);
    if (inet_pton(AF_INET, argv[1], &a.sin_addr) != 1)
        return 2;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 3;
    const int r = connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    close(fd);
    return r == 0 ? 0 : 4;
}
