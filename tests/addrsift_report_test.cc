// addrsift-report on results bases made by real scans of small trees.
#include <gtest/gtest.h>

#include <sstream>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
const std::string report_bin = ADDRSIFT_REPORT_BIN;
const fs::path sarif_schema = SARIF_SCHEMA;
const fs::path validator = VALIDATE_SARIF;

/// The shared tree, scanned answering yes, and reported on.
struct scanned_tree : addrsift_tree {
  void scan(std::vector<std::string> args = {}) {
    program_result r = addrsift_tree::scan(args, "y\ny\n");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  program_result report(std::vector<std::string> args) {
    args.push_back(base.string());
    return run_program(report_bin, args, "", dir.path());
  }
};

TEST(AddrsiftReport, TextNamesFileLineRuleAndTheLineAsItStands) {
  scanned_tree t;
  fs::path net =
      t.add("lib/net.c",
            "/* a server */\nint s = socket(AF_INET, 1, 0); /* IPv4 */\nstruct hostent* h = gethostbyname(n);\n");
  fs::path gone = t.add("gone.c", "#define FAMILY AF_INET\nint f = FAMILY ;\n");
  t.scan();
  fs::remove(gone);
  program_result r = t.report({});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has(net.string() + ":2: primary: [AF_INET] int s = socket(AF_INET, 1, 0); /* IPv4 */")) << r.out;
  EXPECT_TRUE(has(net.string() + ":3: primary: [gethostbyname] struct hostent* h = gethostbyname(n);")) << r.out;
  EXPECT_TRUE(has(net.string() + ":2: secondary: [socket] int s = socket(AF_INET, 1, 0); /* IPv4 */")) << r.out;
  // The file is gone: the text the scan matched stands in for its line.
  EXPECT_TRUE(has(gone.string() + ":2: primary: [AF_INET] int f = AF_INET ;")) << r.out;
  EXPECT_TRUE(has("  [gethostbyname] use getaddrinfo(): returns IPv4 addresses only and is not thread-safe.")) << r.out;
  EXPECT_TRUE(has("Summary: 3 primary and 1 secondary hits in 2 files; 0 files skipped.")) << r.out;
  EXPECT_TRUE(has("Hits per top-level directory:")) << r.out;
  EXPECT_TRUE(has("        3  lib")) << r.out;
  EXPECT_TRUE(has("        1  .")) << r.out;
}

TEST(AddrsiftReport, FailOnGatesABuild) {
  scanned_tree t;
  t.add("only_secondary.c", "int f(void) { return getsockopt(0, 0, 0, 0, 0); }\n");
  t.scan();
  const struct {
    const char* fail_on;
    int status;
  } cases[] = {{"never", 0}, {"primary", 0}, {"any", 1}};
  for (const auto& c : cases) EXPECT_EQ(t.report({"--fail-on", c.fail_on}).status, c.status) << c.fail_on;
  t.add("primary.c", "int v = AF_INET;\n");
  t.scan({"-D"});
  EXPECT_EQ(t.report({"--fail-on", "primary"}).status, 1);
  EXPECT_EQ(t.report({"--fail-on", "sometimes"}).status, 2);
  EXPECT_EQ(t.report({"--format", "xml"}).status, 2);
}

TEST(AddrsiftReport, ABaseMissingPiecesIsAClearError) {
  scanned_tree t;
  t.add("a.c", "int v = AF_INET;\n");
  t.scan();
  for (const std::string piece : {"config/primary_strings", "results/ipv6.secondary.results", "results/ipv6.skipped",
                                  "results/ipv6.primary.results"}) {
    fs::rename(t.base / piece, t.dir / "aside");
    program_result r = t.report({});
    EXPECT_EQ(r.status, 2) << piece;
    EXPECT_TRUE(r.err.starts_with("addrsift-report: ")) << r.err;
    EXPECT_NE(r.err.find(piece), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << piece;
    fs::rename(t.dir / "aside", t.base / piece);
  }
  EXPECT_EQ(run_program(report_bin, {(t.dir / "nothing").string()}).status, 2);
}

TEST(AddrsiftReport, UserPatternsGetIdsFromTheirText) {
  scanned_tree t;
  t.add("a.c", "int h = gethostbyname2(n, AF_INET6);\nint g = my_v4_only(x);\n");
  write_file(t.dir / "mine", "gethostbyname2[ \t]*\\(\nmy_v4_only\ngethostbyname\n");
  t.scan({"-p", (t.dir / "mine").string()});
  program_result r = t.report({"--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"line\":1,\"level\":\"primary\",\"rules\":[\"user/gethostbyname2\",\"gethostbyname\"]"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"line\":2,\"level\":\"primary\",\"rules\":[\"user/my_v4_only\"]"), std::string::npos) << r.out;
}

TEST(AddrsiftReport, SarifValidatesAndEscapesAnyPath) {
  ASSERT_TRUE(fs::exists(sarif_schema)) << "no SARIF schema at " << sarif_schema;
  scanned_tree t;
  t.add("a b/é ü.c", "int v = AF_INET;\n");
  t.add(std::string("latin\xe9.c"), "struct sockaddr_in sin; /* caf\xe9 */\n");
  t.add("plain.c", "\n\nint f(void) { return socket(AF_INET, 1, 0); }\n");
  t.scan();
  program_result sarif = t.report({"--format", "sarif"});
  ASSERT_EQ(sarif.status, 0) << sarif.err;
  write_file(t.dir / "out.sarif", sarif.out);
  program_result checked =
      run_program("/usr/bin/python3", {validator.string(), sarif_schema.string(), (t.dir / "out.sarif").string()});
  ASSERT_EQ(checked.status, 0) << checked.err;
  const std::string results = checked.out;
  EXPECT_NE(results.find("AF_INET\twarning\ta%20b/%C3%A9%20%C3%BC.c\t1\t"), std::string::npos) << results;
  EXPECT_NE(results.find("sockaddr_in\twarning\tlatin%E9.c\t1\t"), std::string::npos) << results;
  EXPECT_NE(results.find("socket\tnote\tplain.c\t3\t"), std::string::npos) << results;

  // JSON lines are valid JSON whatever the bytes.
  program_result json = t.report({"--format", "json"});
  write_file(t.dir / "out.json", json.out);
  EXPECT_EQ(run_program("/usr/bin/python3",
                        {"-c", "import json,sys\nfor l in open(sys.argv[1],encoding='utf-8'): json.loads(l)",
                         (t.dir / "out.json").string()})
                .status,
            0);

  // Lines added above a hit move it, but not its fingerprint.
  auto fingerprint_of = [&](const std::string& rule_and_file) {
    for (const std::string& line : lines_of(checked.out))
      if (line.starts_with(rule_and_file)) return line.substr(line.rfind('\t') + 1);
    return std::string();
  };
  const std::string before = fingerprint_of("socket\tnote\tplain.c");
  t.add("plain.c", "/* new */\n\n\n\nint f(void) { return socket(AF_INET, 1, 0); }\n");
  t.scan({"-D"});
  write_file(t.dir / "out.sarif", t.report({"--format", "sarif"}).out);
  checked =
      run_program("/usr/bin/python3", {validator.string(), sarif_schema.string(), (t.dir / "out.sarif").string()});
  EXPECT_NE(checked.out.find("socket\tnote\tplain.c\t5\t"), std::string::npos) << checked.out;
  EXPECT_EQ(fingerprint_of("socket\tnote\tplain.c"), before);
}
}  // namespace
