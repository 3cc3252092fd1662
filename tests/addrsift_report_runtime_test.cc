// addrsift-report --runtime: the reports of a run laid over a scan. A hit
// whose line a call site names ran; a report no hit stands for is listed.
#include <gtest/gtest.h>

#include "addrsift_test.h"
#include "report_tree.h"

namespace fs = std::filesystem;

namespace {
const std::string report_bin = ADDRSIFT_REPORT_BIN;

/// One report line as abihost -4 --json writes it; a probe's report has no
/// "ipv4" mark.
std::string report_line(const std::string& call, const std::string& sites, long count = 0, bool ipv4 = true) {
  // The line is put together as plain text and nothing is escaped, so call and sites must already
  // be valid inside JSON. A count of 0 leaves the field out, and such a line stands for one call.
  // Empty sites leave out the whole array; several sites, joined with commas by the caller, make
  // up one stack.
  return "{\"pid\":7,\"program\":\"/usr/bin/demo\",\"call\":\"" + call + "\",\"text\":\"" + call +
         "(...): IPv4\"" + (count ? ",\"count\":" + std::to_string(count) : "") + (ipv4 ? ",\"ipv4\":true" : "") +
         (sites.empty() ? "" : ",\"sites\":[" + sites + "]") + "}\n";
}

// Object and offset are fixed, which is why the expected lines with a call site end in "in
// /usr/bin/demo+0x10".
std::string site(const std::string& file, long line, const std::string& function = "f") {
  return "{\"function\":\"" + function + "\",\"file\":\"" + file + "\",\"line\":" + std::to_string(line) +
         ",\"object\":\"/usr/bin/demo\",\"offset\":\"0x10\"}";
}

TEST(AddrsiftReportRuntime, HitsWhoseLinesRanAreMarkedAndTheRestIsListed) {
  report_tree t;
  t.add("src/net.c", "int s = socket(AF_INET, 1, 0);\nint n = inet_addr(h);\nint never = AF_INET;\n");
  t.add("src/util.c", "int u = AF_INET;\n");
  t.add("lib/util.c", "int w = AF_INET;\n");
  const fs::path base = t.scan("base");
  // A build's paths are not the checkout's: the longest common suffix decides.
  write_file(t.dir / "run1.json",
             report_line("socket", site("/build/tree/src/net.c", 1)) +
                 report_line("socket", site("src/net.c", 1) + "," + site("/build/tree/src/net.c", 1, "g"), 2) +
                 report_line("inet_addr", site("/build/tree/src/net.c", 2), 5) +
                 // Two util.c: a bare name names neither, a path names one.
                 report_line("inet_aton", site("util.c", 1)) + report_line("inet_ntoa", site("x/lib/util.c", 1)) +
                 report_line("gethostbyname", site("/usr/lib/x86_64-linux-gnu/libfoo.c", 3)) + "\n");
  // The probes' reports of the run mark nothing and are not listed.
  write_file(t.dir / "run2.json", report_line("socket", site("src/net.c", 1)) + report_line("connect", "") +
                                      report_line("umask", site("src/net.c", 2), 0, false) +
                                      report_line("sigaction", "", 0, false));
  program_result text =
      run_program(report_bin, {"--runtime", (t.dir / "run1.json").string(), "--runtime",
                               (t.dir / "run2.json").string(), base.string()});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string net = (t.src / "src/net.c").string();
  // 1 + 2 (the line twice in one stack is one call of it) + 1 from the second run.
  EXPECT_NE(text.out.find(net + ":1: primary, ran 4 times: "), std::string::npos) << text.out;
  // Only the inet_addr report, with its count of 5, adds to this line. The umask report of the
  // second run names the same line but has no ipv4 mark; if it were counted, the total would be 6.
  EXPECT_NE(text.out.find(net + ":2: primary, ran 5 times: "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(net + ":3: primary: "), std::string::npos) << text.out;
  // "x/lib/util.c" shares "lib/util.c" with this file but only "util.c" with src/util.c, so the
  // call is counted here.
  EXPECT_NE(text.out.find((t.src / "lib/util.c").string() + ":1: primary, ran 1 time: "), std::string::npos);
  // The colon straight after "primary" means there is no ran mark: the bare "util.c" fits both
  // files equally well and counts for neither.
  EXPECT_NE(text.out.find((t.src / "src/util.c").string() + ":1: primary: "), std::string::npos);
  // One line for each way to miss: a name that fits two files, a file outside the tree, and a
  // report without call sites.
  for (const std::string unmatched :
       {"        1  inet_aton(...): IPv4  at f (util.c:1) in /usr/bin/demo+0x10\n",
        "        1  gethostbyname(...): IPv4  at f (/usr/lib/x86_64-linux-gnu/libfoo.c:3) in /usr/bin/demo+0x10\n",
        "        1  connect(...): IPv4  at /usr/bin/demo (no call site: abihost -w gives them)\n"})
    EXPECT_NE(text.out.find(unmatched), std::string::npos) << unmatched << text.out;
  // The number also shows that umask and sigaction, which have no ipv4 mark, are kept out of the
  // list.
  EXPECT_NE(text.out.find("IPv4 calls at run time with no hit (3):\n"), std::string::npos) << text.out;

  const std::vector<std::string> args = {"--runtime", (t.dir / "run1.json").string(), base.string()};
  // The lambda returns a value, so it has to use EXPECT: gtest's ASSERT works only where the
  // function returns void.
  auto with = [&](const std::string& format) {
    std::vector<std::string> all = {"--format", format};
    all.insert(all.end(), args.begin(), args.end());
    program_result r = run_program(report_bin, all);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  const std::string json = with("json");
  EXPECT_NE(json.find("\"line\":3,\"level\":\"primary\",\"rules\":[\"AF_INET\"],"), std::string::npos);
  // JSON gives an explicit 0 for a hit that did not run, where the text format leaves the mark
  // out. The closing brace in the search string ends the number, so 3 cannot match the start of
  // 30.
  EXPECT_NE(json.find("\"ran\":0}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"ran\":3}"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"runtime_no_hit\":{\"call\":\"gethostbyname\","), std::string::npos) << json;

  const std::string sarif = with("sarif");
  write_file(t.dir / "out.sarif", sarif);
  program_result checked =
      run_program("/usr/bin/python3", {VALIDATE_SARIF, SARIF_SCHEMA, (t.dir / "out.sarif").string()});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(sarif.find("\"properties\":{\"ran\":3}"), std::string::npos);
  EXPECT_NE(sarif.find("\"runtime\":{\"ranHits\":"), std::string::npos);

  const std::string page = with("html");
  EXPECT_NE(page.find("<details class=\"file ran\" id=\"src/net.c\">"), std::string::npos);
  // The only hit of this file did not run, so the class has no "ran".
  EXPECT_NE(page.find("<details class=\"file\" id=\"src/util.c\">"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"ran\">ran 3</span>"), std::string::npos);
  EXPECT_NE(page.find("id=\"ran-only\""), std::string::npos);
  EXPECT_NE(page.find("<h2>IPv4 calls at run time with no hit</h2>"), std::string::npos);
}

TEST(AddrsiftReportRuntime, ARuntimeFileThatIsNoReportIsAnError) {
  report_tree t;
  t.add("a.c", "int v = AF_INET;\n");
  const fs::path base = t.scan("base");
  const struct {
    const char* name;
    std::string text;  // none: the file is not there
    std::string says;
  } cases[] = {
      {"missing", "", "cannot read the run-time reports"},
      {"not json", "socket(AF_INET)\n", ":1: not a report of abihost --json"},
      {"not an object", "[1, 2]\n", ":1: not a report of abihost --json"},
      {"no call", "{\"pid\": 1}\n", ":1: not a report of abihost --json"},
      {"a count of none", report_line("socket", "") + "{\"call\":\"x\",\"count\":0}\n",
       ":2: not a report of abihost --json"},
  };
  // In the last case the first line is a good report, so the error has to carry line number 2: one
  // bad line is enough to refuse the whole file.
  for (const auto& c : cases) {
    const fs::path file = t.dir / (std::string(c.name) + ".json");
    if (!c.text.empty()) write_file(file, c.text);
    // The formats must refuse alike, with status 2 and an empty standard output, so no partial
    // report comes out before the error.
    for (const std::string format : {"text", "json", "sarif", "html"}) {
      program_result r = run_program(report_bin, {"--format", format, "--runtime", file.string(), base.string()});
      EXPECT_EQ(r.status, 2) << c.name << " " << format;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
      EXPECT_EQ(r.out, "") << c.name << " " << format;
    }
  }
}
}  // namespace
