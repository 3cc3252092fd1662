/* multicast.c: joins the demo group and sets the multicast TTL. */
#include <string.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include "netdemo.h"

int join_group(int fd)
{
    struct ip_mreq mreq;
    unsigned char ttl = 4;

    memset(&mreq, 0, sizeof mreq);
    mreq.imr_multiaddr.s_addr = inet_addr(NETDEMO_GROUP);
    /* INADDR_ANY leaves the choice of interface to the kernel. */
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0)
        return -1;
    /* Affects only datagrams sent from fd; if this fails, -1 is returned with the group already
       joined. */
    return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
}
