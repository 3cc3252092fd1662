/*
 * Feeds short C texts to a vocabulary_learner and checks which names it reports as IPv4 ones, with
 * what reason, at what place, and over which lines for a function's own names. Text goes in
 * through read() under a made-up path, names come out of learned(), and learned_locals() takes
 * such a list and leaves out what it already covers. Small helpers flatten the answers into one
 * string, so a single comparison covers content, order and the absence of extra entries. Learners
 * that read parts of a file list are joined with merge() and must match one that read it all. Some
 * tests also hand the learner the compiled primary patterns, which changes what it reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <string>
#include <vector>

#include "text_locale.h"
#include "vocabulary.h"

namespace {
// One row of the table: a text read by a learner of its own, and the whole of what that learner
// must report. An empty expectation is a check too: nothing in the text may be learned.
struct vocabulary_case {
  // States the rule the row stands for. It is printed on failure and is the only way to tell the
  // rows apart, since they all run inside one test.
  const char* name;
  const char* text;
  // Every entry ends in a space, the last one too, because learned_places() writes it that way.
  // Order is by character code, so upper case comes first: LWIP_ICMP stands before icmp_input.
  const char* learned;  // "NAME@WHERE ..." in name order
};

constexpr vocabulary_case vocabulary_cases[] = {
    {"a tag and its twin", "case NA_INET4:\n  x = NA_INET6;\n", "NA_INET4@f.c:1 "},
    {"a 6 added", "p = ipaddr_string(a);\nq = ip6addr_string(b);\n", "ipaddr_string@f.c:1 "},
    {"ICMP marked by a 6 added", "#if LWIP_ICMP\nicmp_input(p);\n#if LWIP_ICMP6\nicmp6_input(p);\n",
     "LWIP_ICMP@f.c:1 icmp_input@f.c:2 "},
    {"a generic name beside both", "uv_ip_name(a); uv_ip4_name(b); uv_ip6_name(c);\n", "uv_ip4_name@f.c:1 "},
    {"a short member", "na->u.v4 = htonl(x);\nna->u.v6[0] = 0;\n", "v4@f.c:1 "},
    {"a DNS record's A beside its AAAA, as a whole part of a name",
     "if (t == kDNSType_A || t == kDNSType_AAAA) x = rr.in_a.v, y = rr.in_aaaa.w;\n"
     "a = DATA + a_b + FOO_DATA + FOO_DAAAA + a + aaaa;\n",
     "in_a@f.c:1 kDNSType_A@f.c:1 "},
    {"no twin", "v4_only(); in4x(); index(); init6();\n", ""},
    {"a run of numbered names, and the 4 of a larger number",
     "#define PASTE(f, v1, v2, v3, v4, v5, v6) f(v1) f(v6)\nx = v40 + v60 + in4_a + in6_a + in5_a + in3_a;\n"
     "y = ip4_b + ip6_b + ip5_b;\n",
     "ip4_b@f.c:3 "},
    {"said IPv4 in so many words, with no twin",
     "n = sizeof(struct ipv4_state); ipv4ll_start(); f |= RTDF_IPV4LL; inet4_ntop();\n",
     "RTDF_IPV4LL@f.c:1 inet4_ntop@f.c:1 ipv4_state@f.c:1 ipv4ll_start@f.c:1 "},
    {"ip4 as a part of a name, not inside a word or beside another digit",
     "netif_ip4_addr(n); ip4addr_ntoa(a); LL_IP4_GROUP; ip46_any(); chip4(); sip4x();\n",
     "LL_IP4_GROUP@f.c:1 ip4addr_ntoa@f.c:1 netif_ip4_addr@f.c:1 "},
    {"IPv4 words that serve both families or test the configuration",
     "ipv4_or_ipv6(); use_ipv4v6(); HAVE_IPV4; LIBFOO_IPV4_H;\n", ""},
    {"in only as a whole part", "index(); in6dex();\n", ""},
    {"configuration tests and a generic lower-case inet",
     "#ifdef EVENT__HAVE_NETINET_IN_H\n#ifdef EVENT__HAVE_NETINET_IN6_H\nngx_inet_ntop(); ngx_inet6_ntop();\n", ""},
    {"the system's own names", "struct sockaddr_in; struct sockaddr_in6; AF_INET; AF_INET6;\n", ""},
    {"declared with an IPv4 type", "struct ip_mreq mreq;\nstatic const struct sockaddr_in *peer4, local4 = {0};\n",
     "local4@f.c:2 mreq@f.c:1 peer4@f.c:2 "},
    {"declared with another type too", "struct in_addr addr;\nvoid f(void) { int addr; }\n", ""},
    {"typedefs followed", "typedef in_addr_t ip_t;\ntypedef ip_t host_ip;\nhost_ip gateway;\n", "gateway@f.c:3 "},
    {"functions that take or return one",
     "const struct ip *ip_finddst(netdissect_options *ndo, const struct ip *ip);\n"
     "extern const char *intoa(in_addr_t);\nvoid other(int (*cb)(struct in_addr), long n);\n",
     "intoa@f.c:2 ip_finddst@f.c:1 "},
    {"a call or cast is no declaration",
     "void g(void) {\n  memcpy(&s, (struct sockaddr_in *)p, sizeof(struct sockaddr_in));\n"
     "  n = offsetof(struct sockaddr_in, sin_port);\n}\n",
     ""},
    {"macros of IPv4 things, not of both families",
     "struct in_addr group_addr;\n#define GROUP group_addr\n#define ALIAS GROUP\n"
     "#define BOTH(f) ((f) == AF_INET || (f) == AF_INET6)\n#define SIZE sizeof(struct in_addr)\n",
     "ALIAS@f.c:3 GROUP@f.c:2 SIZE@f.c:5 group_addr@f.c:1 "},
    {"the members of an IPv4 structure, declared nowhere else",
     "struct icmp {\n  uint8_t icmp_kind;\n  union {\n    uint32_t ih_void;\n    struct { uint16_t icd_id; } "
     "ih_idseq;\n"
     "  } icmp_hun;\n  uint16_t shared_len;\n};\n"
     "struct other { uint16_t shared_len; };\n",
     "icd_id@f.c:5 icmp_hun@f.c:6 icmp_kind@f.c:2 ih_idseq@f.c:5 ih_void@f.c:4 "},
    {"the members of a structure merely named for IPv4 are its flags and counters, a header's are its fields",
     "struct ipv4ll_state {\n  bool running;\n  size_t conflicts;\n  struct in_addr pickedaddr;\n};\n"
     "struct rte_ipv4_hdr {\n  uint8_t version_ihl;\n  uint8_t time_to_live;\n};\n",
     "ipv4ll_state@f.c:1 pickedaddr@f.c:4 rte_ipv4_hdr@f.c:6 time_to_live@f.c:8 version_ihl@f.c:7 "},
    {"a structure defined inside an IPv4 one is part of it",
     "struct icmp {\n  union {\n    struct id_ts {\n      uint32_t its_otime;\n    } id_ts;\n  } icmp_dun;\n};\n",
     "icmp_dun@f.c:6 id_ts@f.c:5 its_otime@f.c:4 "},
    {"an address name with a 6 added (addr6ttl), not one declared as text",
     "struct ares_addrttl { struct in_addr ipaddr; int ttl; };\nstruct ares_addr6ttl { int ttl; };\n"
     "void f(void) { char ipaddr[46]; }\nint ip6addr;\n",
     "ares_addrttl@f.c:1 "},
    {"a function that takes an IPv4 type and an IPv6 one serves both",
     "int both(struct in_addr *, struct in6_addr *);\nint only(struct in_addr *, int n);\n", "only@f.c:2 "},
    {"a function beside its IPv6 half, not one that takes the family",
     "static int addrtostr(const void *s, char *d, size_t n);\nstatic int addrtostr6(const void *s, char *d, size_t n);\n"
     "int ares_inet_pton(int af, const char *s, void *d);\nstatic int ares_inet_pton6(const char *s, void *d);\n"
     "int conv(char *s);\nint conv4(char *s);\nint conv6(char *s);\n",
     "addrtostr@f.c:1 conv4@f.c:6 "},
    {"a name beside a family of IPv6 names",
     "#define BSD_AF_INET 2\n#define BSD_AF_INET6_BSD 24\n#define BSD_AF_INET6_DARWIN 30\n"
     "#define INET 1\n#define INET6_ADDRLEN 16\n",
     "BSD_AF_INET@f.c:1 "},
    {"a lone 4 beside a 6, not one of a row of digits or of a number",
     "int multicastSocket4, multicastSocket6;\nx4 = x5 + x6;\n#define B4(n) B2(n)\n#define B6(n) B4(n)\n"
     "XXH64(p); XXH66(p);\n#define CAT4(a, b, c, d) a##b##c##d\n#define CAT6(a, b, c, d, e, f) a##b##c##d##e##f\n",
     "multicastSocket4@f.c:1 "},
    {"a function that is one call with the family fixed to AF_INET",
     "struct hostent *\nresolve_name(const char *name)\n{\n  return resolve_family(name, AF_INET);\n}\n"
     "void bind_any(int s) { bind_family(s, PF_INET, 0); }\n"
     "int open_one(void) { int s = socket(AF_INET, SOCK_DGRAM, 0); return s; }\n"
     "int pick(int af) { return lookup(af == AF_INET ? 1 : 2); }\n"
     "int both(struct in6_addr *a) { return convert(a, AF_INET); }\n"
     "int later(int s) { return wrap(socket(AF_INET, 1, 0), s); }\n",
     "bind_any@f.c:6 resolve_name@f.c:2 "},
    {"comments, literals and dead code are not read",
     "/* NA_INET4 */ s = \"NA_INET6\";\n#if 0\nADDR_V4; ADDR_V6;\n#endif\n", ""},
    {"a literal a backslash carries on, and a name no word list holds",
     "s = \"show\\\n  <ip$ipv4|ipv6$ipv6> NA_INET4|NA_INET6\";\nip$addr4 = ip$addr6;\n", ""},
};

/// What the learner learned, as "NAME@WHERE " in name order.
std::string learned_places(const vocabulary_learner& learner) {
  std::string learned;
  for (const learned_name& n : learner.learned()) learned += n.name + "@" + n.where + " ";
  return learned;
}

// Runs the whole table. EXPECT_EQ, unlike an ASSERT, lets the remaining rows run after a failure,
// so one run shows every row that a change breaks.
TEST(AddrsiftVocabulary, NamesWithAnIPv6TwinAreLearned) {
  for (const vocabulary_case& c : vocabulary_cases) {
    // A new learner for each row, since names are paired across all the texts one learner has
    // read: a NA_INET6 left over from one row could supply the twin for another.
    vocabulary_learner learner;
    // The path is the same for all rows, which is why each place in the table begins with f.c.
    learner.read("f.c", c.text);
    EXPECT_EQ(learned_places(learner), c.learned) << c.name;
  }
}

// A run of numbered names is one text's: in a large tree a v3 and a v5
// stand somewhere, and the IPv4 member v4 beside v6 is still one.
TEST(AddrsiftVocabulary, ARunOfNumberedNamesIsOneFilesOwn) {
  // One learner reads all three texts. The v3 and v5 of mat.c must not join the v4 and v6 of net.c
  // into a run, or v4 would be dropped as it is in the table's row of numbered names.
  vocabulary_learner learner;
  learner.read("net.c", "na->u.v4 = htonl(x);\nna->u.v6[0] = 0;\n");
  learner.read("mat.c", "double mix(double v3, double v5) { return v3 * v5; }\n");
  // The opposite case: in4 and in6 stand beside in3 and in5 in this same text, so the run holds
  // and in4 must stay out of the result.
  learner.read("paste.h", "#define PASTE(f, in1, in2, in3, in4, in5, in6) f(in1) f(in6)\n");
  EXPECT_EQ(learned_places(learner), "v4@net.c:1 ");
}

TEST(AddrsiftVocabulary, TheFirstPlaceOfANameIsKeptAcrossFiles) {
  vocabulary_learner learner;
  learner.read("a/one.h", "\n\nint NA_INET4;\n");
  learner.read("b/two.c", "NA_INET4; NA_INET6;\n");
  const std::vector<learned_name> learned = learner.learned();
  // An ASSERT, because the lines below index learned[0], which would be undefined on an empty
  // vector.
  ASSERT_EQ(learned.size(), 1u);
  EXPECT_EQ(learned[0].where, "a/one.h:3");
  // For a name learned by its twin, the reason is the twin's name itself.
  EXPECT_EQ(learned[0].why, "NA_INET6");
}

TEST(AddrsiftVocabulary, AShortNameIsSearchedAsAMemberOnlyUnlessItSays4) {
  // Names go into one of two lines of extended regular expressions, in the order given. The first
  // matches a name bounded by characters that cannot belong to an identifier, or by the line's
  // ends. The second needs a "." or "->" before the name, so "x.in" and "p-> ip" match but a bare
  // "in" does not. v4 is as short as in and ip, yet goes to the first line because of its 4.
  EXPECT_EQ(learned_patterns({{"NA_INET4", "", ""}, {"in", "", ""}, {"ipaddr_string", "", ""}, {"v4", "", ""}, {"ip", "", ""}}),
            "(^|[^A-Za-z0-9_])(NA_INET4|ipaddr_string|v4)([^A-Za-z0-9_]|$)\n(\\.|->)[ \t]*(in|ip)([^A-Za-z0-9_]|$)\n");
  // No names must give no line at all: a pattern with an empty alternation would match lines that
  // hold no learned name.
  EXPECT_EQ(learned_patterns({}), "");
}
}  // namespace

namespace {
// Writes the reason as well as the name and place, so two learners that agree on the names but
// explain them differently still compare unequal.
std::string learned_text(const vocabulary_learner& learner) {
  std::string text;
  for (const learned_name& n : learner.learned()) text += n.name + "\t" + n.why + "\t" + n.where + "\n";
  return text;
}

// Parts of a list read apart and merged in order learn what one reader learns.
TEST(AddrsiftVocabulary, PartsMergedInOrderLearnWhatOneReaderLearns) {
  // Evidence is spread so that a split can separate it. The typedef ipaddr_t is in a.h and its
  // uses are in later files; NA_INET4 and sock4 meet their twins in c.c and d.c. Two names must
  // drop out because files disagree: peer is a sockaddr_in in b.c but an int in c.c, and GROUP has
  // a second, unrelated definition in d.c. grp_addr is declared twice and keeps its first place,
  // b.c:1.
  const std::pair<const char*, const char*> files[] = {
      {"a.h", "typedef struct in_addr ipaddr_t;\nint NA_INET4;\n#define GROUP grp_addr\nint sock4;\n"},
      {"b.c", "ipaddr_t grp_addr;\nstruct sockaddr_in peer;\nvoid f(int n, long m, char c, short s, ipaddr_t a);\n"},
      {"c.c", "int peer;\nNA_INET6;\nipaddr_t grp_addr;\nstatic ipaddr_t own_addr;\n"},
      {"d.c",
       "ipaddr_t own_addr;\n#define GROUP other_thing\nint resolve(const char *n) { return resolve2(n, AF_INET); }\n"
       "sock6 = 0;\n"},
  };
  vocabulary_learner whole;
  for (const auto& [path, text] : files) whole.read(path, text);
  const std::string expected = learned_text(whole);
  // The single reader's answer is pinned to a literal first. Without this, the comparisons below
  // would pass if merged and unmerged learners were wrong in the same way.
  EXPECT_EQ(
      expected,
      "NA_INET4\tNA_INET6\ta.h:2\na\tdeclared as ipaddr_t\tb.c:3\nf\ttakes ipaddr_t\tb.c:3\ngrp_addr\tdeclared "
      "as ipaddr_t\tb.c:1\n"
      "own_addr\tdeclared as ipaddr_t\tc.c:4\nresolve\tcalls resolve2 with AF_INET\td.c:3\nsock4\tsock6\ta.h:4\n");
  // Split runs from 1 to 3, so neither side is empty. At 1, b.c is read by a learner that has
  // never seen the typedef ipaddr_t; at 2, NA_INET4 and NA_INET6 are in different learners. Both
  // must be settled after the merge, not while reading.
  for (size_t split = 1; split < std::size(files); ++split) {
    vocabulary_learner first, second;
    for (size_t i = 0; i < std::size(files); ++i) (i < split ? first : second).read(files[i].first, files[i].second);
    // The later part is merged into the earlier one. The order matters because the first place of
    // a name is kept: own_addr must stay at c.c:4 and not move to d.c:1.
    first.merge(std::move(second));
    EXPECT_EQ(learned_text(first), expected) << "split at " << split;
  }
  // Merged again and again, as the jobs of a scan are.
  for (size_t split = 1; split + 1 < std::size(files); ++split) {
    // The middle part always holds a single file: split 1 gives a.h, then b.c, then c.c with d.c;
    // split 2 gives a.h with b.c, then c.c, then d.c.
    vocabulary_learner parts[3];
    for (size_t i = 0; i < std::size(files); ++i)
      parts[i < split ? 0 : i == split ? 1 : 2].read(files[i].first, files[i].second);
    // Parts are joined from left to right, so the second merge goes into a learner that is itself
    // a merge result and must still have what it needs to combine further.
    parts[0].merge(std::move(parts[1]));
    parts[0].merge(std::move(parts[2]));
    EXPECT_EQ(learned_text(parts[0]), expected) << "three parts, the second at " << split;
  }
}

// Passes the learner's own learned() list to learned_locals(), so only names that are not already
// learned for every line remain. Each line ends in the first and last line the name holds for,
// both included.
std::string locals_text(const vocabulary_learner& learner) {
  std::string text;
  for (const results_format::local_entry& l : learner.learned_locals(learner.learned()))
    text += l.name + "\t" + l.why + "\t" + l.path + ":" + std::to_string(l.from) + "-" + std::to_string(l.to) + "\n";
  return text;
}

// A member and a function met in more than one part, and each function's
// own names: merged, the parts give what one reader gives.
TEST(AddrsiftVocabulary, PartsMergedInOrderGiveTheSameMembersFunctionsAndLocals) {
  // send_to is declared in a.h and d.c and defined in b.c, so its places must be joined across
  // parts. The member where has the same IPv4 type in two structures, while ip_v belongs to struct
  // ip and also to struct ip2 in another file.
  const std::pair<const char*, const char*> files[] = {
      {"a.h", "struct peer { struct in_addr where; int n; };\nint send_to(struct in_addr a, int n);\n"},
      {"b.c", "struct ip { uint8_t ip_v; };\nint send_to(struct in_addr a, int n)\n{\n  uint32_t addr = a.s_addr;\n"
              "  return (int)addr;\n}\n"},
      {"c.c", "struct other { struct in_addr where; };\nstruct ip2 { uint8_t ip_v; long len; };\n"
              "static void f(void) { struct sockaddr_in sin; use(&sin); }\n"},
      {"d.c", "int send_to(struct in_addr a, int n);\nstruct peer p; void g(void) { in_addr_t mask = 0; }\n"},
  };
  vocabulary_learner whole;
  for (const auto& [path, text] : files) whole.read(path, text);
  const std::string learned = learned_text(whole), locals = locals_text(whole);
  // These four checks show that the single reader really finds the entries a merge could lose, so
  // that the equalities below do not hold merely because both sides lack them. send_to must be
  // placed at its first declaration.
  EXPECT_NE(learned.find("send_to\ttakes struct in_addr\ta.h:2"), std::string::npos) << learned;
  EXPECT_NE(learned.find("mask\tdeclared as in_addr_t\td.c:2"), std::string::npos) << learned;
  EXPECT_NE(locals.find("a\tdeclared as struct in_addr\tb.c:2-6"), std::string::npos) << locals;
  // struct ip2 has an ip_v as well, so the name holds only on the line that declares it inside
  // struct ip.
  EXPECT_NE(locals.find("ip_v\ta member of struct ip\tb.c:1-1"), std::string::npos) << locals;
  // Tries every way to cut the four files into three runs in order, with the first two never
  // empty. When second is 4 the last part has read nothing, so merging an unused learner is
  // covered too.
  for (size_t first = 1; first < std::size(files); ++first)
    for (size_t second = first + 1; second <= std::size(files); ++second) {
      vocabulary_learner parts[3];
      for (size_t i = 0; i < std::size(files); ++i)
        parts[i < first ? 0 : i < second ? 1 : 2].read(files[i].first, files[i].second);
      parts[0].merge(std::move(parts[1]));
      parts[0].merge(std::move(parts[2]));
      EXPECT_EQ(learned_text(parts[0]), learned) << "parts at " << first << " and " << second;
      EXPECT_EQ(locals_text(parts[0]), locals) << "parts at " << first << " and " << second;
    }
}
}  // namespace

namespace {
// A function's variables and parameters, each in its own lines: the same
// name in another function, a prototype or a global means nothing there.
TEST(AddrsiftVocabulary, AFunctionsOwnIPv4NamesHoldInItsLines) {
  vocabulary_learner learner;
  learner.read("f.c",
               "int send4(const struct sockaddr_in *to, int n);\n"
               "int send4(const struct sockaddr_in *to, int n)\n"
               "{\n"
               "  struct in_addr group;\n"
               "  return use(to, &group);\n"
               "}\n"
               "void other(void) {\n"
               "  struct in_addr mixed;\n"
               "  { long mixed; }\n"
               "}\n"
               "#ifdef X\n"
               "static void g(in_addr_t a) {\n"
               "#else\n"
               "static void g(in_addr_t a, int b) {\n"
               "#endif\n"
               "  in_addr_t own = a;\n"
               "}\n"
               "void open_one(int family) {\n"
               "  if (family == AF_INET) {\n"
               "    struct sockaddr_in *sa = p;\n"
               "    use(sa);\n"
               "  } else {\n"
               "    struct sockaddr_in6 *sa = p;\n"
               "    use(sa);\n"
               "  }\n"
               "}\n");
  std::string locals;
  // With an empty list nothing counts as learned already, so all five local names show up. The
  // last check passes group in the list, and four remain.
  for (const results_format::local_entry& l : learner.learned_locals({}))
    locals += l.name + " " + l.why + " " + l.path + ":" + std::to_string(l.from) + "-" + std::to_string(l.to) + "\n";
  // Entries follow the order of the functions, and within a function the order of names: group
  // comes before to although it is declared later.
  EXPECT_EQ(locals,
            "group declared as struct in_addr f.c:4-6\n"
            "to declared as struct sockaddr_in f.c:2-6\n"
            "a declared as in_addr_t f.c:14-17\n"
            "own declared as in_addr_t f.c:16-17\n"
            "sa declared as struct sockaddr_in f.c:20-22\n");
  // A name learned for every line needs no local rule.
  EXPECT_EQ(learner.learned_locals({{"group", "why", "f.c:4"}}).size(), 4u);
}
}  // namespace

namespace {
// A local of a project's IPv4 type is one too, whether the type says IPv4
// in its name or is learned by its twin; a twin never written leaves one
// with a 4 in its name a plain local. A member of an IPv4 structure that a
// printer's local shares a name with holds on its declaration line.
TEST(AddrsiftVocabulary, ALocalOfAProjectsIPv4TypeIsAFunctionsOwnIPv4Name) {
  vocabulary_learner learner;
  // mDNSv4Addr counts as an IPv4 type through its twin mDNSv6Addr. pt4_t has a 4 but no pt6_t
  // anywhere, so it must not count. ip_tos is a member of both struct ip and struct pt4, which
  // keeps it from being learned for every line.
  learner.read("t.h",
               "struct ipv4_addr { struct in_addr addr; };\n"
               "typedef union { uint8_t b[4]; uint32_t n; } mDNSv4Addr;\n"
               "typedef union { uint8_t b[16]; } mDNSv6Addr;\n"
               "typedef struct { int x; } pt4_t;\n"
               "struct ip { uint8_t ip_tos; };\n"
               "struct pt4 { int ip_tos; };\n");
  learner.read("f.c",
               "void f(void) {\n"
               "  struct ipv4_addr *ap = first();\n"
               "  mDNSv4Addr ip;\n"
               "  pt4_t corner;\n"
               "  use(ap, ip, corner);\n"
               "}\n"
               "int ap;\n"
               "void print(void) { uint8_t ip_tos = get(); }\n");
  std::string locals;
  for (const results_format::local_entry& l : learner.learned_locals(learner.learned()))
    locals += l.name + " " + l.why + " " + l.path + ":" + std::to_string(l.from) + "-" + std::to_string(l.to) + "\n";
  EXPECT_EQ(locals,
            "ap declared as struct ipv4_addr f.c:2-6\n"
            "ip declared as mDNSv4Addr f.c:3-6\n"
            "ip_tos a member of struct ip t.h:5-5\n");
}
}  // namespace

namespace {
// With the set's primary patterns, a variable that the 32-bit address rule
// finds declared (uint32_t mask) is a function's own IPv4 name too; a
// count or a structure is not.
std::string sharp_primary() {
  // A file that cannot be opened raises no error here: nothing is copied and the returned text is
  // empty.
  std::ifstream file(std::string(SHARP_PATTERNS) + "/primary_strings");
  std::stringstream primary;
  primary << file.rdbuf();
  return primary.str();
}

TEST(AddrsiftVocabulary, AThirtyTwoBitAddressIsAFunctionsOwnIPv4Name) {
  // Declared first, so it is destroyed last and stays in force while the patterns are compiled and
  // the text is read.
  const locale_scope locale;
  const egrep_patterns patterns(sharp_primary(), environment_encoding());
  // Stops the test with the reason the patterns give, before a learner is built on them.
  ASSERT_TRUE(patterns.usable()) << patterns.why();
  // The learner receives a pointer, so patterns is declared before it and therefore outlives it.
  vocabulary_learner learner(&patterns);
  // Type and name must both fit. addr and mask are uint32_t with address-like names. count shares
  // a declaration with mask but is only a number, and skip_addr is named like an address but is a
  // struct sockaddr.
  learner.read("f.c",
               "static const char *intoa(uint32_t addr)\n"
               "{\n"
               "  uint32_t mask = 0, count = 0;\n"
               "  struct sockaddr skip_addr;\n"
               "  return convert(addr & mask, count);\n"
               "}\n");
  std::string locals;
  for (const results_format::local_entry& l : learner.learned_locals({}))
    locals += l.name + " " + l.why + " " + std::to_string(l.from) + "-" + std::to_string(l.to) + "\n";
  EXPECT_EQ(locals, "addr declared as uint32_t 1-6\nmask declared as uint32_t 3-6\n");
}

// With the set's own patterns, which find some of these names already: a
// header named for IPv4 gives its fields, defined though never used; a state
// merely named for IPv4 gives neither its members nor their lines; a twin
// the patterns find has no rule of its own.
TEST(AddrsiftVocabulary, AStructureNamedForIPv4GivesItsFieldsOnlyAsAHeader) {
  const locale_scope locale;
  const egrep_patterns patterns(sharp_primary(), environment_encoding());
  ASSERT_TRUE(patterns.usable()) << patterns.why();
  vocabulary_learner learner(&patterns);
  learner.read("f.h",
               "struct rte_ipv4_hdr {\n  uint8_t version_ihl;\n  uint8_t time_to_live;\n};\n"
               "struct ipv4ll_state {\n  bool running;\n  size_t conflicts;\n};\n"
               "char a[INET_ADDRSTRLEN], b[INET6_ADDRSTRLEN]; int t = NA_INET4 + NA_INET6;\n");
  EXPECT_EQ(learned_places(learner), "NA_INET4@f.h:9 ipv4ll_state@f.h:5 time_to_live@f.h:3 version_ihl@f.h:2 ");
  std::string locals;
  for (const results_format::local_entry& l : learner.learned_locals(learner.learned()))
    locals += l.name + " " + l.why + " " + std::to_string(l.from) + "\n";
  // The members running and conflicts must not come back as rules for their own lines either.
  EXPECT_EQ(locals, "");
}

// An address written as a bare number says so only as a definition; a
// device's register address in the same form is no IPv4 one.
TEST(AddrsiftVocabulary, AnAddressMacroIsLearnedFromItsDefinition) {
  const locale_scope locale;
  const egrep_patterns patterns(sharp_primary(), environment_encoding());
  ASSERT_TRUE(patterns.usable()) << patterns.why();
  vocabulary_learner learner(&patterns);
  // The accepted forms include a tab before the value, and parentheses, a U suffix and a trailing
  // comment around it. Rejected are CRC_SEED, whose name says nothing of an address, KEY_ADDR,
  // whose body is an expression and not a bare number, and BIG_ADDR, whose nine hex digits do not
  // fit in 32 bits.
  learner.read("f.h",
               "#define LINKLOCAL_ADDR\t0xa9fe0000\n#define UART_BASE_ADDR 0x40001000\n"
               "#define LOOP_NET (0x7f000000U) /* 127/8 */\n#define CRC_SEED 0x0a0b0c0d\n"
               "#define KEY_ADDR 0x7f000001 + k\n#define BIG_ADDR 0x7f0000001\n");
  EXPECT_EQ(learned_places(learner), "LINKLOCAL_ADDR@f.h:1 LOOP_NET@f.h:3 ");
}
}  // namespace

namespace {
// Hostile texts: a chain of macros written backwards and nesting far deeper
// than code goes are read in one pass each; the chain is learned whole.
TEST(AddrsiftVocabulary, LongChainsAndDeepNestingAreReadWhole) {
  // Only CHAIN_1, the last macro written, names chain_base; CHAIN_20000 comes first and names
  // CHAIN_19999. Each macro thus stands before the one it depends on, and a learner that settled
  // one link per pass over the list would need 20000 passes.
  constexpr int chain = 20000;
  std::string text = "struct in_addr chain_base;\n";
  for (int i = chain; i >= 1; --i)
    text +=
        "#define CHAIN_" + std::to_string(i) + " " + (i == 1 ? "chain_base" : "CHAIN_" + std::to_string(i - 1)) + "\n";
  // None of these conditionals, braces and parentheses is ever closed, so deep_addr is declared
  // 50000 levels down. A reader that recursed once per level could run out of stack.
  for (int i = 0; i < 50000; ++i) text += "#if X\n{ (\n";
  text += "struct in_addr deep_addr;\n";
  vocabulary_learner learner;
  learner.read("f.c", text);
  const std::vector<learned_name> learned = learner.learned();
  size_t chained = 0;
  // Adds 1 for each name with the prefix, since a true bool converts to 1. chain_base is in lower
  // case and is not counted, so the total must equal the number of macros exactly.
  for (const learned_name& n : learned) chained += n.name.starts_with("CHAIN_");
  EXPECT_EQ(chained, static_cast<size_t>(chain));
  // Shows that reading went on to the very last line, past all the open nesting.
  EXPECT_TRUE(std::any_of(learned.begin(), learned.end(), [](const learned_name& n) { return n.name == "deep_addr"; }));
}
}  // namespace
