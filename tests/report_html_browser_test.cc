// The HTML porting map in a real browser: headless Chromium builds the page,
// and its DOM shows the base's counts, opens the file section a link names
// and shows hostile paths and lines as text. The page and a screenshot of it
// stay in the build tree (tests/artefacts).
#include <gtest/gtest.h>

#include "html_text.h"
#include "json_text.h"
#include "report_tree.h"

namespace fs = std::filesystem;

namespace {
// Builds reports from small scanned trees and checks the HTML as a reader would meet it. The
// browser test scans a tree with hostile names, copies the page to the artefact directory, lets
// Chromium dump its DOM and passes that to a Python checker with counts worked out separately from
// the base and the JSON report. The other tests need no browser: one checks the escaping helpers,
// the other reads the page's text for an unfinished scan.
const std::string chromium = "/usr/bin/chromium";
const fs::path artefacts = REPORT_ARTEFACT_DIR;

// Runs Chromium under timeout, which ends it after 180 seconds and kills it 10 seconds later if it
// is still there, so a hung browser cannot stall the tests. The profile lives in the test's own
// tree, apart from any user's. The switches in what must come before the URL, which goes last.
program_result browse(const report_tree& t, const std::string& url, const std::vector<std::string>& what) {
  std::vector<std::string> args = {"-k",
                                   "10",
                                   "180",
                                   chromium,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--user-data-dir=" + (t.dir / "profile").string(),
                                   "--virtual-time-budget=5000"};
  args.insert(args.end(), what.begin(), what.end());
  args.push_back(url);
  return run_program("/usr/bin/timeout", args);
}

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Valid UTF-8 and tabs stay as they are, a stray byte such as \xe9 is read as Latin-1, and the
// control byte \x01 becomes its visible symbol U+2401. An id instead percent-encodes the raw byte,
// giving %E9.
TEST(ReportHtmlText, EveryByteShowsAsText) {
  EXPECT_EQ(html_text("<script>a='&'\"</script>"), "&lt;script&gt;a=&#39;&amp;&#39;&quot;&lt;/script&gt;");
  EXPECT_EQ(html_text("caf\xe9 \xc3\xa9\t\x01"), "caf\xc3\xa9 \xc3\xa9\t\xe2\x90\x81");
  EXPECT_EQ(html_id("src/net.c:12"), "src/net.c:12");
  EXPECT_EQ(html_id("a b/<x>&\"%#\xe9.c"), "a%20b/%3Cx%3E%26%22%25%23%E9.c");
}

TEST(ReportHtmlBrowser, CountsSectionsAndHostileTextInChromium) {
  if (!fs::exists(chromium)) GTEST_SKIP() << "no " << chromium << " (scripts/deps.sh installs Debian's chromium)";
  report_tree t;
  for (const std::string& name : hostile_names) t.add("<b>&amp;/" + name, "int s = socket(AF_INET, 1, 0);\n");
  std::string lines = "/* net */\nchar *a = \"<script>alert(1)</script>\"; int f = AF_INET;\n";
  for (int i = 0; i < 20; ++i) lines += "int filler" + std::to_string(i) + ";\n";
  lines += "char *b = \"&amp; ' \\\" \xff\xfe\"; struct sockaddr_in sin;\n";
  t.add("lines.c", lines);
  const fs::path base = t.scan("base");
  const fs::path page = t.report(base, "html", "page.html");
  fs::create_directories(artefacts);
  fs::copy_file(page, artefacts / "report.html", fs::copy_options::overwrite_existing);

  // What the base holds, counted from its own files and the JSON lines.
  const std::string json = run_program(ADDRSIFT_REPORT_BIN, {"--format", "json", base.string()}).out;
  // The results file holds two such star lines for a scanned file, hence the halving. The newline
  // in the pattern keeps a longer run of stars from matching more than once.
  const size_t scanned = occurrences(read_file(base / "results/ipv6.primary.results"), std::string(28, '*') + "\n") / 2;
  const std::string url = "file://" + uri_path((artefacts / "report.html").string());
  const std::string target = html_id("lines.c");

  program_result dom = browse(t, url + "#" + target + ":23", {"--dump-dom"});
  ASSERT_EQ(dom.status, 0) << dom.err;
  write_file(t.dir / "dom.html", dom.out);
  std::vector<std::string> check = {
      HTML_DOM_CHECK,
      (t.dir / "dom.html").string(),
      "--count=primary=" + std::to_string(occurrences(json, "\"level\":\"primary\"")),
      "--count=secondary=" + std::to_string(occurrences(json, "\"level\":\"secondary\"")),
      "--count=files-with-hits=" + std::to_string(hostile_names.size() + 1),
      "--count=files-scanned=" + std::to_string(scanned),
      "--count=skipped=0",
      "--count=scan=complete",
      "--open=" + target,
      "--scripts=1",
      "--path=lines.c",
      "--path=<b>&amp;/<script>alert(1)<!--&amp;.c",
      "--path=<b>&amp;/quote\"d 'single'.c",
      "--path=<b>&amp;/latin\xc3\xa9.c",
  };
  program_result checked = run_program("/usr/bin/python3", check);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  // The hostile line is text in its cell, never an element.
  EXPECT_NE(dom.out.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);

  const fs::path shot = artefacts / "report.png";
  // Removes the picture of an earlier run, which would otherwise satisfy the check below even if
  // Chromium wrote nothing.
  fs::remove(shot);
  program_result screenshot = browse(t, url, {"--window-size=1280,1600", "--screenshot=" + shot.string()});
  EXPECT_EQ(screenshot.status, 0) << screenshot.err;
  EXPECT_TRUE(fs::exists(shot) && fs::file_size(shot) > 10000) << shot;
}

TEST(ReportHtml, AnUnfinishedScanAndAGoneFileAreSaid) {
  report_tree t;
  t.add("a/one.c", "int f = AF_INET;\n");
  const fs::path two = t.add("b/two.c", "struct sockaddr_in s;\n");
  const fs::path base = t.scan("base");
  const std::string list = read_file(base / "results/ipv6.all_files");
  // Keeps only the first name of the list, with its newline, so the scan looks as if it stopped
  // after 1 of 2 files.
  write_file(base / "results/ipv6.last", list.substr(0, list.find('\n') + 1));
  // Deleted after the scan: the page has to say the file is gone and still show its hit, whose
  // text was kept in the base.
  fs::remove(two);
  const std::string page = read_file(t.report(base, "html", "page.html"));
  EXPECT_NE(page.find("data-count=\"scan\">incomplete: 1 of 2 files<"), std::string::npos) << page;
  EXPECT_NE(page.find("The file cannot be read now"), std::string::npos);
  EXPECT_NE(page.find("struct sockaddr_in s;"), std::string::npos);
}
}  // namespace
