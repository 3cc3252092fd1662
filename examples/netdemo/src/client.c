/*
 * client.c: connects to the demo server and sends one line.
 * This comment mentions AF_INET and gethostbyname, and must not be reported.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <sys/socket.h>
#include <netdb.h>
#include <arpa/inet.h>
#include "netdemo.h"

int netdemo_address(const char *host, unsigned short port, struct sockaddr_in *out)
{
    struct hostent *he;

    memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    if ((out->sin_addr.s_addr = inet_addr(host)) != INADDR_NONE)
        return 0;
    he = gethostbyname(host);   // IPv4 only
    if (he == NULL)
        return -1;
    memcpy(&out->sin_addr, he->h_addr_list[0], sizeof out->sin_addr);
    return 0;
}

int main(int argc, char **argv)
{
    struct sockaddr_in addr;
    int fd = socket(AF_INET, SOCK_STREAM, 0);

    if (fd < 0 || netdemo_address(argc > 1 ? argv[1] : "127.0.0.1", NETDEMO_PORT, &addr) != 0)
        return 1;
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0)
        return 1;
    printf("connected to %s\n", inet_ntoa(addr.sin_addr));
    write(fd, "hello\n", 6);
    close(fd);
    return 0;
}
