/* echoloop.c: sends a datagram to itself over IPv4 and over IPv6. Its IPv4
 * code is half ported: scripts/demo scans it, runs it under abihost -4 and
 * lays the run over the scan, so the map shows which IPv4 lines ran. */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* Left from the IPv4-only version: nothing calls it any more. */
static int legacy_resolve(const char *name, struct in_addr *out)
{
    struct hostent *he = gethostbyname(name);
    if (he == NULL)
        return -1;
    memcpy(out, he->h_addr_list[0], sizeof *out);
    return 0;
}

static int echo_v4(void)
{
    struct sockaddr_in me;
    socklen_t length = sizeof me;
    char byte;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);

    memset(&me, 0, sizeof me);
    me.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &me.sin_addr);
    if (fd < 0 || bind(fd, (struct sockaddr *)&me, sizeof me) != 0 ||
        getsockname(fd, (struct sockaddr *)&me, &length) != 0)
        return -1;
    sendto(fd, "4", 1, 0, (struct sockaddr *)&me, sizeof me);
    recv(fd, &byte, 1, 0);
    printf("IPv4 echo '%c' on %s\n", byte, inet_ntoa(me.sin_addr));
    close(fd);
    return 0;
}

static int echo_v6(void)
{
    struct sockaddr_in6 me;
    socklen_t length = sizeof me;
    char text[INET6_ADDRSTRLEN], byte;
    int fd = socket(AF_INET6, SOCK_DGRAM, 0);

    memset(&me, 0, sizeof me);
    me.sin6_family = AF_INET6;
    me.sin6_addr = in6addr_loopback;
    if (fd < 0 || bind(fd, (struct sockaddr *)&me, sizeof me) != 0 ||
        getsockname(fd, (struct sockaddr *)&me, &length) != 0)
        return -1;
    sendto(fd, "6", 1, 0, (struct sockaddr *)&me, sizeof me);
    recv(fd, &byte, 1, 0);
    printf("IPv6 echo '%c' on %s\n", byte, inet_ntop(AF_INET6, &me.sin6_addr, text, sizeof text));
    close(fd);
    return 0;
}

int main(int argc, char **argv)
{
    struct in_addr unused;

    if (argc > 1)
        return legacy_resolve(argv[1], &unused) != 0;
    if (echo_v4() != 0)
        printf("no IPv4 here\n");
    if (echo_v6() != 0)
        printf("no IPv6 here\n");
    return 0;
}
