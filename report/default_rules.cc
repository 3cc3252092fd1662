// The advice for the default patterns and for the sharper set, one row each,
// written from the platform's manual pages (getaddrinfo(3), inet_pton(3),
// ipv6(7), ...).
#include <string_view>

#include "rules.h"

namespace {
// One row of advice: what is looked for, the short name of the finding, what to write in its place
// and why. It holds plain pointers to string literals, so both tables can be constexpr and need no
// code at start-up; default_rules() turns the rows into rule objects on first use. All four
// members have the same type, so a row with two texts swapped still compiles. When a row is added
// or edited, check the order by eye: pattern, id, instead, reason.
struct advice_row {
  // The regular expression as text, and also the key that default_rule() compares with ==, so an
  // edit as small as one added blank separates the advice from the pattern it was written for.
  // Escapes are C++ ones first: "\\(" reaches the expression as \( and "\t" as a real tab
  // character. Long patterns are split into adjacent literals that the language joins with nothing
  // between, sometimes in mid-word, so rewrapping one must not add or drop a character.
  const char* pattern;
  // The name a report can show for the rule: codequality_format lists the ids of a hit's rules and
  // takes the first as check_name. It is often the pattern without its regular-expression parts,
  // as AF_INET for "AF_INET[^6]", but may describe the case instead, as sockaddr-by-value does.
  // Rows of the second table begin with "sharp/", which keeps SOCK_RAW and sharp/SOCK_RAW apart.
  // It must not be null, because it becomes a std::string in the rule.
  const char* id;
  // A phrase naming the replacement, not a full sentence, so it has no capital for its own sake
  // and no full stop. Where the right choice depends on the code found, the phrase gives the
  // alternatives: for AF_INET it offers AF_INET6, or AF_UNSPEC with getaddrinfo().
  const char* instead;
  // A phrase saying why the match matters for IPv6. It points either at a literal of the row's own
  // or at one of the shared texts below; both last as long as the program, so rows may share a
  // pointer without any question of ownership.
  const char* reason;
};

// Shared by the AF_INET and PF_INET rows and by sharp/AF_INET, so a new wording here changes the
// advice of all three. Like the other shared texts it is constexpr because the constexpr tables
// below are initialized from it, and it has to be declared before them.
constexpr const char* family_reason = "an IPv4 address family keeps the code off IPv6";
// Written without a subject, so that it reads on from the function a row names; it serves
// gethostbyname and gethostbyaddr. The sharp/ipv4-lookup row has a sentence of its own, since its
// single pattern also covers text conversions such as inet_aton, for which a remark about lookups
// would not fit.
constexpr const char* lookup_reason = "returns IPv4 addresses only and is not thread-safe";
// For the class tests that have no IPv6 counterpart: classes A, B and C, IN_EXPERIMENTAL and
// IN_BADCLASS, and the combined sharp/IN_CLASS row. IN_CLASSD and IN_MULTICAST carry other
// reasons, because class D is multicast and IPv6 does have a test for that,
// IN6_IS_ADDR_MULTICAST().
constexpr const char* class_reason = "IPv6 has no address classes; prefix lengths take their place";
// Used by the rows for socket options and for the IPPROTO_IP level in both tables. IP_HDRINCL is
// an exception with its own reason: there the difference is not just the level of the option, as
// IPv6 raw sockets do not take a header built by the caller, so no option of the same meaning can
// be named.
constexpr const char* option_reason = "an IPPROTO_IP option acts on IPv4 sockets only";
// Shared by the MIB rows from IpAddress to mib2_udpEntry_t and by sharp/mib2. It cites two RFCs
// for the whole group; a row whose table is defined elsewhere names that document in its instead
// text, as MIB2_TCP does with RFC 4022 and MIB2_UDP with RFC 4113.
constexpr const char* mib_reason = "the IPv4-only MIB-II tables are replaced by version-neutral ones (RFC 4292, 4293)";
// Used by the IPPROTO_ICMP row, the three icmp_ member rows and sharp/icmp. IGMP is kept apart
// with its own reason, because its work is done for IPv6 by Multicast Listener Discovery, which is
// part of ICMPv6, and not by a matching header.
constexpr const char* icmp_reason = "ICMP for IPv6 has its own header and types (icmp6(7))";

// The patterns here are mostly bare names, with an excluded character where an IPv6 name starts
// the same way. "AF_INET[^6]" finds "AF_INET," but not "AF_INET6", and "IPPROTO_IP[^V]" passes
// over "IPPROTO_IPV6"; such a class also uses up one character, so something must follow the name.
// A bare name is found inside longer ones too: "in_addr" occurs in "sin_addr", so one source line
// can satisfy several rows, each with its own advice. The order of the rows is kept in
// default_rules().
constexpr advice_row rows[] = {
    {"AF_INET[^6]", "AF_INET", "AF_INET6, or AF_UNSPEC with getaddrinfo()", family_reason},
    {"PF_INET[^6]", "PF_INET", "PF_INET6, or AF_UNSPEC with getaddrinfo()", family_reason},
    {"rresvport[^_]", "rresvport", "rresvport_af() with AF_INET6", "rresvport() binds an IPv4 socket only"},
    {"[^a-z,A-Z,0-9]rcmd[^_]", "rcmd", "rcmd_af() with AF_UNSPEC", "rcmd() connects over IPv4 only"},
    {"sockaddr_in[^6]", "sockaddr_in", "struct sockaddr_storage, or struct sockaddr_in6",
     "struct sockaddr_in holds an IPv4 address only"},
    {"in_addr", "in_addr", "struct in6_addr", "struct in_addr holds 32 bits"},
    {"gethostbyname", "gethostbyname", "getaddrinfo()", lookup_reason},
    {"gethostbyaddr", "gethostbyaddr", "getnameinfo()", lookup_reason},
    {"inet_addr", "inet_addr", "inet_pton() with AF_INET6, or getaddrinfo() with AI_NUMERICHOST",
     "inet_addr() parses dotted IPv4 text only, and cannot tell an error from 255.255.255.255"},
    {"inet_ntoa", "inet_ntoa", "inet_ntop(), or getnameinfo() with NI_NUMERICHOST",
     "inet_ntoa() prints IPv4 addresses only, into a static buffer"},
    {"sockaddr[ \t]+[^\\*]", "sockaddr-by-value", "struct sockaddr_storage",
     "a struct sockaddr held by value is too small for an IPv6 address"},
    {"sin_family", "sin_family", "the family of a struct sockaddr_storage (ss_family), or sin6_family",
     "sin_family belongs to struct sockaddr_in"},
    {"sin_port", "sin_port", "sin6_port, or the port getaddrinfo() fills in", "sin_port belongs to struct sockaddr_in"},
    {"sin_addr", "sin_addr", "sin6_addr", "sin_addr holds an IPv4 address only"},
    {"[^a-z,A-Z,0-9]s_addr[^a-z,A-Z,0-9]", "s_addr", "s6_addr of struct in6_addr", "s_addr is a 32-bit IPv4 address"},
    {"\\([ \t]*struct[ \t]+sockaddr_in[ \t]*\\*[ \t]*\\)", "sockaddr_in-cast",
     "a cast chosen by the address family (struct sockaddr_in6 * for AF_INET6)",
     "casting every address to struct sockaddr_in * assumes IPv4"},
    {"IN_CLASSA", "IN_CLASSA", "prefix lengths", class_reason},
    {"IN_CLASSB", "IN_CLASSB", "prefix lengths", class_reason},
    {"IN_CLASSC", "IN_CLASSC", "prefix lengths", class_reason},
    {"IN_CLASSD", "IN_CLASSD", "IN6_IS_ADDR_MULTICAST()", "class D is IPv4 multicast"},
    {"IN_MULTICAST", "IN_MULTICAST", "IN6_IS_ADDR_MULTICAST()", "IN_MULTICAST() tests IPv4 addresses only"},
    {"IN_EXPERIMENTAL", "IN_EXPERIMENTAL", "prefix lengths", class_reason},
    {"IN_BADCLASS", "IN_BADCLASS", "prefix lengths", class_reason},
    {"INADDR_ANY", "INADDR_ANY", "in6addr_any (IN6ADDR_ANY_INIT), or getaddrinfo() with AI_PASSIVE",
     "INADDR_ANY is the IPv4 wildcard address"},
    {"INADDR_LOOPBACK", "INADDR_LOOPBACK", "in6addr_loopback (IN6ADDR_LOOPBACK_INIT)",
     "INADDR_LOOPBACK is the IPv4 loopback address"},
    {"INADDR_BROADCAST", "INADDR_BROADCAST", "a link-local multicast group (ff02::1)", "IPv6 has no broadcast"},
    {"INADDR_UNSPEC_GROUP", "INADDR_UNSPEC_GROUP", "an IPv6 multicast address", "an IPv4 multicast group address"},
    {"INADDR_ALLHOSTS_GROUP", "INADDR_ALLHOSTS_GROUP", "ff02::1 (all nodes)", "an IPv4 multicast group address"},
    {"INADDR_ALLRTRS_GROUP", "INADDR_ALLRTRS_GROUP", "ff02::2 (all routers)", "an IPv4 multicast group address"},
    {"INADDR_MAX_LOCAL_GROUP", "INADDR_MAX_LOCAL_GROUP", "IN6_IS_ADDR_MC_LINKLOCAL()",
     "an IPv4 multicast group address"},
    {"IN_LOOPBACKNET", "IN_LOOPBACKNET", "IN6_IS_ADDR_LOOPBACK()", "IN_LOOPBACKNET is the IPv4 loopback network"},
    {"IPPROTO_IP[^V]", "IPPROTO_IP", "IPPROTO_IPV6 for IPv6 sockets", option_reason},
    {"IP_OPTIONS", "IP_OPTIONS", "IPv6 extension headers (IPV6_HOPOPTS, IPV6_DSTOPTS, inet6_opt_init())",
     option_reason},
    {"IP_HDRINCL", "IP_HDRINCL", "IPv6 raw sockets with ancillary data (IPV6_PKTINFO, IPV6_HOPLIMIT)",
     "IPv6 raw sockets never take a caller-built IP header"},
    {"IP_TOS", "IP_TOS", "IPV6_TCLASS", option_reason},
    {"IP_TTL", "IP_TTL", "IPV6_UNICAST_HOPS", option_reason},
    {"IP_MULTICAST_IF", "IP_MULTICAST_IF", "IPV6_MULTICAST_IF (an interface index)", option_reason},
    {"IP_MULTICAST_TTL", "IP_MULTICAST_TTL", "IPV6_MULTICAST_HOPS", option_reason},
    {"IP_MULTICAST_LOOP", "IP_MULTICAST_LOOP", "IPV6_MULTICAST_LOOP", option_reason},
    {"IP_ADD_MEMBERSHIP", "IP_ADD_MEMBERSHIP", "IPV6_JOIN_GROUP, or MCAST_JOIN_GROUP for either family", option_reason},
    {"IP_DROP_MEMBERSHIP", "IP_DROP_MEMBERSHIP", "IPV6_LEAVE_GROUP, or MCAST_LEAVE_GROUP for either family",
     option_reason},
    {"ip_mreq", "ip_mreq", "struct ipv6_mreq, or struct group_req", "struct ip_mreq holds IPv4 addresses only"},
    {"imr_multiaddr", "imr_multiaddr", "ipv6mr_multiaddr of struct ipv6_mreq", "a member of struct ip_mreq"},
    {"imr_interface", "imr_interface", "ipv6mr_interface (an interface index)", "a member of struct ip_mreq"},
    {"IP_RECVOPTS", "IP_RECVOPTS", "IPV6_RECVHOPOPTS and IPV6_RECVDSTOPTS", option_reason},
    {"IP_RECVRETOPTS", "IP_RECVRETOPTS", "IPV6_RECVHOPOPTS and IPV6_RECVDSTOPTS", option_reason},
    {"IP_RECVDSTADDR", "IP_RECVDSTADDR", "IPV6_RECVPKTINFO", option_reason},
    {"IP_RETOPTS", "IP_RETOPTS", "IPv6 extension headers (inet6_opt_init())", option_reason},
    {"SOCK_RAW", "SOCK_RAW", "a raw socket of family AF_INET6, with IPPROTO_ICMPV6 where it carries ICMP",
     "a raw socket's protocol and headers depend on the address family"},
    {"IPPROTO_ICMP[^V]", "IPPROTO_ICMP", "IPPROTO_ICMPV6", icmp_reason},
    {"IPPROTO_IGMP[^V]", "IPPROTO_IGMP", "Multicast Listener Discovery (ICMPv6), through IPV6_JOIN_GROUP",
     "IGMP is IPv4 only"},
    {"icmp_type", "icmp_type", "icmp6_type of struct icmp6_hdr", icmp_reason},
    {"icmp_code", "icmp_code", "icmp6_code of struct icmp6_hdr", icmp_reason},
    {"icmp_cksum", "icmp_cksum", "icmp6_cksum (the kernel computes it for IPv6 raw sockets)", icmp_reason},
    {"IpAddress", "IpAddress", "InetAddressType and InetAddress (RFC 4001)", mib_reason},
    {"MIB2_IP", "MIB2_IP", "the IP-MIB of RFC 4293", mib_reason},
    {"MIB2_ICMP", "MIB2_ICMP", "icmpStatsTable of RFC 4293", mib_reason},
    {"MIB2_TCP", "MIB2_TCP", "tcpConnectionTable of RFC 4022", mib_reason},
    {"MIB2_UDP", "MIB2_UDP", "udpEndpointTable of RFC 4113", mib_reason},
    {"mib2_ip_t", "mib2_ip_t", "the IP-MIB of RFC 4293", mib_reason},
    {"mib2_ipAddrEntry_t", "mib2_ipAddrEntry_t", "ipAddressTable of RFC 4293", mib_reason},
    {"mib2_ipRouteEntry_t", "mib2_ipRouteEntry_t", "inetCidrRouteTable of RFC 4292", mib_reason},
    {"mib2_ipNetToMediaEntry_t", "mib2_ipNetToMediaEntry_t", "ipNetToPhysicalTable of RFC 4293", mib_reason},
    {"ip_member_t", "ip_member_t", "the IPv6 group membership tables", mib_reason},
    {"mib2_icmp_t", "mib2_icmp_t", "icmpStatsTable of RFC 4293", mib_reason},
    {"mib2_tcpConnEntry_t", "mib2_tcpConnEntry_t", "tcpConnectionTable of RFC 4022", mib_reason},
    {"mib2_udpEntry_t", "mib2_udpEntry_t", "udpEndpointTable of RFC 4113", mib_reason},
    {"socket", "socket", "a socket of the family getaddrinfo() returns, tried in turn",
     "a socket call names its family; check that it is not fixed to IPv4"},
    {"setsockopt", "setsockopt", "the option of the socket's own family level (IPPROTO_IPV6 for IPv6)",
     "an option may belong to IPv4's level"},
    {"getsockopt", "getsockopt", "the option of the socket's own family level (IPPROTO_IPV6 for IPv6)",
     "an option may belong to IPv4's level"},
};
// Stops the build when a row is added or lost without the total being changed too: 67 rows from
// AF_INET to mib2_udpEntry_t and the three socket calls at the end make 70. It checks the number
// alone, so a mistyped pattern, or one row replaced by another, still passes. The sharper table
// below has no such count, and a row lost there goes unnoticed by the compiler.
static_assert(std::size(rows) == 67 + 3);

// The sharper set installed with addrsift (patterns/sharp), line for line.
constexpr advice_row sharp_rows[] = {
    {"(^|[^A-Za-z0-9_])(AF_INET|PF_INET)([^A-Za-z0-9_ \t+]|$|[ \t]+([^ \t+]|$))", "sharp/AF_INET",
     "AF_INET6, or AF_UNSPEC with getaddrinfo()", family_reason},
    {"(^|[^A-Za-z0-9_])sockaddr_in([^A-Za-z0-9_]|$)", "sharp/sockaddr_in",
     "struct sockaddr_storage, or struct sockaddr_in6", "struct sockaddr_in holds an IPv4 address only"},
    {"(^|[^A-Za-z0-9_])(in_addr|in_addr_t)([^A-Za-z0-9_]|$)", "sharp/in_addr", "struct in6_addr",
     "struct in_addr and in_addr_t hold 32 bits"},
    {"(^|[^A-Za-z0-9_])(gethostbyname|gethostbyname_r|gethostbyaddr|gethostbyaddr_r)([^A-Za-z0-9_]|$)|(^|[^A-Za-z0-9])"
     "(inet_addr|inet_aton|inet_ntoa|inet_network|inet_makeaddr|inet_lnaof|inet_netof|rresvport|rcmd|getnetbyname|getn"
     "etbyname_r|getnetbyname_async|getnetbyaddr|getnetbyaddr_r|getnetbyaddr_async|pcap_lookupnet|pcap_nametoaddr|pcap"
     "_nametonetaddr)([^A-Za-z0-9_]|$)|(^|[^A-Za-z0-9])HAVE_(INET_ATON|INET_ADDR|INET_NTOA|INET_NETWORK|GETHOSTBYNAME("
     "_R(_[0-9](_ARGS?)?)?)?|GETHOSTBYADDR(_R(_[0-9](_ARGS?)?)?)?)([^A-Za-z0-9_]|$)",
     "sharp/ipv4-lookup", "getaddrinfo(), getnameinfo(), inet_pton() and inet_ntop()",
     "these functions take or give IPv4 addresses only"},
    {"(^|[^A-Za-z0-9_])struct[ \t]+hostent([^A-Za-z0-9_]|$)", "sharp/hostent", "struct addrinfo from getaddrinfo()",
     "struct hostent comes from the IPv4-only lookups"},
    {"(^|[^A-Za-z0-9_.>])struct[ \t]+sockaddr[ \t]+[A-Za-z_]", "sharp/sockaddr-by-value", "struct sockaddr_storage",
     "a struct sockaddr held by value is too small for an IPv6 address"},
    {"(\\.|->)[ \t]*(sin_family|sin_port|sin_addr|sin_len|sin_zero|s_addr)([^A-Za-z0-9_]|$)|(^|[^A-Za-z0-9])HAVE_("
     "STRUCT_)?SOCKADDR_IN_SIN_LEN([^A-Za-z0-9_]|$)",
     "sharp/sockaddr_in-member", "the members of struct sockaddr_in6 (sin6_family, sin6_port, sin6_addr)",
     "these members belong to struct sockaddr_in"},
    {"(^|[^A-Za-z0-9_])(INADDR|IPADDR)_(ANY|NONE|LOOPBACK|BROADCAST|DUMMY|UNSPEC_GROUP|ALLHOSTS_GROUP|ALLRTRS_GROUP|AL"
     "LRPTS_GROUP|MAX_LOCAL_GROUP)[ \t]*([^A-Za-z0-9_ \t%\"]|$)|(^|[^A-Za-z0-9])INADDRSZ([^A-Za-z0-9_]|$)|^[ \t]*#[ \t"
     "]*define[ \t]+INADDR_[A-Z_]+[ \t]",
     "sharp/INADDR", "in6addr_any, in6addr_loopback, or getaddrinfo() with AI_PASSIVE", "an IPv4 well-known address"},
    {"(^|[^A-Za-z0-9])I[NP]_(CLASS[A-D](_[A-Z]+)?|MULTICAST|EXPERIMENTAL|BADCLASS|LOOPBACKNET|LOOPBACK|LINKLOCAL|PRIVA"
     "TE|ZERONET|LOCAL_GROUP)([^A-Za-z0-9_]|$)",
     "sharp/IN_CLASS", "prefix lengths, and the IN6_IS_ADDR_* tests", class_reason},
    {"(^|[^A-Za-z0-9])INET_ADDRSTRLEN([^A-Za-z0-9_]|$)", "sharp/INET_ADDRSTRLEN",
     "INET6_ADDRSTRLEN, which fits both families", "a buffer for IPv4 text is too short for IPv6 text"},
    {"(^|[^A-Za-z0-9_])(IPPROTO_IP|IP_?PROTO_ICMP|IP_?PROTO_IGMP)([^A-Za-z0-9_]|$)", "sharp/IPPROTO_IP",
     "IPPROTO_IPV6 (and IPPROTO_ICMPV6)", option_reason},
    {"(^|[^A-Za-z0-9_])IP_(RECV[A-Z0-9_]*|PMTUDISC(_[A-Z]+)?|(DEFAULT_)?MULTICAST_[A-Z_]+|(ADD|DROP)_(SOURCE_)?MEMBERS"
     "HIP|MSFILTER(_SIZE)?|FW3?_[A-Z0-9_]+|DUMMYNET[A-Z0-9_]*|RSVP_[A-Z_]+|PORTRANGE(_[A-Z]+)?|WFP_[A-Z_]+|TOS|TTL|HDR"
     "INCL|OPTIONS|RETOPTS|PKTINFO|PKTINFO_EX|PKTOPTIONS|MTU|MTU_DISCOVER|ROUTER_ALERT|FREEBIND|TRANSPARENT|BIND_ADDRE"
     "SS_NO_PORT|LOCAL_PORT_RANGE|NODEFRAG|CHECKSUM|IPSEC_POLICY|XFRM_POLICY|PASSSEC|MINTTL|ORIGDSTADDR|UNICAST_IF|BIN"
     "DANY|BOUND_IF|SENDSRCADDR|ONESBCAST|DONTFRAG|DONTFRAGMENT|STRIPHDR|FAITH|BINDMULTI|FLOWID|FLOWTYPE|RSSBUCKETID|R"
     "SS_LISTEN_BUCKET|VLAN_PCP|NEXTHOP|SEC_OPT|BROADCAST_IF|DHCPINIT_IF|UNSPEC_SRC|REUSEADDR|DONTROUTE|HOPLIMIT|TCLAS"
     "S|ECN|RECEIVE_BROADCAST|ORIGINAL_ARRIVAL_IF|USER_MTU|MULTICAST_VIF|IFLIST|ADD_IFLIST|DEL_IFLIST|GET_IFLIST|RTHDR"
     "|MAX_MEMBERSHIPS|UNBLOCK_SOURCE|BLOCK_SOURCE|AUTH_LEVEL|ESP_TRANS_LEVEL|ESP_NETWORK_LEVEL|IPCOMP_LEVEL|IPSECFLOW"
     "INFO|IPDEFTTL|RTABLE|PIPEX)([ \t]*([^A-Za-z0-9_ \t%\"]|$)|[ \t]+(0[xX][0-9a-fA-F]+|[0-9]+)[ \t]*(/[*/]|$))|(^|[^"
     "A-Za-z0-9])HAVE_IP_[A-Z][A-Z0-9_]*([^A-Za-z0-9_]|$)",
     "sharp/IP-option",
     "the IPV6_* option of the same purpose (IPV6_TCLASS, IPV6_UNICAST_HOPS, IPV6_JOIN_GROUP, IPV6_PKTINFO, ...)",
     option_reason},
    {"(^|[^A-Za-z0-9_])(ip_mreq|ip_mreqn|ip_mreq_source|in_pktinfo|imr_multiaddr|imr_interface|imr_sourcea"
     "ddr|imr_address|imr_ifindex|ipi_addr|ipi_spec_dst)([^A-Za-z0-9_]|$)",
     "sharp/multicast-struct", "struct ipv6_mreq, struct group_req, struct in6_pktinfo",
     "these structures hold IPv4 addresses"},
    {"(^|[^A-Za-z0-9_])(ICMP_ECHO|ICMP_ECHOREPLY)([^A-Za-z0-9_]|$)|(\\.|->)[ \t]*(icmp_type|icmp_code|icmp_cksum)([^A-"
     "Za-z0-9_]|$)",
     "sharp/icmp", "struct icmp6_hdr and its icmp6_* members", icmp_reason},
    {"(^|[^A-Za-z0-9_])struct[ \t]+(icmp|icmphdr|icmp_hdr|icmp_echo_hdr|iphdr|ip|ip_timestamp|ip_opts|igmp)([^A-Za-z0-"
     "9_]|$)", "sharp/ipv4-header",
     "struct ip6_hdr, struct icmp6_hdr", "these are IPv4 and ICMPv4 headers"},
    {"(^|[^A-Za-z0-9_])(IpAddress|MIB2_(IP|ICMP|TCP|UDP)|mib2_(ip|icmp)_t|mib2_(ipAddrEntry|ipRouteEntry|i"
     "pNetToMediaEntry|tcpConnEntry|udpEntry)_t|ip_member_t)([^A-Za-z0-9_]|$)",
     "sharp/mib2", "the version-neutral MIB tables (RFC 4292, 4293)", mib_reason},
    {"(^|[^{ \t])[ \t]*\"(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])\\.(25[0"
     "-5]|2[0-4][0-9]|1?[0-9]?[0-9])\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])[\":/]",
     "sharp/dotted-quad", "a name, or both families' literals through getaddrinfo()",
     "a dotted-quad literal is an IPv4 address"},
    {"(^|[^A-Za-z0-9_])(((nd_|bpf_|ev_)?u_?int32(_t)?|u32(_t)?|in_addr_t)[ \t]+\\*?[ \t]*([A-Za-z0-9_]*([Aa]ddr(ess|4)"
     "?|[Nn]et[Mm]ask|[Mm]ask)|([A-Za-z0-9_]*_)?(IP|[Ii]p4?)|[A-Za-z0-9_]*[a-z0-9](IP|Ip4?))|(u_long|u_int|unsigned([ "
     "\t]+(int|long))?)[ \t]+\\*?[ \t]*([A-Za-z0-9_]*([Aa]ddr(ess|4)?|[Nn]et[Mm]ask)|([A-Za-z0-9_]*_)?(IP|[Ii]p4?)|[A-"
     "Za-z0-9_]*[a-z0-9](IP|Ip4?)))[ \t]*([^A-Za-z0-9_]|$)",
     "sharp/32-bit-address", "struct in6_addr, or struct sockaddr_storage",
     "a 32-bit integer holding an address or mask cannot hold an IPv6 one"},
    {"(0x[fF]{8}[uUlL]*|~[ \t]*0[uUlL]*)[ \t]*<<[ \t]*\\(?[ \t]*32[ \t]*-", "sharp/prefix-arithmetic",
     "prefix arithmetic over the 16 bytes of struct in6_addr", "masks built from 32 bits are IPv4 masks"},
    {"[A-Za-jl-qs-z0-57-9]_(ntoa|aton)([^A-Za-z0-9_]|$)|_(ntop4|pton4)([^A-Za-z0-9_]|$)|(^|[^A-Za-z0-9_])(ntoa|aton|nt"
     "op4|pton4)([^A-Za-z0-9_]|$)|_(ipv4|IPv4|IPV4)([^A-Za-z0-9_]|$|_([^oOaAhH]|[hH]([A-Za-z0-9]|_[A-Za-z0-9_])|[oOaA]"
     "$|[oO]([^rR]|$)|[oO][rR]([^_]|$)|[aA]([^nN]|$)|[aA][nN]([^dD]|$)|[aA][nN][dD]([^_]|$)))|(^|[^A-Za-z0-9])(ipv4|IP"
     "v4|IPV4)_([^oOaAhH]|[hH]([A-Za-z0-9]|_[A-Za-z0-9_])|[oOaA]$|[oO]([^rR]|$)|[oO][rR]([^_]|$)|[aA]([^nN]|$)|[aA][nN"
     "]([^dD]|$)|[aA][nN][dD]([^_]|$))|(^|[^A-Za-z0-9])(in_?addr_arpa|IN_?ADDR_ARPA)([^A-Za-z0-9]|$)",
     "sharp/ipv4-wrapper", "the getaddrinfo(), getnameinfo(), inet_pton() and inet_ntop() of both families",
     "a function named for IPv4 (inet_ntop4, my_ntoa, resolve_ipv4) handles IPv4 only"},
    {"(%0?[1-3]?([hlu]*[diu]|\"[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\")\\.){3}%0?[1-3]?([hlu]*[diu]|\"[ \t]*[A-Za-z_][A-Z"
     "a-z0-9_]*)", "sharp/dotted-quad-format", "inet_ntop() or getnameinfo() with NI_NUMERICHOST",
     "a four-part dotted format prints IPv4 addresses only"},
    {"(([Oo]ctet|[Pp]art|[Vv]al|tmp|[Qq]uad|[Bb]yte)s?|([Oo]ctet|[Bb]yte)[0-9])(\\[[0-9A-Za-z_]*\\])?[ \t]*>[ \t]*(255"
     "|0xff|0xFF)([^0-9A-Za-z_]|$)|(^|[^A-Za-z0-9_])octets?[ \t]*([<>]=?|==)[ \t]*[0-9]|(^|[^A-Za-z0-9_])(parts|octets"
     "?)(\\[4\\]|[ \t]*\\+[ \t]*3([^0-9]|$))",
     "sharp/octet-limit", "inet_pton(), which parses both families",
     "dotted-quad parsing: octets up to 255, four parts"},
    {"[Aa]ddr[A-Za-z0-9_]*[ \t]*[+|]?=[ \t]*\\(?[A-Za-z0-9_]*(\\[[0-9]+\\])?[ \t]*<<[ \t]*(8|16|24)([^0-9]|$)|(^|[^A-"
     "Za-z0-9_])(parts|octets?)\\[[0-3]\\][ \t]*<<[ \t]*(8|16|24)([^0-9]|$)",
     "sharp/octet-shift", "struct in6_addr, filled by inet_pton()",
     "an address built from octets shifted into 32 bits is an IPv4 address"},
    {"[Mm]ask[A-Za-z0-9_]*[ \t]*=[ \t]*(0x[fF]{8}|~[ \t]*0)([^0-9A-Za-z]|$)", "sharp/mask-all-ones",
     "a prefix length, or a 16-byte mask for IPv6", "an all-ones 32-bit mask is an IPv4 netmask"},
    {"([Bb]its|[Ss]hift|[Mm]ask(len)?|[Pp]refix(len)?|[Pp]len|[Cc]idr)[ \t]*[<>]=?[ \t]*32([^0-9]|$)",
     "sharp/prefix-limit", "a limit of the address family: 32 for IPv4, 128 for IPv6",
     "a prefix length checked against 32 accepts IPv4 prefixes only"},
    // A constant through htonl is an address only in the ranges one is
    // written with: the loopback, private, link-local and multicast
    // ranges, any and broadcast.
    {"(htonl[ \t]*\\([ \t]*0[xX](7[fF][0-9a-fA-F]{6}|0[aA][0-9a-fA-F]{6}|[aA][cC]1[0-9a-fA-F]{5}|[cC]0[aA]8[0-9a-fA-F]"
     "{4}|[aA]9[fF][eE][0-9a-fA-F]{4}|[eE][0-9a-fA-F]{7}|0{8}|[fF]{8})[uUlL]*[ \t]*\\)|(htonl|ntohl)[ \t]*\\([ \t]*[A-"
     "Za-z_]*[Aa]ddr(ess)?[ \t]*\\))",
     "sharp/address-number", "in6addr_loopback, in6addr_any, or the address getaddrinfo() returns",
     "an IPv4 address written as a 32-bit number or converted as one"},
    {"sizeof[ \t]*\\([ \t]*\\*?[ \t]*(in4|sin4|sa4|a4|addr4|ip4|v4|sin)[ \t]*\\)|(s6_addr|sin6_addr)[ \t]*\\)?[ \t]*\\"
     "+[ \t]*12([^0-9]|$)|s6_addr32[ \t]*\\[[ \t]*3[ \t]*\\]|s6_addr[ \t]*\\)+[ \t]*(\\+[ \t]*3([^0-9]|$)|\\[[ \t]*3[ "
     "\t]*\\])",
     "sharp/address-size", "sizeof(struct sockaddr_storage), or the size of the family in use",
     "the size of an IPv4 address, or its four bytes inside an IPv6 one, assume IPv4"},
    {"(\\.|->)(in|in4|v4|ip4|ipv4|sin4)(\\.|->)", "sharp/v4-member",
     "the IPv6 member of the same union or structure beside it",
     "the IPv4 member of a structure that holds an address of either family"},
    {"(\\.|->)[ \t]*(h_addr_list[ \t]*\\[|h_addr([^A-Za-z0-9_]|$))", "sharp/hostent-address",
     "the ai_addr of each struct addrinfo", "a hostent's address list comes from the IPv4-only lookups"},
    {"(^|[^A-Za-z0-9_])(ns_t_a|T_A|NS_T_A)([^A-Za-z0-9_]|$)|[A-Za-z0-9_](TYPE|Type)_A([^A-Za-z0-9_]|$)|[a-z0-9]_a_repl"
     "y([^A-Za-z0-9_]|$)",
     "sharp/dns-a-record", "AAAA queries and records beside the A ones (DNS type 28)",
     "a DNS A record holds an IPv4 address only"},
    {"&[ \t]*0x[fF][fF][fF]*00000*[uUlL]*[ \t]*\\)?[ \t]*[!=]=[ \t]*0x[0-9a-fA-F]+|([<>]=?|==)[ "
     "\t]*(224|240)([^0-9]|$)",
     "sharp/address-class", "the IN6_IS_ADDR_* tests, or prefix lengths",
     "an address compared with IPv4 network constants or class boundaries is an IPv4 address"},
    {"(^|[^A-Za-z0-9_])ICMP_([A-CE-RT-Z]|D[A-DF-Z0-9_]|DE[AC-Z0-9_]|S[A-SU-Z0-9_])[A-Z0-9_]*([^A-Za-z0-9_]|$)|(\\.|->)"
     "icmp_[a-z]+([^A-Za-z0-9_]|$)",
     "sharp/icmpv4", "ICMPv6's types and header (ICMP6_*, struct icmp6_hdr) beside them",
     "ICMP_* types and codes and the members of struct icmp are ICMPv4's"},
    {"(^|[^A-Za-z0-9_])(IPOPT|IPTOS)_[A-Z0-9_]+|(^|[^A-Za-z0-9_])(IPVERSION|IP_MAXPACKET|IP_OFFMASK|IP_DF|IP_MF|IP_RF|"
     "SOL_IP|ETH_P_IP|ETHERTYPE_IP|ETHTYPE_IP)([^A-Za-z0-9_]|$)",
     "sharp/ipv4-header-name", "the IPv6 header's names (struct ip6_hdr, IPV6_* options, SOL_IPV6, ETH_P_IPV6)",
     "the IPv4 header's options, type of service and limits, IPv4's socket level and EtherType"},
    {"(\\.|->)(ip_(src|dst|len|ttl|p|tos|hl|v|off|id|sum|vhl)|ipi_ifindex|saddr|daddr|ihl|frag_off)([^A-Za-z0-9_]|$)",
     "sharp/ipv4-header-member", "the members of struct ip6_hdr, or of struct in6_pktinfo",
     "members of the IPv4 header (struct ip, struct iphdr) or of struct in_pktinfo"},
    {"(^|[^A-Za-z0-9_])([A-Z]*PROTO_LEN|ar_pln|arp_pln)[ \t]*(\\([A-Za-z0-9_>. -]*\\))?[ \t]*([!=]=|=)[ \t]*4([^0-9]|$)",
     "sharp/arp-address-length", "the address length of the family in use (16 for IPv6's neighbour discovery)",
     "an ARP packet with a protocol address of 4 bytes carries IPv4 addresses"},
    {"(\\.|->)[ \t]*n_net([^A-Za-z0-9_]|$)",
     "sharp/netent", "a prefix and length of either family, configured or looked up with getaddrinfo()",
     "a struct netent holds one IPv4 network number (n_net); the networks database has no IPv6 form"},
    {"(^|[^A-Za-z0-9_])(sz|addrlen|addr_len|alen)[ \t]*[!=]=[ \t]*4([^0-9.x*]|$)|^[ \t]*len[ \t]*=[ \t]*4;|(\\.|->)siz"
     "e[ \t]*[!=]=[ \t]*4[ \t]*([)&|;]|$)|(\\.|->)size[ \t]*=[ \t]*4[ \t]*;",
     "sharp/address-length", "the length of the family in use (sizeof(struct in6_addr), 16, for IPv6)",
     "a length of 4 bytes is the size of an IPv4 address"},
    {"(IP|ADDR)\\(([^(),]*,)? *[0-9]+ *, *[0-9]+ *, *[0-9]+ *, *[0-9]+ *\\)",
     "sharp/octet-arguments", "an address of the family in use, parsed with inet_pton() or looked up with getaddrinfo()",
     "four octets given to a macro named for an address make one IPv4 address"},
    {"(^|[^A-Za-z0-9])IN_IFF_[A-Z]+([^A-Za-z0-9_]|$)", "sharp/ipv4-address-flag",
     "the IN6_IFF_* flags of the IPv6 address beside it", "IN_IFF_* flags are the BSDs' states of an IPv4 interface address"},
    {"(^|[^A-Za-z0-9_])(htonl|ntohl)[ \t]*\\(", "sharp/htonl",
     "nothing, when the value is no address; else struct in6_addr", "htonl() and ntohl() often convert IPv4 addresses"},
    {"(\\.|->)[ \t]*(h_addr|h_addr_list|h_length|h_addrtype)([^A-Za-z0-9_]|$)", "sharp/hostent-member",
     "the members of struct addrinfo", "hostent addresses are usually IPv4"},
    {"(^|[^A-Za-z0-9_])(uint32_t|u_int32_t)[ \t]+[A-Za-z_]", "sharp/uint32", "a check that the value is no address",
     "a 32-bit value may hold an IPv4 address"},
    {"(^|[^A-Za-z0-9_])SOCK_RAW([^A-Za-z0-9_]|$)", "sharp/SOCK_RAW", "a raw socket of the family in use",
     "a raw socket's headers depend on the address family"},
    {"^[ \t]*((static|const)[ \t]+)*char[ \t]+[A-Za-z_]*(addr|Addr|ADDR|ip|IP|Ip|mask|Mask)[A-Za-z0-9_]*[ \t]*\\[[ \t]*1[67][ \t]*\\]",
     "sharp/address-text-buffer", "INET6_ADDRSTRLEN (46), or INET_ADDRSTRLEN and INET6_ADDRSTRLEN by the family in use",
     "16 characters hold the text of an IPv4 address (INET_ADDRSTRLEN); an IPv6 address needs 46"},
    {"(^|[^A-Za-z0-9_])(socket|setsockopt|getsockopt)[ \t]*\\(", "sharp/socket-call",
     "a socket of the family getaddrinfo() returns", "a socket call may fix its family or level to IPv4"},
    {"[A-Za-z_][A-Za-z0-9_]*\\[0\\][ \t]*,[ \t]*[A-Za-z_][A-Za-z0-9_]*\\[1\\][ \t]*,[ \t]*[A-Za-z_][A-Za-z0-9_]*\\[2\\][ \t]*,[ "
     "\t]*[A-Za-z_][A-Za-z0-9_]*\\[3\\][ \t]*\\)",
     "sharp/dotted-quad-arguments", "inet_ntop() on the address of either family",
     "the four bytes of an address passed to a dotted format, as inet_ntop4 does"},
};
}  // namespace

// Gives both tables as one list of rules, the default rows first and the sharper ones after them,
// each table in its written order. The list is built on the first call and shared by later ones,
// so calling this repeatedly costs next to nothing. The vector is const and is not changed after
// it is built, which is why references and pointers to its elements, such as those default_rule()
// returns, stay good until static objects are destroyed at exit.
const std::vector<rule>& default_rules() {
  // A function-local static is initialized once even when several threads make the first call
  // together: the others wait until the lambda has returned. Should building the list throw, for
  // want of memory for example, the static counts as not initialized and the next call starts
  // again with an empty vector. The lambda exists so that the list can be filled by loops and
  // still end up const.
  static const std::vector<rule> all = [] {
    // Growth may move the rules to new storage while the loops run. That does no harm here,
    // because no address of an element is handed out before the list is complete.
    std::vector<rule> built;
    // The order changes on the way: a row starts with its pattern, a rule with its id. Both are
    // text, so exchanging the two would compile and leave default_rule() comparing patterns with
    // ids. The first row becomes id "AF_INET", pattern "AF_INET[^6]", then its instead and reason
    // texts. The fifth member has no column in the tables and starts out empty. These rules take
    // the positions 0 to 69.
    for (const advice_row& row : rows) built.push_back({row.id, row.pattern, row.instead, row.reason, {}});
    // Appended after the default rows, so sharp/AF_INET stands at position 70, and if a pattern
    // were ever in both tables default_rule() would return the default row's advice. These
    // patterns mostly spell out both edges of a name, with (^|[^A-Za-z0-9_]) before and
    // ([^A-Za-z0-9_]|$) after: "sockaddr_in" is then found at the very start or end of a line as
    // well, but not within "sockaddr_in6" or "my_sockaddr_in".
    for (const advice_row& row : sharp_rows) built.push_back({row.id, row.pattern, row.instead, row.reason, {}});
    // The local vector is moved or built in place into the static, so the texts of the rules are
    // not copied a second time.
    return built;
  }();
  // Handed out by reference: a caller that copies the vector gets rules at other addresses, which
  // will not compare equal to the pointers from default_rule().
  return all;
}

// Finds the advice for a pattern by its exact text, or gives null when neither table has it, so a
// caller has to test the result before using it. The argument is the pattern itself, not an id or
// a line of source: "AF_INET[^6]" finds its rule, while "AF_INET" gives null although that is the
// rule's id. "in_addr" works either way, its id and pattern being the same. The rule belongs to
// the shared list; the caller must not delete it.
const rule* default_rule(const std::string& pattern) {
  // The loop variable has to be a reference: the address returned is that of the element in the
  // static list, whereas the address of a copy would dangle as soon as the function returned. The
  // search is linear and compares whole strings, which suits a lookup made once per pattern better
  // than one made for each line scanned. The first equal pattern ends it, so the order of the list
  // decides between duplicates.
  for (const rule& r : default_rules())
    if (r.pattern == pattern) return &r;
  // An ordinary outcome and not an error: a pattern that is in neither table, or differs from its
  // row by a single character, simply has no built-in advice.
  return nullptr;
}
