#pragma once
// abihost -4: the calls that tie a running program to IPv4, each reported
// once with what makes it IPv4 and handed on unchanged. Calls of another
// family, AF_UNSPEC and calls whose arguments cannot be read draw nothing.

// clang-format off
#define IPV4_WATCHED_FUNCTIONS(X) \
  X(socket) X(socketpair) X(bind) X(connect) X(sendto) X(sendmsg) \
  X(accept) X(accept4) X(recvfrom) X(__recvfrom_chk) X(recvmsg) X(getsockname) X(getpeername) \
  X(setsockopt) X(getsockopt) \
  X(gethostbyname) X(gethostbyname2) X(gethostbyname_r) X(gethostbyaddr) \
  X(inet_addr) X(inet_aton) X(inet_ntoa) X(inet_network) X(inet_makeaddr) X(inet_lnaof) X(inet_netof) \
  X(inet_pton) X(inet_ntop) X(getaddrinfo) X(getnameinfo)
// clang-format on

/// The watched functions' names, in the order of the list.
constexpr const char* ipv4_watched_functions[] = {
#define IPV4_NAME(name) #name,
    IPV4_WATCHED_FUNCTIONS(IPV4_NAME)
#undef IPV4_NAME
};

/// The watcher of the function at place in the list, to stand in front of
/// next.
void* ipv4_watcher(int place, void* next);
