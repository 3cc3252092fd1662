// The socket, X/Open socket and transport probes, through the test host.
#include <netinet/in.h>
#include <sys/socket.h>

#include "probe_host.h"
#include "xti.h"

namespace {
// Feeds socket types, addresses and transport structures to the network probes and compares the
// lines they write. The rows go through run_cases, where each call also has to reach the fake with
// its arguments unchanged. Entries that stand for the same function share one table in a loop, so
// they must behave alike and report under the plain function name. The fakes never follow a
// pointer, so whatever is read from an address or structure is read by the probe.
#define CALL PROBE_CALL

// Only the family is filled in; the rest stays zero, as the probes are expected to judge nothing
// else.
struct sockaddr family(int f) {
  struct sockaddr address = {};
  address.sa_family = static_cast<sa_family_t>(f);
  return address;
}

TEST(ProbesNetwork, SocketJudgesFamilyThenType) {
  for (const char* entry : {"__abi_libsocket_socket", "__abi_libxnet___xnet_socket"}) {
    // Family and type are judged separately, so a call with both unspecified gets two lines, the
    // family's first. SOCK_NONBLOCK and SOCK_CLOEXEC travel in the type argument and are removed
    // before judging: 9 | SOCK_CLOEXEC is reported as 9. The real function must still receive
    // them, since call_bound compares the arguments as passed.
    run_cases({
        {"inet6 stream", CALL(entry, socket, AF_INET6, SOCK_STREAM, 0), ""},
        {"accepted families", CALL(entry, socket, AF_UNIX, SOCK_DGRAM, 0), ""},
        {"inet raw", CALL(entry, socket, AF_INET, SOCK_RAW, 0), ""},
        {"route", CALL(entry, socket, AF_ROUTE, SOCK_RAW, 0), ""},
        {"key", CALL(entry, socket, AF_KEY, SOCK_RAW, 0), ""},
        {"both unspecified", CALL(entry, socket, 0, 0, 0),
         "socket: address family unspecified\nsocket: type unspecified\n"},
        {"unknown family", CALL(entry, socket, AF_PACKET, SOCK_DGRAM, 0), "socket: unknown address family (17)\n"},
        {"negative family", CALL(entry, socket, -5, SOCK_DGRAM, 0), "socket: unknown address family (-5)\n"},
        {"seqpacket", CALL(entry, socket, AF_UNIX, SOCK_SEQPACKET, 0), "socket: type SOCK_SEQPACKET not supported\n"},
        {"rdm", CALL(entry, socket, AF_INET, SOCK_RDM, 0), "socket: type SOCK_RDM not supported\n"},
        {"unknown type", CALL(entry, socket, AF_INET, 9, 0), "socket: unknown type (9)\n"},
        {"flags are masked off", CALL(entry, socket, AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0), ""},
        {"masked type printed", CALL(entry, socket, AF_INET, 9 | SOCK_CLOEXEC, 0), "socket: unknown type (9)\n"},
    });
  }
}

TEST(ProbesNetwork, AddressesGetTheCheckersLineThenTheSummary) {
  static struct sockaddr inet = family(AF_INET), bad = family(25), unspec = family(AF_UNSPEC);
  // Each row holds the three entries of one library. The expected text is the same for both,
  // without the __xnet_ prefix.
  const struct {
    const char* bind;
    const char* connect;
    const char* sendto;
  } entries[] = {{"__abi_libsocket_bind", "__abi_libsocket_connect", "__abi_libsocket_sendto"},
                 {"__abi_libxnet___xnet_bind", "__abi_libxnet___xnet_connect", "__abi_libxnet___xnet_sendto"}};
  for (const auto& e : entries) {
    // A bad address gives two lines: the first tells what is wrong with it, the second which
    // structure was badly filled in. A null address is reported as missing even with length 0, so
    // the probes treat a sendto without a destination as a mistake as well.
    run_cases({
        {"bind inet", CALL(e.bind, bind, 3, &inet, socklen_t{16}), ""},
        {"bind family 25", CALL(e.bind, bind, 3, &bad, socklen_t{16}),
         "bind: unknown address family (25)\nbind: improperly initialized sockaddr structure\n"},
        {"connect unspecified", CALL(e.connect, connect, 3, &unspec, socklen_t{16}),
         "connect: address family unspecified\nconnect: improperly initialized sockaddr structure\n"},
        {"connect null", CALL(e.connect, connect, 3, nullptr, socklen_t{0}),
         "connect: no sockaddr structure\nconnect: improperly initialized sockaddr structure\n"},
        {"sendto null destination", CALL(e.sendto, sendto, 3, "x", size_t{1}, 0, nullptr, socklen_t{0}),
         "sendto: no sockaddr structure\nsendto: improperly initialized sockaddr structure\n"},
        {"sendto inet", CALL(e.sendto, sendto, 3, "x", size_t{1}, 0, &inet, socklen_t{16}), ""},
        // The family is the first two bytes, whatever the length says.
        {"bind length 0 is still judged", CALL(e.bind, bind, 3, &bad, socklen_t{0}),
         "bind: unknown address family (25)\nbind: improperly initialized sockaddr structure\n"},
        {"sendto length 1 is still judged", CALL(e.sendto, sendto, 3, "x", size_t{1}, 0, &unspec, socklen_t{1}),
         "sendto: address family unspecified\nsendto: improperly initialized sockaddr structure\n"},
    });
  }
}

// Where the bare call would fail with EFAULT, the probe cannot read the
// family and hands the call on unjudged.
TEST(ProbesNetwork, UnreadableAddressesAreNotJudged) {
  // Address 8 is not null, so it passes the test for a missing structure and fails only when it is
  // read.
  const auto* unmapped = reinterpret_cast<const struct sockaddr*>(8);
  // Here the t_bind structure can be read but the address it points to cannot, so the failure
  // comes at the second step.
  static struct t_bind unmapped_buf = {{16, 16, reinterpret_cast<char*>(8)}, 0};
  // Silence is the expected result, in contrast to a null pointer, which is reported. The fake
  // must still be called with the bad pointer, so the probe may neither crash nor drop the call.
  run_cases({
      {"connect to an unmapped address", CALL("__abi_libsocket_connect", connect, 3, unmapped, socklen_t{16}), ""},
      {"sendto an unmapped address",
       CALL("__abi_libsocket_sendto", sendto, 3, "x", size_t{1}, 0, unmapped, socklen_t{16}), ""},
      {"t_bind structure unmapped",
       CALL("__abi_libnsl_t_bind", t_bind, 3, reinterpret_cast<const struct t_bind*>(8), nullptr), ""},
      {"t_bind address unmapped", CALL("__abi_libnsl_t_bind", t_bind, 3, &unmapped_buf, nullptr), ""},
  });
}

TEST(ProbesNetwork, TransportStructuresAreFollowedToTheFamily) {
  // Static, like the structures below that hold their addresses.
  static struct sockaddr inet6 = family(AF_INET6), bad = family(99);
  static struct t_bind good_bind = {{16, 16, reinterpret_cast<char*>(&inet6)}, 0};
  static struct t_bind bad_bind = {{16, 16, reinterpret_cast<char*>(&bad)}, 0};
  // The second number is the address length. It is 0 here while the buffer still holds family 99,
  // which shows that the length is not consulted.
  static struct t_bind empty_bind = {{16, 0, reinterpret_cast<char*>(&bad)}, 0};
  // The structure exists but its address pointer is null, which gives a different first line from
  // a missing structure.
  static struct t_call no_buf = {{0, 0, nullptr}, {}, {}, 0};
  static struct t_call good_call = {{16, 16, reinterpret_cast<char*>(&inet6)}, {}, {}, 0};
  static struct t_unitdata bad_data = {{16, 16, reinterpret_cast<char*>(&bad)}, {}, {}};
  for (const char* entry : {"__abi_libnsl_t_bind", "__abi_libnsl__xti_bind"}) {
    // A missing structure is reported by its own type, t_bind, but a bad family by its number; the
    // second line names t_bind in both cases.
    run_cases({
        {"t_bind good", CALL(entry, t_bind, 3, &good_bind, nullptr), ""},
        {"t_bind null", CALL(entry, t_bind, 3, nullptr, nullptr),
         "t_bind: no t_bind structure\nt_bind: improperly initialized t_bind structure\n"},
        {"t_bind bad family", CALL(entry, t_bind, 3, &bad_bind, nullptr),
         "t_bind: unknown address family (99)\nt_bind: improperly initialized t_bind structure\n"},
        {"length 0 is still judged", CALL(entry, t_bind, 3, &empty_bind, nullptr),
         "t_bind: unknown address family (99)\nt_bind: improperly initialized t_bind structure\n"},
    });
  }
  // Three entries lead to the same checks, and each must report as t_accept.
  for (const char* entry : {"__abi_libnsl_t_accept", "__abi_libnsl__xti_accept", "__abi_libnsl__xti_xns5_accept"}) {
    run_cases({
        {"t_accept null", CALL(entry, t_accept, 3, 4, nullptr),
         "t_accept: no t_call structure\nt_accept: improperly initialized t_call structure\n"},
        {"t_accept good", CALL(entry, t_accept, 3, 4, &good_call), ""},
    });
  }
  for (const char* entry : {"__abi_libnsl_t_connect", "__abi_libnsl__xti_connect"}) {
    // no_buf appears in both positions: as the address to connect to it is reported, as the
    // structure for the reply it is ignored. Its summary line names t_call, although the missing
    // part is the sockaddr inside.
    run_cases({
        {"t_connect null buf", CALL(entry, t_connect, 3, &no_buf, nullptr),
         "t_connect: no sockaddr structure\nt_connect: improperly initialized t_call structure\n"},
        {"t_connect good, receive side not looked at", CALL(entry, t_connect, 3, &good_call, &no_buf), ""},
    });
  }
  for (const char* entry : {"__abi_libnsl_t_snddis", "__abi_libnsl__xti_snddis"}) {
    // The single argument may be null as far as the probe's own reading goes: it writes its two
    // lines and passes the null on.
    run_cases({{"t_snddis null", CALL(entry, t_snddis, 3, nullptr),
                "t_snddis: no t_call structure\nt_snddis: improperly initialized t_call structure\n"}});
  }
  for (const char* entry : {"__abi_libnsl_t_sndudata", "__abi_libnsl__xti_sndudata"}) {
    // The same two steps as for t_bind, with the address taken from a t_unitdata.
    run_cases({
        {"t_sndudata null", CALL(entry, t_sndudata, 3, nullptr),
         "t_sndudata: no t_unitdata structure\nt_sndudata: improperly initialized t_unitdata structure\n"},
        {"t_sndudata bad", CALL(entry, t_sndudata, 3, &bad_data),
         "t_sndudata: unknown address family (99)\nt_sndudata: improperly initialized t_unitdata structure\n"},
    });
  }
  for (const char* entry : {"__abi_libnsl_t_sndvudata", "__abi_libnsl__xti_sndvudata"}) {
    // The vector pointer is null although the count is 2, and no line mentions it: only the
    // t_unitdata is judged, and the other two arguments are handed on as they are.
    run_cases({
        {"t_sndvudata null", CALL(entry, t_sndvudata, 3, nullptr, nullptr, 2u),
         "t_sndvudata: no t_unitdata structure\nt_sndvudata: improperly initialized t_unitdata structure\n"},
        {"t_sndvudata bad", CALL(entry, t_sndvudata, 3, &bad_data, nullptr, 2u),
         "t_sndvudata: unknown address family (99)\nt_sndvudata: improperly initialized t_unitdata structure\n"},
    });
  }
}
}  // namespace
