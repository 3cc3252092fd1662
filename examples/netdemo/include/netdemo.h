/* netdemo.h: shared declarations of the demo client and server. */
#ifndef NETDEMO_H
#define NETDEMO_H

#include <netinet/in.h>

#define NETDEMO_PORT 7007
#define NETDEMO_GROUP "239.1.2.3"

/* Fills a socket address for host:port. */
int netdemo_address(const char* host, unsigned short port, struct sockaddr_in* out);

#endif
