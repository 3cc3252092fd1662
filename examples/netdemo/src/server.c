/* server.c: accepts connections on every interface and echoes one line. */
#include <stdio.h>
#include <unistd.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include "netdemo.h"

#define LISTEN_QUEUE 5

static int listen_on(unsigned short port)
{
    struct sockaddr_in sin;
    int one = 1;
    int fd = socket(PF_INET, SOCK_STREAM, 0);

    /* Must come before bind, so that a restarted server can take the port while old connections
       are in TIME_WAIT. */
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_ANY);
    sin.sin_port = htons(port);
    if (bind(fd, (struct sockaddr *)&sin, sizeof sin) != 0)
        return -1;
    listen(fd, LISTEN_QUEUE);
    return fd;
}

int main(void)
{
    char line[128];
    int fd = listen_on(NETDEMO_PORT);

    for (;;) {
        int peer = accept(fd, NULL, NULL);
        /* One read per client: at most 128 bytes come back, and n, not a terminator, marks their
           end. */
        ssize_t n = read(peer, line, sizeof line);
        if (n > 0)
            write(peer, line, (size_t)n);
        close(peer);
    }
}
