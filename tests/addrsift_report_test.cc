// addrsift-report on results bases made by real scans of small trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
const std::string report_bin = ADDRSIFT_REPORT_BIN;
const fs::path sarif_schema = SARIF_SCHEMA;
const fs::path validator = VALIDATE_SARIF;

/// The shared tree, scanned answering yes, and reported on.
struct scanned_tree : addrsift_tree {
  // This hides the base class's scan and gives it two yeses. They answer the two overwrite
  // questions when a test scans again with -D; a first scan asks nothing and leaves them unread.
  // ASSERT_EQ returns from this function alone, so the calling test goes on after a failed scan.
  void scan(std::vector<std::string> args = {}) {
    program_result r = addrsift_tree::scan(args, "y\ny\n");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The base goes last, after the options, so callers pass options alone. The argument list is
  // taken by value because it is extended here.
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
  // The file must go after the scan and before the report. The hit is then on record while its
  // source can no longer be read.
  fs::remove(gone);
  program_result r = t.report({});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  // Whole lines are compared, so a missing or extra blank anywhere in a reported line fails the
  // test.
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has(net.string() + ":2: primary: [AF_INET] int s = socket(AF_INET, 1, 0); /* IPv4 */")) << r.out;
  EXPECT_TRUE(has(net.string() + ":3: primary: [gethostbyname] struct hostent* h = gethostbyname(n);")) << r.out;
  EXPECT_TRUE(has(net.string() + ":2: secondary: [socket] int s = socket(AF_INET, 1, 0); /* IPv4 */")) << r.out;
  // The file is gone: the text the scan matched stands in for its line.
  EXPECT_TRUE(has(gone.string() + ":2: primary: [AF_INET] int f = AF_INET ;")) << r.out;
  EXPECT_TRUE(has("  [gethostbyname] use getaddrinfo(): returns IPv4 addresses only and is not thread-safe.")) << r.out;
  EXPECT_TRUE(has("Summary: 3 primary and 1 secondary hits in 2 files; 0 files skipped.")) << r.out;
  EXPECT_TRUE(has("Hits per top-level directory:")) << r.out;
  // Both levels are added up here: two primary hits and one secondary in lib/net.c make 3. The dot
  // stands for files that lie directly in the tree, here gone.c with its one hit.
  EXPECT_TRUE(has("        3  lib")) << r.out;
  EXPECT_TRUE(has("        1  .")) << r.out;
}

TEST(AddrsiftReport, FailOnGatesABuild) {
  scanned_tree t;
  t.add("only_secondary.c", "int f(void) { return getsockopt(0, 0, 0, 0, 0); }\n");
  t.scan();
  // The tree has a secondary hit and no primary one, so "any" is the one setting here that turns
  // the hit into status 1.
  const struct {
    const char* fail_on;
    int status;
  } cases[] = {{"never", 0}, {"primary", 0}, {"any", 1}};
  for (const auto& c : cases) EXPECT_EQ(t.report({"--fail-on", c.fail_on}).status, c.status) << c.fail_on;
  t.add("primary.c", "int v = AF_INET;\n");
  // With -D the scan asks no resume question, so the two yeses go to the overwrite questions and a
  // new file list takes in primary.c. Without it the first yes would resume the finished scan and
  // the new file would be missed.
  t.scan({"-D"});
  EXPECT_EQ(t.report({"--fail-on", "primary"}).status, 1);
  // There are primary hits by now, so status 2 rather than 1 shows that a bad option value is told
  // apart from a gate that found something.
  EXPECT_EQ(t.report({"--fail-on", "sometimes"}).status, 2);
  EXPECT_EQ(t.report({"--format", "xml"}).status, 2);
}

// Status 2 keeps an unusable base distinct from status 1, which means that hits were found. The
// message must name the piece, and nothing may reach standard output, where a caller could take it
// for a report.
TEST(AddrsiftReport, ABaseMissingPiecesIsAClearError) {
  scanned_tree t;
  t.add("a.c", "int v = AF_INET;\n");
  t.scan();
  for (const std::string piece : {"config/primary_strings", "results/ipv6.secondary.results", "results/ipv6.skipped",
                                  "results/ipv6.primary.results"}) {
    // The piece is moved rather than deleted, and moved back at the end of the round, so each
    // round lacks exactly one piece and the message can be checked against it.
    fs::rename(t.base / piece, t.dir / "aside");
    program_result r = t.report({});
    EXPECT_EQ(r.status, 2) << piece;
    EXPECT_TRUE(r.err.starts_with("addrsift-report: ")) << r.err;
    EXPECT_NE(r.err.find(piece), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << piece;
    fs::rename(t.dir / "aside", t.base / piece);
  }
  // A base that does not exist at all gives the same status as one that lacks a piece.
  EXPECT_EQ(run_program(report_bin, {(t.dir / "nothing").string()}).status, 2);
}

TEST(AddrsiftReport, ADamagedBaseIsNeverReadAsAWholeScan) {
  scanned_tree t;
  // The three files put content on both levels and in the skip list: a.c has a primary and a
  // secondary hit, b.c a second primary one, and c.o is skipped. Emptying or cutting a file that
  // was empty already would test nothing.
  t.add("a.c", "int s = socket(AF_INET, 1, 0);\n");
  t.add("b.c", "int v = AF_INET;\n");
  t.add("c.o", "object");
  t.scan();
  // The results are copied once while they are whole. Without options fs::copy takes the files
  // directly inside the directory, which is where the state files lie.
  const fs::path pristine = t.dir / "pristine";
  fs::copy(t.base / "results", pristine);
  // This is the target for the link to a regular file. Its contents are harmless to read, so a
  // refusal in that case is about the link itself.
  write_file(t.dir / "copy", "a copy\n");
  const struct {
    const char* name;
    // Most kinds of damage remove the file first, because mkfifo, symlink and mknod fail on a name
    // that exists. Making a device takes a privilege that ordinary users lack, hence the false
    // result. The cut keeps two thirds, rounded down: 100 bytes become 66.
    std::function<bool(const fs::path&)> damage;  // false when this machine cannot
  } damages[] = {
      {"a fifo", [](const fs::path& p) { return fs::remove(p) && mkfifo(p.c_str(), 0644) == 0; }},
      {"a link to /dev/zero", [](const fs::path& p) { return fs::remove(p) && symlink("/dev/zero", p.c_str()) == 0; }},
      {"a link to a regular file",
       [&](const fs::path& p) { return fs::remove(p) && symlink((t.dir / "copy").c_str(), p.c_str()) == 0; }},
      {"a device", [](const fs::path& p) { return fs::remove(p) && mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0; }},
      {"a directory", [](const fs::path& p) { return fs::remove(p) && fs::create_directory(p); }},
      {"empty", [](const fs::path& p) { return truncate(p.c_str(), 0) == 0; }},
      {"cut", [](const fs::path& p) { return truncate(p.c_str(), static_cast<off_t>(fs::file_size(p) * 2 / 3)) == 0; }},
  };
  // The mark that each format must carry when it writes anything about a base that is not whole,
  // keyed by the name given to --format.
  const std::map<std::string, std::string> says_incomplete = {{"text", "The scan is incomplete"},
                                                              {"json", "{\"incomplete\":"},
                                                              {"sarif", "\"executionSuccessful\":false"},
                                                              {"html", ">incomplete"}};
  for (const std::string& file : state_files) {
    for (const auto& d : damages) {
      const std::string what = file + " " + d.name;
      // The directory is rebuilt for each case, since the last damage may have left a fifo, a link
      // or a directory under the file's name. Removing the tree deletes links themselves and does
      // not touch their targets.
      fs::remove_all(t.base / "results");
      fs::copy(pristine, t.base / "results");
      if (!d.damage(t.base / "results" / file)) {
        std::cout << "note: " << what << " cannot be made here and is left out\n";
        continue;
      }
      for (const std::string format : {"text", "json", "sarif", "html"}) {
        // A base that hangs or floods the report fails the test instead of stopping it.
        program_result r = run_program("/usr/bin/timeout",
                                       {"-s", "KILL", "60", report_bin, "--format", format, "--fail-on", "any",
                                        t.base.string()},
                                       "", t.dir.path());
        // An empty or shorter skip list is one of a tree with fewer files
        // to skip: the base reads as whole.
        if (file == "ipv6.skipped" && (std::string(d.name) == "cut" || std::string(d.name) == "empty")) {
          // The base reads as whole, so --fail-on any gives its usual answer: status 1 for the
          // hits in a.c and b.c.
          EXPECT_EQ(r.status, 1) << what << " " << format << "\n" << r.err;
          continue;
        }
        // 137 is 128 plus 9, the number of SIGKILL, which timeout sends after 60 seconds. The
        // checks must hold for each format, as each could write part of a page before the damage
        // is met.
        EXPECT_EQ(r.status, 2) << what << " " << format << ": 137 is a report that did not end\n" << r.err;
        EXPECT_NE(r.err.find(file), std::string::npos) << what << " " << format << "\n" << r.err;
        // What is written says the scan is not whole.
        if (!r.out.empty()) {
          EXPECT_NE(r.out.find(says_incomplete.at(format)), std::string::npos) << what << " " << format;
        }
      }
    }
  }
}

TEST(AddrsiftReport, UserPatternsGetIdsFromTheirText) {
  scanned_tree t;
  t.add("a.c", "int h = gethostbyname2(n, AF_INET6);\nint g = my_v4_only(x);\n");
  // After C++ has read the escapes, the first pattern holds a real tab inside the brackets and one
  // backslash before the parenthesis.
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
  // The first name has a blank and two letters that take two bytes each in UTF-8. The next has the
  // single byte E9, which is not valid UTF-8. Percent-encoding works byte by byte, so é becomes
  // %C3%A9 in one path and %E9 in the other.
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
  // The validator prints one line for each result, with fields parted by tabs: rule, level, path
  // and line number, and the fingerprint after the last tab. A primary hit has the level warning
  // and a secondary one note.
  const std::string results = checked.out;
  EXPECT_NE(results.find("AF_INET\twarning\ta%20b/%C3%A9%20%C3%BC.c\t1\t"), std::string::npos) << results;
  EXPECT_NE(results.find("sockaddr_in\twarning\tlatin%E9.c\t1\t"), std::string::npos) << results;
  EXPECT_NE(results.find("socket\tnote\tplain.c\t3\t"), std::string::npos) << results;

  // JSON lines are valid JSON whatever the bytes.
  program_result json = t.report({"--format", "json"});
  write_file(t.dir / "out.json", json.out);
  // Python stops with an error both on bytes that are not UTF-8 and on a line that is not JSON, so
  // status 0 covers the two together.
  EXPECT_EQ(run_program("/usr/bin/python3",
                        {"-c", "import json,sys\nfor l in open(sys.argv[1],encoding='utf-8'): json.loads(l)",
                         (t.dir / "out.json").string()})
                .status,
            0);

  // Lines added above a hit move it, but not its fingerprint.
  auto fingerprint_of = [&](const std::string& rule_and_file) {
    // The lambda holds checked by reference, so the same call reads the first validation now and
    // the second one after checked is assigned again below.
    for (const std::string& line : lines_of(checked.out))
      if (line.starts_with(rule_and_file)) return line.substr(line.rfind('\t') + 1);
    // No match gives an empty string. That the result is present is checked apart from this, by
    // looking for its line number in the validator's output.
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

/// The section of the HTML page that shows one file.
std::string html_section(const std::string& page, const std::string& relative) {
  // The quote that closes the id belongs to the search text, so a path that merely begins with the
  // one asked for does not match.
  const size_t at = page.find("<details class=\"file\" id=\"" + relative + "\">");
  if (at == std::string::npos) return "";
  // The section ends before the first closing tag after its start. A details element nested inside
  // a section would cut it short here.
  return page.substr(at, page.find("</details>", at) - at);
}

TEST(AddrsiftReport, ASourceIsReadOnlyAsARegularFileElseTheScansTextIsShownAndSaid) {
  const std::string text = "int a;\nint s = socket(AF_INET, 1, 0); /* as it stands */\n";
  const std::string as_it_stands = "int s = socket(AF_INET, 1, 0); /* as it stands */";
  scanned_tree t;
  // This file lies beside the searched tree, not in it, so it is not scanned itself and serves as
  // the target of a link.
  const fs::path outside = t.dir / "outside.c";
  write_file(outside, text);
  // Root reads a locked file all the same: as root, the report runs without
  // that power (and the locked case is left out where it cannot be dropped).
  std::vector<std::string> as_user;
  bool can_lock = true;
  if (geteuid() == 0) {
    // A program that root starts regains just those capabilities that are in the bounding set.
    // Taking these two out makes file permissions count for the report.
    as_user = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
    // A trial run with /bin/true tells whether setpriv works on this machine. If it does not, the
    // prefix is emptied, so the other cases still run with plain root power.
    can_lock = run_program(as_user[0], {as_user[1], "--", "/bin/true"}).status == 0;
    if (!can_lock) as_user.clear();
  }

  auto replace_by = [](const std::function<bool(const fs::path&)>& make) {
    // The inner lambda keeps its own copy of make. The parameter is a reference to a temporary
    // that is gone when the returned function runs.
    return [make](const fs::path& p) { return fs::remove(p) && make(p); };
  };
  // A sparse file of 1 TiB: the report must read a bounded part of it.
  auto sparse = [](const fs::path& p) {
    // With an error code the call does not throw when the file system refuses such a size. It
    // returns false instead, and the case is left out.
    std::error_code ec;
    // Growing a file keeps what it holds and fills the rest with zero bytes. In long.c the two
    // lines therefore stay at the start, while sparse.c is emptied first and has no line break
    // anywhere.
    fs::resize_file(p, std::uintmax_t{1} << 40, ec);
    return !ec;
  };
  const struct {
    const char* name;
    std::function<bool(const fs::path&)> change;  // after the scan; false when this machine cannot
    std::string why;                              // empty: the line is read as it stands
  } cases[] = {
      {"plain.c", [](const fs::path&) { return true; }, ""},
      {"fifo.c", replace_by([](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }),
       "a fifo, not a regular file"},
      {"device.c", replace_by([](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0; }),
       "a character device, not a regular file"},
      {"zero_link.c", replace_by([](const fs::path& p) { return symlink("/dev/zero", p.c_str()) == 0; }),
       "a symbolic link, which is not followed"},
      {"file_link.c", replace_by([&](const fs::path& p) { return symlink(outside.c_str(), p.c_str()) == 0; }),
       "a symbolic link, which is not followed"},
      {"directory.c", replace_by([](const fs::path& p) { return fs::create_directory(p); }),
       "a directory, not a regular file"},
      {"locked.c", [&](const fs::path& p) { return can_lock && chmod(p.c_str(), 0) == 0; }, "Permission denied"},
      {"gone.c", [](const fs::path& p) { return fs::remove(p); }, "No such file or directory"},
      {"replaced.c",
       [&](const fs::path& p) {
         write_file(t.dir / "new.c", "int a;\n");
         fs::rename(t.dir / "new.c", p);
         return true;
       },
       "it has no line 2"},
      {"sparse.c",
       [&](const fs::path& p) {
         write_file(p, "");  // no line at all within the part read
         return sparse(p);
       },
       "line 2 lies past the first 64 MiB, the most that is read"},
      // The same, but its lines lie within the part read.
      {"long.c", sparse, ""},
  };
  // All files are ordinary ones with the same text when the scan runs. The changes come
  // afterwards, so each file has hits on record whatever it turns into.
  for (const auto& c : cases) t.add(c.name, text);
  t.scan();
  std::map<std::string, std::string> preprocessed;  // line 2 of each file, as the scan saw it
  for (results_format::level which : {results_format::level::primary, results_format::level::secondary}) {
    // The first state file holds the primary results and the second the secondary ones. The e in
    // the mode closes the file in programs started from here.
    FILE* in = fopen(t.result(state_files[which == results_format::level::primary ? 0 : 1]).c_str(), "re");
    ASSERT_TRUE(in);
    results_format::reader reader(in, which);
    while (reader.next())
      if (reader.kind() == results_format::reader::item::result) preprocessed[reader.path()] = reader.text();
    fclose(in);
  }
  // This runs parallel to cases: made[i] says whether cases[i] could be set up. Each case must add
  // one entry, also when it fails, or the later checks would look at the wrong file.
  std::vector<bool> made;
  for (const auto& c : cases) {
    made.push_back(c.change(t.src / c.name));
    if (!made.back()) std::cout << "note: the " << c.name << " case cannot be made here and is left out\n";
  }

  std::map<std::string, program_result> out;
  for (const std::string format : {"text", "json", "sarif", "html"}) {
    // A source that hangs or floods the report fails the test instead of stopping it.
    std::vector<std::string> args = {"-s", "KILL", "60"};
    // The prefix goes between timeout and the report, so the time limit covers both. For an
    // ordinary user it is empty and adds nothing.
    args.insert(args.end(), as_user.begin(), as_user.end());
    args.insert(args.end(), {report_bin, "--format", format, t.base.string()});
    out[format] = run_program("/usr/bin/timeout", args, "", t.dir.path());
    // Sources that cannot be read do not make the report fail, so status 0 is expected although
    // most of the files have been replaced.
    ASSERT_EQ(out[format].status, 0) << format << ": the report ended with status " << out[format].status
                                     << " (137: it did not end in a minute)\n"
                                     << out[format].err;
  }
  write_file(t.dir / "out.sarif", out["sarif"].out);
  program_result checked =
      run_program("/usr/bin/python3", {validator.string(), sarif_schema.string(), (t.dir / "out.sarif").string()});
  EXPECT_EQ(checked.status, 0) << checked.err;

  const std::vector<std::string> text_lines = lines_of(out["text"].out), json_lines = lines_of(out["json"].out);
  auto has = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (!made[i]) continue;
    const auto& c = cases[i];
    const std::string path = (t.src / c.name).string();
    const std::string& seen = preprocessed[path];
    // If the two texts were equal, the checks below would pass whichever of them was shown.
    ASSERT_NE(seen, as_it_stands) << "the fixture must tell the scan's text from the line";
    const std::string shown = c.why.empty() ? as_it_stands : seen;
    EXPECT_TRUE(has(text_lines, path + ":2: primary: [AF_INET] " + shown)) << c.name << "\n" << out["text"].out;
    // Comparing two truth values checks both directions: the reason must be there for a file that
    // was not read and must be absent for one that was. The checks on the SARIF note and the HTML
    // class work the same way.
    EXPECT_EQ(has(text_lines, "  " + path + ": " + c.why), !c.why.empty()) << c.name << "\n" << out["text"].out;
    for (const std::string& line : json_lines) {
      // The closing quote keeps other paths out. Each file has a line for its primary and one for
      // its secondary hit, and both go through these checks.
      if (!line.starts_with("{\"path\":\"" + path + "\"")) continue;
      EXPECT_NE(line.find("\"text\":\"" + shown + "\""), std::string::npos) << line;
      if (c.why.empty()) {
        EXPECT_EQ(line.find("source_unread"), std::string::npos) << line;
      } else {
        // The reason must be the last member of the object, since the expected text includes the
        // closing brace.
        EXPECT_TRUE(line.ends_with(",\"source_unread\":\"" + c.why + "\"}")) << line;
      }
    }
    const std::string note = "The lines of " + std::string(c.name) + " are shown as the scan saw them: " + c.why;
    EXPECT_EQ(out["sarif"].out.find(note) != std::string::npos, !c.why.empty()) << c.name;
    const std::string section = html_section(out["html"].out, c.name);
    EXPECT_NE(section, "") << c.name;
    EXPECT_EQ(section.find("class=\"gone\"") != std::string::npos, !c.why.empty()) << c.name;
    if (!c.why.empty()) {
      EXPECT_NE(section.find("(" + c.why + ")"), std::string::npos) << section;
    }
  }
}
}  // namespace
