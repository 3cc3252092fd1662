// Probes of socket and transport calls: address families, socket types and
// the structures that carry an endpoint address.
#include <stddef.h>
#include <sys/socket.h>

#include "caller_memory.h"
#include "probe_frame.h"
#include "xti.h"

namespace {
using probes::report;

/// A value that draws a report (or none, when it is accepted).
struct judged_value {
  // The value is compared for equality after the caller has removed any flag bits.
  int value;
  const char* report;  // null when accepted
};

// A family that has no row here is still reported, through the unknown-value literal that
// probe_addr_fam hands to judge. To accept another family, add a row with a null report.
constexpr judged_value families[] = {
    {AF_UNSPEC, "%s: address family unspecified\n"},
    {AF_UNIX, nullptr},
    {AF_INET, nullptr},
    {AF_ROUTE, nullptr},
    {AF_INET6, nullptr},
    {AF_KEY, nullptr},
};

// The values are bare types without SOCK_NONBLOCK or SOCK_CLOEXEC, because probe_sock_type strips
// those before the lookup. A row with SOCK_CLOEXEC included could never match.
constexpr judged_value socket_types[] = {
    {0, "%s: type unspecified\n"},
    {SOCK_DGRAM, nullptr},
    {SOCK_STREAM, nullptr},
    {SOCK_RAW, nullptr},
    {SOCK_RDM, "%s: type SOCK_RDM not supported\n"},
    {SOCK_SEQPACKET, "%s: type SOCK_SEQPACKET not supported\n"},
};

/// Reports by the table, or with the unknown-value literal; 1 when reported.
template <size_t N>
[[gnu::always_inline]] inline int judge(const judged_value (&table)[N], int value, const char* name,
                                        const char* unknown) {
  // The first matching row decides, so a value should have one row only; a second would never be
  // reached.
  for (const judged_value& row : table) {
    if (row.value != value) continue;
    // An accepted value must leave the function here. Falling out of the loop instead would report
    // it as unknown.
    if (!row.report) return 0;
    // A row's literal receives the name alone, so it may hold one %s and nothing else, unlike the
    // unknown-value literal, which also takes the number.
    report(row.report, name);
    return 1;
  }
  // The loop ended without a match. The literal needs %s and then %d: family 99 given to bind
  // reads "bind: unknown address family (99)".
  report(unknown, name, value);
  return 1;
}

// The result is 1 when a line was printed and 0 otherwise. It travels back unchanged through the
// sockaddr, netbuf and transport checkers to the macros, which add their summary line on a nonzero
// result.
int probe_addr_fam(int family, const char* name) {
  return judge(families, family, name, "%s: unknown address family (%d)\n");
}

/// Linux lets flags ride in the type; they are no part of it.
int probe_sock_type(int type, const char* name) {
  // On x86-64 SOCK_STREAM | SOCK_CLOEXEC is 0x80001; with the flags cleared it is 1, which matches
  // SOCK_STREAM and is accepted. An unknown type is printed without its flags as well.
  return judge(socket_types, type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC), name, "%s: unknown type (%d)\n");
}

/// The family in the first two bytes of the caller's address, whatever
/// length the call gives; false only when they cannot be read, and the call
/// then goes on unjudged to meet its own EFAULT.
bool caller_family(const void* address, sa_family_t& family) {
  // The bytes are copied out rather than read through the pointer, because the address belongs to
  // the caller and may not be readable. The offset keeps the read tied to the layout of struct
  // sockaddr.
  return probes::copy_from_caller(&family, static_cast<const char*>(address) + offsetof(struct sockaddr, sa_family),
                                  sizeof family);
}

// A null address counts as reported, so a sendto without a destination also draws the summary
// line. A non-null address that cannot be read returns 0 and stays silent.
int probe_sockaddr_struct(const struct sockaddr* address, const char* name) {
  if (!address) {
    report("%s: no sockaddr structure\n", name);
    return 1;
  }
  sa_family_t family;
  // The family has no value until caller_family succeeds, so the order of this condition keeps an
  // unset variable from being judged.
  return caller_family(address, family) ? probe_addr_fam(family, name) : 0;
}

int probe_netbuf_struct(const struct netbuf* buffer, const char* name) {
  if (!buffer) {
    report("%s: no netbuf structure\n", name);
    return 1;
  }
  // The netbuf lies in the caller's memory, so it is copied before its buf pointer is used. Two
  // separate reads follow from one call: the netbuf here, then the family that buf points to.
  struct netbuf copy;
  if (!probes::copy_from_caller(copy, buffer)) return 0;
  // A null buf is caught by the next checker and reported there as a missing sockaddr. The len
  // field plays no part in the judgement.
  return probe_sockaddr_struct(reinterpret_cast<const struct sockaddr*>(copy.buf), name);
}

/// The transport structures all start with the netbuf of the address.
template <typename T>
int probe_addr_of(const T* request, const char* missing, const char* name) {
  // The missing literal names the structure and takes one %s, for the call's name. It is the one
  // thing in which the three transport checkers below differ, apart from the type.
  if (!request) {
    report(missing, name);
    return 1;
  }
  // This only forms the address of the member and reads nothing, so a request that cannot be read
  // is first met by the copy in probe_netbuf_struct.
  return probe_netbuf_struct(&request->addr, name);
}

// The name is that of the call, not of the structure, which share a spelling here: a null request
// reads "t_bind: no t_bind structure".
int probe_t_bind_struct(const struct t_bind* request, const char* name) {
  return probe_addr_of(request, "%s: no t_bind structure\n", name);
}

int probe_t_call_struct(const struct t_call* call, const char* name) {
  return probe_addr_of(call, "%s: no t_call structure\n", name);
}

int probe_t_unitdata_struct(const struct t_unitdata* data, const char* name) {
  return probe_addr_of(data, "%s: no t_unitdata structure\n", name);
}

// Both arguments are judged whatever the first result is, so a bad domain with a bad type gives
// two lines. The results are dropped, as these calls have no summary line.
void check_socket(int domain, int type) {
  probe_addr_fam(domain, "socket");
  probe_sock_type(type, "socket");
}
}  // namespace

/// The checker's line, then the call's own summary line.
#define SUMMARY(checker, value, name, summary) \
  if (checker(value, name)) report(summary)
// This expands to an if without a semicolon; ABI_PROBE adds the semicolon after its checks
// argument and then hands over to the real function, so a report never blocks the call.
#define ADDRESS_SUMMARY(value, name, summary) \
  if (probe_sockaddr_struct(value, name)) report(summary)

// The fn argument picks the symbol that is bound, while check_socket names the call "socket" in
// its reports, also for __xnet_socket.
#define SOCKET_PROBE(lib, fn) \
  ABI_PROBE(lib, fn, int, (int domain, int type, int protocol), (domain, type, protocol), check_socket(domain, type))
// The name must be a string literal, since it is joined to the summary text by literal
// concatenation. It is separate from fn so that __xnet_bind reports itself as "bind".
#define BIND_PROBE(lib, fn, name)                                                                            \
  ABI_PROBE(lib, fn, int, (int fd, const struct sockaddr* address, socklen_t length), (fd, address, length), \
            ADDRESS_SUMMARY(address, name, name ": improperly initialized sockaddr structure\n"))
#define SENDTO_PROBE(lib, fn)                                                                                   \
  ABI_PROBE(lib, fn, ssize_t,                                                                                   \
            (int fd, const void* data, size_t size, int flags, const struct sockaddr* to, socklen_t to_length), \
            (fd, data, size, flags, to, to_length),                                                             \
            ADDRESS_SUMMARY(to, "sendto", "sendto: improperly initialized sockaddr structure\n"))

// Each use defines a record, a probe and an exported entry whose names are pasted from lib and fn,
// here __abi_libsocket_socket. A pair of lib and fn can therefore appear only once.
SOCKET_PROBE(libsocket, socket)
BIND_PROBE(libsocket, bind, "bind")
BIND_PROBE(libsocket, connect, "connect")
SENDTO_PROBE(libsocket, sendto)
SOCKET_PROBE(libxnet, __xnet_socket)
BIND_PROBE(libxnet, __xnet_bind, "bind")
BIND_PROBE(libxnet, __xnet_connect, "connect")
SENDTO_PROBE(libxnet, __xnet_sendto)

#define T_BIND_PROBE(fn)                                                                                           \
  ABI_PROBE(libnsl, fn, int, (int fd, const struct t_bind* request, struct t_bind* result), (fd, request, result), \
            SUMMARY(probe_t_bind_struct, request, "t_bind", "t_bind: improperly initialized t_bind structure\n"))
#define T_ACCEPT_PROBE(fn)                                                                      \
  ABI_PROBE(libnsl, fn, int, (int fd, int resfd, const struct t_call* call), (fd, resfd, call), \
            SUMMARY(probe_t_call_struct, call, "t_accept", "t_accept: improperly initialized t_call structure\n"))
#define T_CONNECT_PROBE(fn)                                                                   \
  ABI_PROBE(                                                                                  \
      libnsl, fn, int, (int fd, const struct t_call* send_call, struct t_call* receive_call), \
      (fd, send_call, receive_call),                                                          \
      SUMMARY(probe_t_call_struct, send_call, "t_connect", "t_connect: improperly initialized t_call structure\n"))
#define T_SNDDIS_PROBE(fn)                                                    \
  ABI_PROBE(libnsl, fn, int, (int fd, const struct t_call* call), (fd, call), \
            SUMMARY(probe_t_call_struct, call, "t_snddis", "t_snddis: improperly initialized t_call structure\n"))
#define T_SNDUDATA_PROBE(fn)                                                      \
  ABI_PROBE(libnsl, fn, int, (int fd, const struct t_unitdata* data), (fd, data), \
            SUMMARY(probe_t_unitdata_struct, data, "t_sndudata",                  \
                    "t_sndudata: improperly initialized t_unitdata structure\n"))
#define T_SNDVUDATA_PROBE(fn)                                                                                      \
  ABI_PROBE(libnsl, fn, int, (int fd, const struct t_unitdata* data, struct t_iovec* vectors, unsigned int count), \
            (fd, data, vectors, count),                                                                            \
            SUMMARY(probe_t_unitdata_struct, data, "t_sndvudata",                                                  \
                    "t_sndvudata: improperly initialized t_unitdata structure\n"))

T_BIND_PROBE(t_bind)
T_BIND_PROBE(_xti_bind)
T_ACCEPT_PROBE(t_accept)
T_ACCEPT_PROBE(_xti_accept)
T_ACCEPT_PROBE(_xti_xns5_accept)
T_CONNECT_PROBE(t_connect)
T_CONNECT_PROBE(_xti_connect)
T_SNDDIS_PROBE(t_snddis)
T_SNDDIS_PROBE(_xti_snddis)
T_SNDUDATA_PROBE(t_sndudata)
T_SNDUDATA_PROBE(_xti_sndudata)
T_SNDVUDATA_PROBE(t_sndvudata)
T_SNDVUDATA_PROBE(_xti_sndvudata)
