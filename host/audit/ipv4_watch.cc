#include "ipv4_watch.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stddef.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "call_site.h"
#include "line_routing.h"
#include "seccomp_gate.h"

// What a program built with _FORTIFY_SOURCE calls for a recvfrom whose
// length the compiler cannot check; declared by the C library's headers only
// under that option.
extern "C" ssize_t __recvfrom_chk(int fd, void* data, size_t size, size_t room, int flags, sockaddr* address,
                                  socklen_t* length);

namespace {
enum watched_place {
#define IPV4_PLACE(name) place_##name,
  IPV4_WATCHED_FUNCTIONS(IPV4_PLACE)
#undef IPV4_PLACE
      watched_count
};

// What each watcher hands its call on to, written when it is bound.
void* next_functions[watched_count];

#define NEXT(name) reinterpret_cast<decltype(&::name)>(__atomic_load_n(&next_functions[place_##name], __ATOMIC_ACQUIRE))

// Names kept in the rows, not pointed at: a table of pointers is one more
// page the linker writes as every process starts.
struct named_value {
  int value;
  char name[28];
};

constexpr named_value socket_types[] = {
    {SOCK_STREAM, "SOCK_STREAM"}, {SOCK_DGRAM, "SOCK_DGRAM"},         {SOCK_RAW, "SOCK_RAW"},
    {SOCK_RDM, "SOCK_RDM"},       {SOCK_SEQPACKET, "SOCK_SEQPACKET"}, {SOCK_DCCP, "SOCK_DCCP"},
};

constexpr named_value ip_options[] = {
    {IP_TOS, "IP_TOS"},
    {IP_TTL, "IP_TTL"},
    {IP_HDRINCL, "IP_HDRINCL"},
    {IP_OPTIONS, "IP_OPTIONS"},
    {IP_ROUTER_ALERT, "IP_ROUTER_ALERT"},
    {IP_RECVOPTS, "IP_RECVOPTS"},
    {IP_RETOPTS, "IP_RETOPTS"},
    {IP_PKTINFO, "IP_PKTINFO"},
    {IP_PKTOPTIONS, "IP_PKTOPTIONS"},
    {IP_MTU_DISCOVER, "IP_MTU_DISCOVER"},
    {IP_RECVERR, "IP_RECVERR"},
    {IP_RECVTTL, "IP_RECVTTL"},
    {IP_RECVTOS, "IP_RECVTOS"},
    {IP_MTU, "IP_MTU"},
    {IP_FREEBIND, "IP_FREEBIND"},
    {IP_IPSEC_POLICY, "IP_IPSEC_POLICY"},
    {IP_XFRM_POLICY, "IP_XFRM_POLICY"},
    {IP_PASSSEC, "IP_PASSSEC"},
    {IP_TRANSPARENT, "IP_TRANSPARENT"},
    {IP_ORIGDSTADDR, "IP_ORIGDSTADDR"},
    {IP_MINTTL, "IP_MINTTL"},
    {IP_NODEFRAG, "IP_NODEFRAG"},
    {IP_CHECKSUM, "IP_CHECKSUM"},
    {IP_BIND_ADDRESS_NO_PORT, "IP_BIND_ADDRESS_NO_PORT"},
    {IP_RECVFRAGSIZE, "IP_RECVFRAGSIZE"},
    {IP_MULTICAST_IF, "IP_MULTICAST_IF"},
    {IP_MULTICAST_TTL, "IP_MULTICAST_TTL"},
    {IP_MULTICAST_LOOP, "IP_MULTICAST_LOOP"},
    {IP_ADD_MEMBERSHIP, "IP_ADD_MEMBERSHIP"},
    {IP_DROP_MEMBERSHIP, "IP_DROP_MEMBERSHIP"},
    {IP_UNBLOCK_SOURCE, "IP_UNBLOCK_SOURCE"},
    {IP_BLOCK_SOURCE, "IP_BLOCK_SOURCE"},
    {IP_ADD_SOURCE_MEMBERSHIP, "IP_ADD_SOURCE_MEMBERSHIP"},
    {IP_DROP_SOURCE_MEMBERSHIP, "IP_DROP_SOURCE_MEMBERSHIP"},
    {IP_MSFILTER, "IP_MSFILTER"},
    {IP_MULTICAST_ALL, "IP_MULTICAST_ALL"},
    {IP_UNICAST_IF, "IP_UNICAST_IF"},
};

template <size_t N>
const char* name_of(const named_value (&table)[N], int value) {
  for (const named_value& row : table)
    if (row.value == value) return row.name;
  return nullptr;
}

/// Copies the caller's memory, which may be no memory at all: the kernel
/// copies, so a bad pointer is an error code, not a signal. Under a seccomp
/// filter, where the host makes no system call, nothing can be read.
bool read_from_caller(void* to, const void* from, size_t n) {
  const int saved_errno = errno;
  iovec local = {to, n};
  iovec remote = {const_cast<void*>(from), n};
  const bool read = process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
  errno = saved_errno;
  return read;
}

const void* family_field(const void* address) {
  return static_cast<const char*>(address) + offsetof(struct sockaddr, sa_family);
}

/// Whether an address the call is given holds an IPv4 family, read safely:
/// it may be no memory.
bool given_ipv4(const void* address, socklen_t length) {
  sa_family_t family;
  return address && length >= sizeof family && read_from_caller(&family, family_field(address), sizeof family) &&
         family == AF_INET;
}

/// Whether an address the kernel or libc has just read or filled, length
/// bytes of it, holds an IPv4 family; a failed call proved nothing.
bool proven_ipv4(bool succeeded, const void* address, socklen_t length) {
  sa_family_t family;
  if (!succeeded || !address || length < sizeof family) return false;
  memcpy(&family, family_field(address), sizeof family);
  return family == AF_INET;
}

/// Whether an address a call was handed holds an IPv4 family, after the
/// call: the kernel has read the address of a call that succeeded, so it is
/// read plainly then; that of a call that failed may be no memory, and is
/// read safely, or not at all under a seccomp filter.
bool handed_ipv4(bool succeeded, const void* address, socklen_t length) {
  return succeeded ? proven_ipv4(true, address, length) : given_ipv4(address, length);
}

/// A call handed an address: reported after it.
template <typename Result, typename Call>
Result given_address(const char* call, const void* address, socklen_t length, const char* text, Call&& real) {
  void* site = current_call_site();
  const Result result = real();
  if (handed_ipv4(result >= 0, address, length)) report_ipv4_call(site, call, "%s: %s\n", call, text);
  return result;
}

/// A buffer the call fills with an address: its room, read before the
/// call, since afterwards the length says what the address needed.
socklen_t room_of(const socklen_t* length) {
  socklen_t room = 0;
  return length && read_from_caller(&room, length, sizeof room) ? room : 0;
}

/// A call that fills an address buffer: reported after it, when it
/// succeeded and the buffer had room for the family. Under a seccomp filter
/// the room cannot be read before the call; the length the call wrote
/// stands for it (the report is counted as lost).
template <typename Result, typename Call>
Result filled_address(const char* call, const void* address, const socklen_t* length, const char* text, Call&& real) {
  void* site = current_call_site();
  const bool before = !system_calls_closed();
  socklen_t room = before ? room_of(length) : 0;
  const Result result = real();
  if (!before && result >= 0 && length) memcpy(&room, length, sizeof room);
  if (proven_ipv4(result >= 0, address, room)) report_ipv4_call(site, call, "%s: %s\n", call, text);
  return result;
}

/// The message a call was handed, read as its address is.
bool message_of(bool succeeded, const msghdr* message, msghdr& copy) {
  if (!message) return false;
  if (!succeeded) return read_from_caller(&copy, message, sizeof copy);
  memcpy(&copy, message, sizeof copy);
  return true;
}

void report_type(const char* call, const char* what, int type) {
  void* site = current_call_site();
  const int plain = type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (const char* name = name_of(socket_types, plain))
    report_ipv4_call(site, call, "%s(AF_INET, %s): %s\n", call, name, what);
  else
    report_ipv4_call(site, call, "%s(AF_INET, %d): %s\n", call, plain, what);
}

void report_option(const char* call, int option) {
  void* site = current_call_site();
  if (const char* name = name_of(ip_options, option))
    report_ipv4_call(site, call, "%s(IPPROTO_IP, %s): an IPv4 option\n", call, name);
  else
    report_ipv4_call(site, call, "%s(IPPROTO_IP, %d): an IPv4 option\n", call, option);
}

/// A call whose arguments say IPv4 plainly.
void report_plain(const char* call, const char* text) { report_ipv4_call(current_call_site(), call, "%s\n", text); }

// The watchers, in the order of the list.

int watch_socket(int domain, int type, int protocol) {
  if (domain == AF_INET) report_type("socket", "an IPv4 socket", type);
  return NEXT(socket)(domain, type, protocol);
}

int watch_socketpair(int domain, int type, int protocol, int pair[2]) {
  if (domain == AF_INET) report_type("socketpair", "an IPv4 socket pair", type);
  return NEXT(socketpair)(domain, type, protocol, pair);
}

int watch_bind(int fd, const sockaddr* address, socklen_t length) {
  return given_address<int>("bind", address, length, "an IPv4 address (sockaddr_in)",
                            [&] { return NEXT(bind)(fd, address, length); });
}

int watch_connect(int fd, const sockaddr* address, socklen_t length) {
  return given_address<int>("connect", address, length, "an IPv4 address (sockaddr_in)",
                            [&] { return NEXT(connect)(fd, address, length); });
}

ssize_t watch_sendto(int fd, const void* data, size_t size, int flags, const sockaddr* address, socklen_t length) {
  return given_address<ssize_t>("sendto", address, length, "to an IPv4 address (sockaddr_in)",
                                [&] { return NEXT(sendto)(fd, data, size, flags, address, length); });
}

ssize_t watch_sendmsg(int fd, const msghdr* message, int flags) {
  void* site = current_call_site();
  const ssize_t result = NEXT(sendmsg)(fd, message, flags);
  msghdr copy{};
  if (message_of(result >= 0, message, copy) && handed_ipv4(result >= 0, copy.msg_name, copy.msg_namelen))
    report_ipv4_call(site, "sendmsg", "sendmsg: to an IPv4 address (sockaddr_in)\n");
  return result;
}

int watch_accept(int fd, sockaddr* address, socklen_t* length) {
  return filled_address<int>("accept", address, length, "an IPv4 peer (sockaddr_in)",
                             [&] { return NEXT(accept)(fd, address, length); });
}

int watch_accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
  return filled_address<int>("accept4", address, length, "an IPv4 peer (sockaddr_in)",
                             [&] { return NEXT(accept4)(fd, address, length, flags); });
}

ssize_t watch_recvfrom(int fd, void* data, size_t size, int flags, sockaddr* address, socklen_t* length) {
  return filled_address<ssize_t>("recvfrom", address, length, "from an IPv4 address (sockaddr_in)",
                                 [&] { return NEXT(recvfrom)(fd, data, size, flags, address, length); });
}

ssize_t watch___recvfrom_chk(int fd, void* data, size_t size, size_t room, int flags, sockaddr* address,
                             socklen_t* length) {
  return filled_address<ssize_t>("recvfrom", address, length, "from an IPv4 address (sockaddr_in)",
                                 [&] { return NEXT(__recvfrom_chk)(fd, data, size, room, flags, address, length); });
}

ssize_t watch_recvmsg(int fd, msghdr* message, int flags) {
  // The name's room, before the call; under a seccomp filter the call goes
  // unjudged.
  msghdr copy{};
  if (!message || !read_from_caller(&copy, message, sizeof copy)) return NEXT(recvmsg)(fd, message, flags);
  void* site = current_call_site();
  const ssize_t result = NEXT(recvmsg)(fd, message, flags);
  if (proven_ipv4(result >= 0, copy.msg_name, copy.msg_namelen))
    report_ipv4_call(site, "recvmsg", "recvmsg: from an IPv4 address (sockaddr_in)\n");
  return result;
}

int watch_getsockname(int fd, sockaddr* address, socklen_t* length) {
  return filled_address<int>("getsockname", address, length, "an IPv4 address (sockaddr_in)",
                             [&] { return NEXT(getsockname)(fd, address, length); });
}

int watch_getpeername(int fd, sockaddr* address, socklen_t* length) {
  return filled_address<int>("getpeername", address, length, "an IPv4 peer (sockaddr_in)",
                             [&] { return NEXT(getpeername)(fd, address, length); });
}

int watch_setsockopt(int fd, int level, int option, const void* value, socklen_t length) {
  if (level == IPPROTO_IP) report_option("setsockopt", option);
  return NEXT(setsockopt)(fd, level, option, value, length);
}

int watch_getsockopt(int fd, int level, int option, void* value, socklen_t* length) {
  if (level == IPPROTO_IP) report_option("getsockopt", option);
  return NEXT(getsockopt)(fd, level, option, value, length);
}

hostent* watch_gethostbyname(const char* name) {
  report_plain("gethostbyname", "gethostbyname: an IPv4-only lookup");
  return NEXT(gethostbyname)(name);
}

hostent* watch_gethostbyname2(const char* name, int family) {
  if (family == AF_INET) report_plain("gethostbyname2", "gethostbyname2(AF_INET): an IPv4 lookup");
  return NEXT(gethostbyname2)(name, family);
}

int watch_gethostbyname_r(const char* name, hostent* entry, char* buffer, size_t size, hostent** result, int* error) {
  report_plain("gethostbyname_r", "gethostbyname_r: an IPv4-only lookup");
  return NEXT(gethostbyname_r)(name, entry, buffer, size, result, error);
}

hostent* watch_gethostbyaddr(const void* address, socklen_t length, int type) {
  if (type == AF_INET) report_plain("gethostbyaddr", "gethostbyaddr(AF_INET): an IPv4 address lookup");
  return NEXT(gethostbyaddr)(address, length, type);
}

in_addr_t watch_inet_addr(const char* text) {
  report_plain("inet_addr", "inet_addr: IPv4 address text");
  return NEXT(inet_addr)(text);
}

int watch_inet_aton(const char* text, in_addr* address) {
  report_plain("inet_aton", "inet_aton: IPv4 address text");
  return NEXT(inet_aton)(text, address);
}

char* watch_inet_ntoa(in_addr address) {
  report_plain("inet_ntoa", "inet_ntoa: IPv4 address text");
  return NEXT(inet_ntoa)(address);
}

in_addr_t watch_inet_network(const char* text) {
  report_plain("inet_network", "inet_network: IPv4 network text");
  return NEXT(inet_network)(text);
}

in_addr watch_inet_makeaddr(in_addr_t network, in_addr_t host) {
  report_plain("inet_makeaddr", "inet_makeaddr: an IPv4 address from network and host");
  return NEXT(inet_makeaddr)(network, host);
}

in_addr_t watch_inet_lnaof(in_addr address) {
  report_plain("inet_lnaof", "inet_lnaof: the host part of an IPv4 address");
  return NEXT(inet_lnaof)(address);
}

in_addr_t watch_inet_netof(in_addr address) {
  report_plain("inet_netof", "inet_netof: the network part of an IPv4 address");
  return NEXT(inet_netof)(address);
}

int watch_inet_pton(int family, const char* text, void* address) {
  if (family == AF_INET) report_plain("inet_pton", "inet_pton(AF_INET): IPv4 address text");
  return NEXT(inet_pton)(family, text, address);
}

const char* watch_inet_ntop(int family, const void* address, char* text, socklen_t size) {
  if (family == AF_INET) report_plain("inet_ntop", "inet_ntop(AF_INET): IPv4 address text");
  return NEXT(inet_ntop)(family, address, text, size);
}

/// Whether a name getaddrinfo is given names something: a null one and "*"
/// name nothing.
bool names_something(const char* name) { return name && !(name[0] == '*' && name[1] == '\0'); }

// getaddrinfo and getnameinfo read their arguments in the C library, which
// would have faulted on a bad pointer: once they return, what they were
// given is proven readable. getaddrinfo reads its hints once it has a node
// or a service.
int watch_getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** results) {
  void* site = current_call_site();
  const int result = NEXT(getaddrinfo)(node, service, hints, results);
  int family = AF_UNSPEC;
  if (hints && (names_something(node) || names_something(service))) memcpy(&family, &hints->ai_family, sizeof family);
  if (family == AF_INET) report_ipv4_call(site, "getaddrinfo", "getaddrinfo: hints ask for IPv4 (ai_family AF_INET)\n");
  return result;
}

int watch_getnameinfo(const sockaddr* address, socklen_t length, char* host, socklen_t host_size, char* service,
                      socklen_t service_size, int flags) {
  void* site = current_call_site();
  const int result = NEXT(getnameinfo)(address, length, host, host_size, service, service_size, flags);
  if (proven_ipv4(true, address, length))
    report_ipv4_call(site, "getnameinfo", "getnameinfo: an IPv4 address (sockaddr_in)\n");
  return result;
}

/// The watcher at place, found without a table of pointers to relocate.
void* watcher_at(int place) {
  switch (place) {
#define IPV4_WATCHER(name) \
  case place_##name:       \
    return reinterpret_cast<void*>(watch_##name);
    IPV4_WATCHED_FUNCTIONS(IPV4_WATCHER)
#undef IPV4_WATCHER
  }
  return nullptr;
}
static_assert(sizeof ipv4_watched_functions / sizeof ipv4_watched_functions[0] == watched_count);
}  // namespace

void* ipv4_watcher(int place, void* next) {
  if (place < 0 || place >= watched_count) return next;
  __atomic_store_n(&next_functions[place], next, __ATOMIC_RELEASE);
  return watcher_at(place);
}
