// addrsift -S: the recommended configuration, its quiet rules in both
// engines, and a base that keeps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
// Scans small source trees with -S and checks which lines become primary or secondary hits, which
// files are skipped and which project names are learned. add_fixture fills a tree, a scan leaves
// its state under the tree's base, and primary_hits reduces the primary results to one short
// string. The tests then read that base again, through the report program, through a resume or
// through a restart with other patterns. The expected strings quote line numbers of the fixture
// files, so a line added to a fixture text shifts them.
const char* const dead_and_live =
    "#include <netinet/in.h>\n"
    "int f(void) {\n"
    "#if 0\n"
    "  struct sockaddr_in dead;\n"
    "#else\n"
    "  struct sockaddr_in live;\n"
    "#endif\n"
    "#if 1\n"
    "  int s = socket(AF_INET, 1, 0);\n"
    "#else\n"
    "  int t = socket(AF_INET, 1, 0);\n"
    "#endif\n"
    "  printf(\"gethostbyname failed: %d AF_INET\\n\", 1);\n"
    "  const char* lo = \"127.0.0.1\";\n"
    "  printf(\"%u.%u.%u.%u\\n\", 1, 2, 3, 4);\n"
    "  return 0;\n"
    "}\n";

/// "file:line" of each primary hit, in name order.
std::string primary_hits(const addrsift_tree& tree) {
  // The pair holds the line as a number, so a.c:9 sorts before a.c:14, and the set merges several
  // hits on one line. Only the file name is kept, so fixture files need distinct names whatever
  // their directory.
  std::set<std::pair<std::string, long>> sorted;
  for (const auto& [path, number] : hits_in(tree.result("ipv6.primary.results"), results_format::level::primary))
    sorted.emplace(fs::path(path).filename().string(), number);
  std::string hits;
  for (const auto& [name, number] : sorted) hits += name + ":" + std::to_string(number) + " ";
  return hits;
}

void add_fixture(addrsift_tree& tree) {
  tree.add("a.c", dead_and_live);
  tree.add("b.h", "#define LOOPBACK \"gethostbyname\"\nstruct in_addr a;\n");
  // The project's own IPv4 vocabulary: learned from its IPv6 twins.
  tree.add("c.c",
           "struct net_addr { union { unsigned v4; unsigned char v6[16]; } u; int af; };\n"
           "int is_v4(struct net_addr *na) { return na->af == NA_INET4; }\n"
           "unsigned low(struct net_addr *na) { return na->u.v4 & 0xff; }\n"
           "void clear(struct net_addr *na) { na->u.v6[0] = 0; na->af = NA_INET6; }\n");
  // A function's own IPv4 variable: its uses are lines to review.
  tree.add("d.c",
           "int open_v4(int fd) {\n"
           "  struct sockaddr_in peer;\n"
           "  memset(&peer, 0, sizeof peer);\n"
           "  return bind(fd, (struct sockaddr *)&peer, sizeof peer);\n"
           "}\n"
           "int other(int peer) { return peer; }\n");
  // A number checked against 255 is an octet only in a file tied to IPv4 otherwise.
  tree.add("e.c", "int byte_ok(int val) {\n  return val > 255;\n}\n");
  tree.add("f.c", "int octet_ok(int val) {\n  int s = socket(AF_INET, 1, 0);\n  return val > 255 && s;\n}\n");
  // A hostent's addresses are IPv4's only in a file that handles no IPv6 address.
  tree.add("g.c",
           "void both(struct hostent *h, int af) {\n  if (af == AF_INET6) six();\n  copy(h->h_addr_list[0]);\n}\n");
  tree.add("h.c", "void one(struct hostent *h) {\n  copy(h->h_addr_list[0]);\n}\n");
  // A comment that reads like a directive word keeps its line's hit.
  tree.add("i.h", "#ifdef IP_TOS /* don't build if not */\n#endif /* end if */\n#if HAVE_INET_ATON // else\n#endif\n");
  tree.add("Makefile", "all:\n\tcc -DAF_INET x.c\n");
  tree.add("configure.ac", "AC_CHECK_FUNCS([gethostbyname inet_aton])\n");
  tree.add("NEWS.txt", "1.3.1.1: AF_INET sockets\n");
  // Every extension but C's and C++'s is left out, not only those listed.
  tree.add("zebra.yang", "grouping ip4-route { type inet:ipv4-prefix; }\n");
  tree.add("fix.cocci", "- e.s_addr == 0\n+ e.s_addr == INADDR_ANY\n");
  tree.add("j.hpp", "int j = AF_INET;\n");
}

TEST(AddrsiftRecommended, DeadCodeMessagesAndOtherFilesAreLeftOutAlikeInBothEngines) {
  std::string runs[2];
  for (int i = 0; i < 2; ++i) {
    scoped_env engine("ADDRSIFT_ENGINE", i == 0 ? "builtin" : "commands");
    addrsift_tree tree;
    add_fixture(tree);
    const program_result r = tree.scan({"-S"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string primary = tree.results();
    EXPECT_EQ(primary_hits(tree), "a.c:6 a.c:9 a.c:14 a.c:15 b.h:2 c.c:1 c.c:2 c.c:3 d.c:2 f.c:2 f.c:3 h.c:2 i.h:1 i.h:3 j.hpp:1 ")
        << primary;
    EXPECT_EQ(read_file(tree.base / "config" / "learned_names"),
              "NA_INET4\tNA_INET6\tc.c:2\na\tdeclared as struct in_addr\tb.h:2\nlive\tdeclared as struct "
              "sockaddr_in\ta.c:6\nv4\tv6\tc.c:1\n");
    const std::string skipped = tree.results("ipv6.skipped");
    for (const char* name : {"Makefile", "configure.ac", "NEWS.txt", "zebra.yang", "fix.cocci"})
      EXPECT_NE(skipped.find((tree.src / name).string()), std::string::npos) << name << "\n" << skipped;
    EXPECT_EQ(skipped.find("a.c"), std::string::npos);
    EXPECT_EQ(read_file(tree.base / "config" / "learned_locals"), "peer\tdeclared as struct sockaddr_in\t2\t5\td.c\n");
    const std::string secondary = tree.results("ipv6.secondary.results");
    EXPECT_NE(secondary.find("3:  memset(&peer, 0, sizeof peer);\n4:  return bind("), std::string::npos) << secondary;
    EXPECT_EQ(secondary.find("6:int other"), std::string::npos) << secondary;
    EXPECT_NE(secondary.find("g.c\n****************************\n1:void both(struct hostent *h, int af) {\n3:  "
                             "copy(h->h_addr_list[0]);\n"),
              std::string::npos)
        << secondary;
    EXPECT_TRUE(fs::exists(tree.base / "config" / "recommended"));
    EXPECT_TRUE(fs::exists(tree.base / "config" / "definitions_as_text"));
    // The same bytes, but for where each run's scratch tree lies.
    std::string all = primary + tree.results("ipv6.secondary.results") + skipped + r.err;
    for (size_t at; (at = all.find(tree.dir.path().string())) != std::string::npos;)
      all.replace(at, tree.dir.path().string().size(), "DIR");
    runs[i] = all;
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST(AddrsiftRecommended, TheReportNamesEachLearnedNameAndWhereItWasLearned) {
  addrsift_tree tree;
  add_fixture(tree);
  ASSERT_EQ(tree.scan({"-S"}).status, 0);
  const program_result text = run_program(ADDRSIFT_REPORT_BIN, {tree.base.string()}, "", tree.dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find((tree.src / "c.c").string() + ":2: primary: [learned/NA_INET4]"), std::string::npos)
      << text.out;
  // There are two kinds of reason: NA_INET4 is explained by its IPv6 twin, while live, checked
  // below, is explained by its declared type.
  EXPECT_NE(
      text.out.find("the project's IPv4 name NA_INET4, first written at c.c:2, learned from its IPv6 twin NA_INET6"),
      std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("[learned/v4]"), std::string::npos) << text.out;
  EXPECT_NE(
      text.out.find("the project's IPv4 name live, first written at a.c:6, learned: declared as struct sockaddr_in"),
      std::string::npos)
      << text.out;
  // A local name has its own rule prefix and gives a secondary hit. It is also left out of the
  // count of learned names checked next, which is 4: NA_INET4, a, live and v4.
  EXPECT_NE(text.out.find((tree.src / "d.c").string() + ":3: secondary: [local/peer]"), std::string::npos) << text.out;
  // The list itself, in the summary of each format.
  EXPECT_NE(
      text.out.find("Names learned from the project (4):\n  NA_INET4  at c.c:2, learned from its IPv6 twin NA_INET6\n"),
      std::string::npos)
      << text.out;
  const program_result json =
      run_program(ADDRSIFT_REPORT_BIN, {"--format", "json", tree.base.string()}, "", tree.dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("{\"learned_name\":\"live\",\"rule\":\"learned/live\",\"where\":\"a.c:6\","
                          "\"why\":\"learned: declared as struct sockaddr_in\"}\n"),
            std::string::npos)
      << json.out;
  const program_result html =
      run_program(ADDRSIFT_REPORT_BIN, {"--format", "html", tree.base.string()}, "", tree.dir.path());
  ASSERT_EQ(html.status, 0) << html.err;
  EXPECT_NE(html.out.find("<tr><td><a href=\"#rule:learned/NA_INET4\">NA_INET4</a></td><td>c.c:2</td>"),
            std::string::npos)
      << html.out;
}

TEST(AddrsiftRecommended, AResumeWithoutTheOptionKeepsIt) {
  addrsift_tree tree;
  add_fixture(tree);
  ASSERT_EQ(tree.scan({"-S"}).status, 0);
  // The results of the uninterrupted scan, which the resumed one must reproduce exactly.
  const std::string whole = tree.results() + tree.results("ipv6.secondary.results");
  // As a run stopped after the first file leaves it: the resume cuts the rest and scans it again.
  const std::string list = tree.results("ipv6.all_files");
  const std::string first = list.substr(0, list.find('\n'));
  write_file(tree.result("ipv6.last"), first + "\n");
  // The list the scan started with is searched, whatever the tree says now
  // (the first file is done: what it says now is not scanned).
  const std::string learned = read_file(tree.base / "config" / "learned_strings");
  // ADDR_V4 and ADDR_V6 form a pair of twins like those in c.c, so learning afresh during the
  // resume would show up as a changed learned_strings. The copy above must therefore be read
  // before this write.
  write_file(first, read_file(first) + "int ADDR_V4, ADDR_V6;\n");
  const program_result r = tree.scan({"-R"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tree.results() + tree.results("ipv6.secondary.results"), whole);
  EXPECT_EQ(read_file(tree.base / "config" / "learned_strings"), learned);
}

TEST(AddrsiftRecommended, ItChoosesThePatternFilesAndAChangeOffersARestart) {
  addrsift_tree tree;
  add_fixture(tree);
  const fs::path own = tree.add("own_patterns", "AF_INET\n");
  program_result r = tree.scan({"-S", "-p", own.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Option -S chooses the pattern files: -p, -s, -i, -x and -t cannot go with it.  Terminating...\n");
  EXPECT_FALSE(fs::exists(tree.base));

  // A -S base restarted with patterns of the user's own keeps nothing -S learned.
  ASSERT_EQ(tree.scan({"-S"}).status, 0);
  r = tree.scan({"-p", own.string()}, "y\ny\n");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* learned :
       {"learned_strings", "learned_names", "learned_locals", "named_strings", "family_strings", "recommended"})
    EXPECT_FALSE(fs::exists(tree.base / "config" / learned)) << learned;

  ASSERT_EQ(tree.scan().status, 0);
  write_file(tree.result("ipv6.last"), (tree.src / "NEWS.txt").string() + "\n");
  r = tree.scan({"-S", "-R"}, "n\n");
  EXPECT_NE(r.err.find("Configuration files have changed since last run.\n"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tree.base / "config" / "recommended"));
}
}  // namespace
