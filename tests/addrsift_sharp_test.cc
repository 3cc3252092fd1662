// The sharper pattern set against the defaults, scored line by line against
// hand labels: on networking code written for the purpose, and on a corpus of
// real code from five projects, hash, cipher and parser files included. Then
// each sharp pattern against its construct and against look-alikes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
// FIXTURE_DIR has to be a string literal, since it is joined to the rest of the path by literal
// concatenation.
const fs::path fixture = FIXTURE_DIR "/netcode";
const fs::path fixture_labels = FIXTURE_DIR "/netcode_labels.txt";
const fs::path corpus = FIXTURE_DIR "/corpus/code";
const fs::path corpus_labels = FIXTURE_DIR "/corpus/labels.txt";
const fs::path sharp = SHARP_PATTERNS;

/// Lines by path relative to the scanned directory, and line number.
using line_set = std::set<std::pair<std::string, long>>;

// A label line is a path followed by line numbers, all separated by white space: "a.c 3 7" gives
// the pairs (a.c, 3) and (a.c, 7). A path with a space in it cannot be written this way. A label
// given twice counts once, because the result is a set. A file that cannot be opened gives an
// empty set and no error, so callers check the size before they use it.
line_set labelled(const fs::path& labels) {
  line_set lines;
  std::ifstream in(labels);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string file;
    words >> file;
    // Reading stops at the first word that is not a number, so anything written after the numbers
    // is ignored without a message.
    for (long n; words >> n;) lines.insert({file, n});
  }
  return lines;
}

// Built from sharp when the program starts, so it must stay below it: namespace-scope objects of
// one source file are initialized in the order of their definitions.
const std::vector<std::string> sharp_args = {"-p", (sharp / "primary_strings").string(),
                                             "-s", (sharp / "secondary_strings").string(),
                                             "-i", (sharp / "ignore_strings").string()};

/// The primary hits of a scan of tree.
line_set primary_hits(const fs::path& tree, const std::vector<std::string>& pattern_args) {
  // A new directory for each call keeps the results of one scan out of the next, which matters
  // because one test scans the same tree several times.
  scratch_dir dir;
  std::vector<std::string> args = {"-f", tree.string(), "-r", (dir / "base").string(), "-D"};
  // With no pattern arguments the scan falls back on the program's own patterns; this is how the
  // defaults are measured.
  args.insert(args.end(), pattern_args.begin(), pattern_args.end());
  // The two "y" lines are fed to the program's standard input.
  program_result r = addrsift(args, "y\ny\n", dir.path());
  // A failed scan is reported but does not end the test here, because ASSERT cannot be used in a
  // function that returns a value.
  EXPECT_EQ(r.status, 0) << r.err;
  line_set hits;
  // Paths are made relative to the scanned tree because the labels are written that way; with
  // absolute paths no hit would ever equal a label. Only the primary results are read, so a line
  // found by a secondary pattern alone does not count as a hit.
  for (const auto& [path, line] : hits_in(dir / "base/results/ipv6.primary.results", results_format::level::primary))
    hits.insert({fs::path(path).lexically_relative(tree).string(), line});
  return hits;
}

// Precision is the share of the hits that are labelled, recall the share of the labelled lines
// that are hit; both run from 0 to 1.
struct measure {
  double precision, recall;
  size_t false_hits;
};

// With 10 hits of which 9 are labelled, and 12 labelled lines, precision is 9 / 10 = 0.9, recall
// is 9 / 12 = 0.75 and there is 1 false hit. No hits at all give a precision of 0 rather than a
// division by zero. Truth has no such guard and must not be empty, which the tests ensure by
// asserting its size first.
measure measured(const line_set& hits, const line_set& truth) {
  size_t right = 0;
  // contains gives a bool, which adds 1 for a labelled hit and 0 for any other.
  for (const auto& hit : hits) right += truth.contains(hit);
  return {hits.empty() ? 0 : double(right) / double(hits.size()), double(right) / double(truth.size()),
          hits.size() - right};
}

// Checks nothing: it keeps the figures in gtest's result file and prints them, so a change in the
// patterns can be compared by its numbers even while the limits still hold.
void report(const char* name, const measure& m) {
  testing::Test::RecordProperty(name, std::to_string(m.precision) + " " + std::to_string(m.recall));
  std::cout << name << ": precision " << m.precision << ", recall " << m.recall << "\n";
}

TEST(AddrsiftSharp, OnTheWrittenFixtureNoFalseHitAndBetterThanTheDefaults) {
  const line_set truth = labelled(fixture_labels);
  // Stops the test if the labels are missing or cut short; without it recall could be worked out
  // from an empty or a tiny set.
  ASSERT_GT(truth.size(), 50u);
  const measure defaults = measured(primary_hits(fixture, {}), truth);
  const measure sharper = measured(primary_hits(fixture, sharp_args), truth);
  report("fixture defaults", defaults);
  report("fixture sharp", sharper);
  // A single hit on an unlabelled line fails the test. A new line of fixture code that the sharp
  // patterns rightly find therefore needs its label too. A set that finds nothing would also pass
  // this check, but the recall limit below rules that out.
  EXPECT_EQ(sharper.false_hits, 0u);
  EXPECT_GE(sharper.recall, 0.90);
  EXPECT_GT(sharper.recall, defaults.recall);
}

TEST(AddrsiftSharp, OnRealCodeNineInTenOfTheLinesAndNineInTenOfTheHits) {
  const line_set truth = labelled(corpus_labels);
  ASSERT_GT(truth.size(), 300u);
  // A label whose file is gone or renamed could never be hit and would only lower recall, so it is
  // named here instead.
  for (const auto& [file, line] : truth) ASSERT_TRUE(fs::is_regular_file(corpus / file)) << file;
  // This scan has to come before ADDRSIFT_DEFINITIONS is set further down, since it is the figure
  // the second scan is compared with.
  const measure sharper = measured(primary_hits(corpus, sharp_args), truth);
  report("corpus sharp", sharper);
  EXPECT_GE(sharper.precision, 0.90);
  EXPECT_GE(sharper.recall, 0.90);

  // Definitions searched as text, as the set's README recommends: their
  // lines are labelled too, so more are found and none is lost.
  scoped_env setting("ADDRSIFT_DEFINITIONS", "text");
  // Same tree, same patterns and same labels as above; only the environment differs, so any change
  // in the figures comes from the setting.
  const measure with_definitions = measured(primary_hits(corpus, sharp_args), truth);
  report("corpus sharp, definitions as text", with_definitions);
  EXPECT_GE(with_definitions.precision, 0.90);
  // Strictly greater, so the test also fails if the setting has no effect. Precision may drop, but
  // not below the same limit of 0.90.
  EXPECT_GT(with_definitions.recall, sharper.recall);
}

/// The pattern on line number of a pattern file.
std::string pattern_at(const fs::path& file, int number) {
  // Numbers start at 1, and every line of the file counts, blank ones included. A line put into
  // the middle of a pattern file therefore shifts the ones below it, and the numbers in the table
  // of cases must move along. A file that cannot be opened gives an empty string.
  std::ifstream in(file);
  std::string line;
  // The body is empty because the condition does the reading: each pass replaces line with the
  // next one, so after number passes it holds the line asked for.
  for (int i = 0; i < number && std::getline(in, line); ++i) {
  }
  return line;
}

// The text goes in on standard input, and -e keeps a pattern that begins with a dash from being
// taken for an option. Status 0 means that at least one line matched. A text with a line break
// inside is tried line by line, and one matching line is enough. A pattern that egrep cannot parse
// also gives false, just like one that finds nothing.
bool egrep_matches(const std::string& pattern, const std::string& text) {
  return run_program("/usr/bin/egrep", {"-e", pattern}, text + "\n").status == 0;
}

TEST(AddrsiftSharp, EachPatternFindsItsConstructAndNotLongerNames) {
  // One row tests one pattern by itself through egrep, without a scan, so the other patterns and
  // the ignore list have no say in the result. The line field is the number of the pattern in its
  // file, counted from 1.
  struct pattern_case {
    const char* file;
    int line;
    // If the text holds several constructs, finding one of them is enough to pass. A form that
    // must be found on its own account needs its own row.
    const char* matches;
    // Here the opposite holds: no part of the text may match, so several look-alikes can share one
    // row.
    const char* does_not_match;
  };
  // A pattern may have many rows, each for another form or look-alike, and their order has no
  // meaning. The first row wants AF_INET found as a whole word, but neither AF_INET6 nor
  // MY_AF_INET_X. The skip_xtensions rows hold file names instead of code: "a.cxxx" must match and
  // "a.c++" must not. That file is not among sharp_args, so these rows are its only test here.
  const pattern_case cases[] = {
      {"primary_strings", 1, "fd = socket(AF_INET, s, 0);", "fd = socket(AF_INET6, s, 0); int MY_AF_INET_X;"},
      {"primary_strings", 2, "struct sockaddr_in sin;", "struct sockaddr_in6 sin6; my_sockaddr_in_x = 0;"},
      {"primary_strings", 3, "struct in_addr a; in_addr_t b;", "struct in6_addr a; in_addr_list x;"},
      {"primary_strings", 4, "he = gethostbyname(host);", "n = my_gethostbyname_cache(host);"},
      {"primary_strings", 4, "a = ngx_inet_addr(t, n); b = gethostbyaddr(p, 4, AF_INET);",
       "ares_gethostbyname(channel, name, family, cb, arg); _gethostbyname(name, af, &h);"},
      {"secondary_strings", 7, "struct hostent *he;", "struct hostent6 *he;"},
      {"primary_strings", 5, "struct sockaddr sa;", "struct sockaddr *sa; c->local_sockaddr == NULL; u->sockaddr = p;"},
      {"primary_strings", 6, "sin.sin_port = htons(p);", "int sin_port_count;"},
      {"primary_strings", 7, "a.s_addr = htonl(INADDR_ANY);", "int INADDR_ANY_COUNT;"},
      {"primary_strings", 8, "if (IN_CLASSA(h))", "IN_CLASSIFY(x)"},
      {"primary_strings", 9, "char t[INET_ADDRSTRLEN];", "char t[INET6_ADDRSTRLEN];"},
      {"primary_strings", 10, "setsockopt(fd, IPPROTO_IP, o, v, l);", "setsockopt(fd, IPPROTO_IPV6, o, v, l);"},
      {"primary_strings", 11, "setsockopt(fd, l, IP_PKTINFO, v, n);", "setsockopt(fd, l, IPV6_PKTINFO, v, n);"},
      {"primary_strings", 12, "struct in_pktinfo *pi;", "struct in6_pktinfo *pi;"},
      {"primary_strings", 13, "if (h->icmp_type == 0)", "h->icmp6_type;"},
      {"primary_strings", 13, "if (type == ICMP_ECHOREPLY)", "switch (icmp_code) { case 3: n = icmp_type; }"},
      {"primary_strings", 14, "struct iphdr *ip;", "struct iphdrs6 *ip;"},
      {"primary_strings", 15, "mib2_ip_t stats;", "mib2_ip_total_t stats;"},
      {"primary_strings", 16, "connect_to(\"127.0.0.1\");", "version(\"1.2.3\"); x = 1.2;"},
      {"primary_strings", 17, "uint32_t netmask(int p);", "uint32_t checksum;"},
      {"primary_strings", 17, "nd_uint32_t ird_addr; bpf_u_int32 mask;", "nd_uint32_t ird_count; my_uint32_t addr;"},
      {"primary_strings", 17, "u32_t s_addr;", "u32_t len; my_u32_t addr;"},
      {"primary_strings", 18, "m = 0xffffffffu << (32 - prefix);", "m = x << 3;"},
      {"primary_strings", 1, "case AF_INET:", "#define AF_INET6 (AF_INET + 1)"},
      {"primary_strings", 4, "n = ngx_inet_addr(text, len);", "x = inet_address_of(h);"},
      {"primary_strings", 6, "in4->sin_len = sizeof(*in4);", "int sin_len_total;"},
      {"primary_strings", 6, "#ifdef HAVE_STRUCT_SOCKADDR_IN_SIN_LEN", "#ifdef HAVE_STRUCT_SOCKADDR_IN6_SIN6_LEN"},
      {"primary_strings", 7, "memcpy(dst, tmp, NS_INADDRSZ);", "log(\"default: INADDR_ANY\");"},
      {"primary_strings", 7, "#  define INADDR_NONE 0xffffffff", "#define MY_INADDR_NONE_COUNT 3"},
      {"primary_strings", 8, "if (ARES_IN_LOOPBACK(na))", "IN6_IS_ADDR_LOOPBACK(a)"},
      {"primary_strings", 9, "len = NGX_INET_ADDRSTRLEN + 6;", "len = NGX_INET6_ADDRSTRLEN + 6;"},
      {"primary_strings", 11, "val = IP_PMTUDISC_DO;", "debug(\"set socket %d IP_TOS 0x%02x\", fd, tos);"},
      {"primary_strings", 7, "if (a == IPADDR_ANY || a == IPADDR_NONE)", "x = IPADDR_ANY_TYPE_INIT;"},
      {"primary_strings", 8, "if (IP_CLASSA(a)) n = a & IP_CLASSA_NET;", "o = IP_MULTICAST_TTL; IP_CLASSIFY(x);"},
      {"primary_strings", 10, "case IP_PROTO_ICMP: case IP_PROTO_IGMP:", "case IP_PROTO_UDP: case IP_PROTO_ICMP6:"},
      {"primary_strings", 11, "#ifndef HAVE_IP_MREQN", "#ifdef HAVE_NETINET_IP_H"},
      {"primary_strings", 11, "setsockopt(s, IPPROTO_IP, IP_IPSECFLOWINFO, &i, n); o = IP_RTABLE;", "x = IP_RTABLES_MAX;"},
      {"primary_strings", 4, "#if defined(HAVE_INET_ATON) || HAVE_GETHOSTBYNAME_R", "#ifdef HAVE_INET_PTON"},
      {"primary_strings", 11, "#define IP_BINDANY 0x18 /* FreeBSD */", "if (IP_IS_V6(a)) x = IP_PROTO_UDP; IP_DEBUG;"},
      {"primary_strings", 4, "h = gethostbyname(n) ? h : gethostbyaddr(a, 4, AF_INET);", "h = gethostbyname2(n, AF_INET6);"},
      {"primary_strings", 19, "s = debug_ntoa(a);", "s = hwaddr_ntoa(m); t = link_ntoa(l); pcap_ether_aton(e);"},
      {"primary_strings", 24, "if (prefixlen >= 32)", "int bits = 32; shift = 32; if (nbits == 32) len = 32;"},
      {"primary_strings", 31, "case ICMP_DEST_UNREACH: n = ICMP_SR_FAILED;", "ICMP_STATS_INC(icmp.recv); ICMP_DEBUG;"},
      {"primary_strings", 33, "n = iph->ihl * 4;", "n = p->tot_len;"},
      {"primary_strings", 16, "bind_to(\"0.0.0.0\", 80);", "{ \"2.5.4.8\", \"ST\" }, a = \"300.1.1.1\";"},
      {"primary_strings", 17, "static const char *debug_ntoa(u32 address)",
       "unsigned int addrlen; unsigned long mask;"},
      {"primary_strings", 18, "mask = htonl(0xffffffff << (32 - l));",
       "(a) = (((a) << (7)) | (((a) & 0xffffffff) >> (32 - (7))));"},
      {"primary_strings", 19, "return inet_ntop4(src, dst, size);", "unsigned ipv4:1; automaton_step();"},
      {"primary_strings", 19, "n = ares_inet_net_pton_ipv4(s, d, n);", "n = inet_pton6(s, d);"},
      {"primary_strings", 19, "ipv4_only(); f(x->in_ipv4_addr); IPV4_ONLY;",
       "f(bindata_of_ipv4_or_ipv6_address); g(IPV4_AND_IPV6); use_ipv4v6();"},
      {"primary_strings", 19, "x = ipv4_any(); y = x_ipv4_orig; z = IPV4_ANDROID;", "ip4addr_ntoa(a); ipaddr_aton(b);"},
      {"primary_strings", 19, "#define T DNS_IPv4_A", "#define T DNS_IPV4_AND_IPV6"},
      {"primary_strings", 36, "if (b->size == 4) a.size = 4;",
       "if (size == 4) n->sizes = 4; b->size = 40; a.size = 4 + n; c.size = 4 * k;"},
      {"primary_strings", 20, "snprintf(b, sizeof b, \"%u.%u.%u.%u\", p[0], p[1], p[2], p[3]);",
       "printf(\"%d.%d.%d\", major, minor, patch);"},
      {"primary_strings", 20, "LOG((\"to %\"U16_F\".%\"U16_F\".%\" U16_F \".%\"U16_F\"\\n\", a, b, c, d));",
       "printf(\"%\" PRIu32 \".%\" PRIu32 \".%\" PRIu32, major, minor, patch);"},
      {"primary_strings", 21, "if (octet > 255)", "if (hlen > 255)"},
      {"primary_strings", 22, "addr = (addr << 8) + octet;", "k |= data[3] << 24;"},
      {"primary_strings", 23, "cidr->u.in.mask = 0xffffffff;", "mask[i] = 0xff; authmask = 0xffff;"},
      {"primary_strings", 24, "if (bits > 32)", "if (len > 32)"},
      {"primary_strings", 25, "addr = htonl(0x7f000001);", "x = htonl(count);"},
      {"primary_strings", 25, "u32 ans = htonl(0xc0a80b0bUL);", "crc = htonl(0x12345678); m = htonl(0xffff);"},
      {"primary_strings", 26, "*len = sizeof(*in4);", "memcpy(&head[hlen], &enc->mask, 4);"},
      {"primary_strings", 26, "x = a.s6_addr32[3] | ((uint32_t *)b->s6_addr)[3] | *(((uint32_t*)c.s6_addr)+3);",
       "x = a.s6_addr[3] | a.s6_addr32[2] | (b->s6_addr)+30;"},
      {"primary_strings", 27, "cidr->u.in.mask = 0;", "cidr->u.in6.mask = m;"},
      {"primary_strings", 28, "p = he->h_addr_list[0];", "he->h_addr_list = NULL;"},
      {"primary_strings", 29, "case DNS_TYPE_A:", "case DNS_TYPE_AAAA:"},
      {"primary_strings", 29, "q = family == AF_INET6 ? T_AAAA : T_A; case kDNSType_A: t = GETDNS_RRTYPE_A;",
       "case T_AAAA: x = MY_T_A_SIZE + T_ALL + kDNSType_AAAA;\n#define\tTYPE_A\t\t1\t/* ASCII */"},
      {"primary_strings", 30, "if ((na & 0xffff0000) == 0xa9fe0000)", "if ((v & 0xff) == 0x10)"},
      {"primary_strings", 34, "else if (PROTO_LEN(ap) != 4)", "if (PROTO_LEN(ap) != 16) n = plen = 4;"},
      {"primary_strings", 34, "ah->ar_pln = 4;", "ah->ar_hln = 6;"},
      {"primary_strings", 4, "n = getnetbyname(name); return _getnetbyaddr(net, AF_INET); q = getnetbyname_async(name, NULL);",
       "mygetnetbyaddrs(); getnetbyname_asyncs();"},
      {"primary_strings", 35, "r->n_net = e->n_net;", "struct netent *ne = NULL; n_nets = 2;"},
      {"primary_strings", 36, "assert(sz == 4); if (addrlen != 4) return;", "if (hlen == 4 || len == 40 || len != 4.0)"},
      {"primary_strings", 36, "    len = 4;", "for (len = 4; len < n; len++) size = 4; len = 4 + n; if (len == 4)"},
      {"primary_strings", 37, "{ IP(192, 168,   0, 0), MSK(16) },", "rect(0, 0, 10, 10); IP(1, 2, 3); zipcode(1, 2, 3, 4);"},
      {"primary_strings", 37, "IP4_ADDR(&gw, 10,0,0,1); x = MAKE_ADDR(127, 0, 0, 1);", "ip_set(&a, 1, 2, 3, 4, 5); ADDR(1.0, 2, 3, 4)"},
      {"primary_strings", 1, "#define AF_INET         2", "#define AF_INET6 (AF_INET + 1) /* x */"},
      {"primary_strings", 14, "struct icmp_echo_hdr *e; struct icmp_hdr *h;", "struct icmp6_hdr *h; struct icmp_hdrs x;"},
      {"primary_strings", 32, "ethernet_output(n, p, s, d, ETHTYPE_IP);", "ethernet_output(n, p, s, d, ETHTYPE_IPV6);"},
      {"primary_strings", 19, "f(n, mdns_suffix_254_169_in_addr_arpa);", "f(n, mdns_suffix_8_e_f_ip6_arpa);"},
      {"primary_strings", 19, "s = my_ntoa(a);", "inet6_aton(cp, a); inet6_ntoa(b);"},
      {"primary_strings", 19, "n = IPV4_HDR_LEN + ipv4_hash(x) + MY_IPV4_H_LEN;", "#ifndef DHCPCD_IPV4_H\n#define IPV4_H_"},
      {"primary_strings", 38, "#ifdef IN_IFF_TENTATIVE", "if (f & IN6_IFF_TENTATIVE) g(MY_IN_IFF_X_count);"},
      {"primary_strings", 21, "unsigned int parts[4]; if (pp >= parts + 3)", "char subparts[4]; p = parts + 30;"},
      {"primary_strings", 22, "val |= (parts[0] << 24) | (parts[1] << 16);", "h = bytes[0] << 24;"},
      {"secondary_strings", 6, "l = snprintf(t, n, fmt, src[0], src[1], src[2], src[3]);",
       "printf(f, m[0], m[1], m[2], m[3], m[4], m[5]);"},
      {"secondary_strings", 1, "a = htonl(x);", "a = htons(x);"},
      {"secondary_strings", 5, "fd = socket(f, t, p);", "#include <sys/socket.h>"},
      {"secondary_strings", 8, "  static char senderaddrstr[16];", "  unsigned char addr[16]; char name[16]; char ipbuf[160];"},
      {"secondary_strings", 8, "char check_ip[17];", "uint8_t ip[16]; char maskstr[INET_ADDRSTRLEN];"},
      {"primary_strings", 4, "#ifdef HAVE_GETHOSTBYNAME_R_6_ARG", "#ifdef HAVE_GETHOSTBYNAME_RX"},
      {"primary_strings", 4, "#elif defined(HAVE_GETHOSTBYADDR_R_7_ARGS)", "#ifdef HAVE_GETHOSTBYNAME_R_ARG"},
      {"primary_strings", 4, "#ifdef HAVE_GETHOSTBYNAME_R_6", "#ifdef HAVE_GETHOSTBYNAME_R_66"},
      {"primary_strings", 20, "n = sscanf(s, \"%3u.%3u.%3u.%3u%c\", &a, &b, &c, &d, &x);",
       "printf(\"%02u:%02u:%02u.%03u\", h, m, s, ms);"},
      {"primary_strings", 20, "sprintf(b, \"%03u.%03u.%03u.%03u\", p[0], p[1], p[2], p[3]);",
       "printf(\"%4d.%2d.%2d.%2d\", y, m, d, h);"},
      {"primary_strings", 21, "if (byte1 > 255)", "if (bytes10 > 255)"},
      {"primary_strings", 21, "if (octet4 > 255)", "if (tmp1 > 255) tmp1 = 255;"},
      {"primary_strings", 21, "if (val > 255)", "if (retval1 > 0xff)"},
      {"skip_xtensions", 16, "src/frr-zebra.yang", "src/a.c"},
      {"skip_xtensions", 16, "tools/fix.cocci", "lib/x.cc"},
      {"skip_xtensions", 16, "tests/out.ref", "lib/x.cpp"},
      {"skip_xtensions", 16, "a.cxxx", "a.c++"},
      {"skip_xtensions", 16, "a.hhh", "include/a.hpp"},
      {"skip_xtensions", 16, "a.defs", "a.def"},
      {"skip_xtensions", 16, "a.yy", "parse.y"},
      {"skip_xtensions", 16, "a.ca", "a.C"},
      {"skip_xtensions", 16, "a.x", "dir.d/a.h"},
      {"skip_xtensions", 16, ".gitignore", "b/a.inc"},
      {"skip_xtensions", 16, "a.", "win/A.CPP"},
      {"skip_xtensions", 16, "a.c.", "win/A.HPP"},
      {"ignore_strings", 1, "#include <netinet/in.h>", "int include_all = AF_INET;"},
      {"ignore_strings", 2, "    struct sockaddr sockaddr;", "struct sockaddr sa;"},
      {"ignore_strings", 3, "memcpy(&a1, host->h_addr_list[i1], sizeof(struct ares_in6_addr));",
       "memcpy(&a1, host->h_addr_list[i1], sizeof(struct in_addr));"},
  };
  for (const pattern_case& c : cases) {
    const std::string pattern = pattern_at(sharp / c.file, c.line);
    // An empty pattern matches every line in egrep, so a wrong file name or number would pass the
    // first check below and fail the second with a misleading message. The test stops here instead
    // and names the row.
    ASSERT_FALSE(pattern.empty()) << c.file << ":" << c.line;
    // This check also guards the next one: a pattern that egrep refuses matches nothing, which
    // would satisfy the look-alike check alone. EXPECT lets the loop go on, so one run shows every
    // row that fails.
    EXPECT_TRUE(egrep_matches(pattern, c.matches)) << c.file << ":" << c.line << " " << c.matches;
    EXPECT_FALSE(egrep_matches(pattern, c.does_not_match)) << c.file << ":" << c.line << " " << c.does_not_match;
  }
}
}  // namespace
