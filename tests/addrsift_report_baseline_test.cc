// addrsift-report against an earlier scan of the tree: which hits are new,
// unchanged or fixed, the gate on new ones, and the same hits' fingerprints
// in GitLab's code quality report.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "addrsift_test.h"
#include "report_tree.h"

namespace fs = std::filesystem;

namespace {
// Compares two scans of one project through the report program's --baseline option. Tests write
// files under an old and a new root with two_scans::put, scan both with scan_both, then call
// report, which needs the bases those scans set. states_of and field turn the JSON output into
// short strings to compare, and codequality_issues does the same for the code quality format after
// a schema check. Exit status matters throughout: 0 is a passed gate, 1 a failed one and 2 an
// error.
const std::string report_bin = ADDRSIFT_REPORT_BIN;

/// One tree scanned twice: as it was (checked out at old/proj) and as it is
/// now (at new/proj), so no hit can pair by its absolute path.
struct two_scans {
  report_tree t;
  // Both initializers read t.dir, and members are initialized in the order they are declared, so t
  // has to stay above them.
  fs::path old_root = t.dir / "old/proj", new_root = t.dir / "new/proj";

  // Creates missing parent directories, so a name such as lib/net.c works, and replaces a file
  // already there, which lets a test change the new tree between scans.
  void put(const fs::path& root, const std::string& name, const std::string& text) {
    fs::create_directories((root / name).parent_path());
    write_file(root / name, text);
  }
  // Must run before report: until then both base paths are empty. The same options go to both
  // scans, so differences come from the trees alone.
  void scan_both(std::vector<std::string> args = {}) {
    old_base = t.scan("old_base", args, old_root);
    new_base = t.scan("new_base", args, new_root);
  }
  // The baseline goes first and the new base last, with the caller's options between them. The
  // exit status is left for the caller to check, since some tests expect a failure.
  program_result report(std::vector<std::string> args) {
    args.insert(args.begin(), {"--baseline", old_base.string()});
    args.push_back(new_base.string());
    return run_program(report_bin, args, "", t.dir.path());
  }
  fs::path old_base, new_base;
};

/// The text of a JSON line's field up to the next quote or comma.
std::string field(const std::string& line, const std::string& name) {
  // The search includes the opening quote and the colon, so line does not match inside startLine.
  // The first match on the line is taken, and a missing field gives an empty string.
  const size_t at = line.find("\"" + name + "\":");
  if (at == std::string::npos) return "";
  // Skips the name, its two quotes and the colon. For "line":4, the name has 4 characters, so the
  // value starts 7 past the match. A string value then has its own opening quote skipped. A
  // closing brace also ends a value, which covers the last field of an object; escapes are not
  // decoded.
  size_t from = at + name.size() + 3;
  if (line[from] == '"') ++from;
  return line.substr(from, line.find_first_of("\",}", from) - from);
}

/// "STATE FILE:LINE" for each JSON hit line of a report against a baseline.
std::multiset<std::string> states_of(const std::string& json) {
  // Lines without a baseline field are passed over. A multiset keeps duplicates, so a hit reported
  // twice makes the comparison fail instead of being merged.
  std::multiset<std::string> states;
  for (const std::string& line : lines_of(json))
    if (const std::string state = field(line, "baseline"); !state.empty())
      states.insert(state + " " + field(line, "relative") + ":" + field(line, "line"));
  return states;
}

TEST(AddrsiftReportBaseline, AHitIsTheSameAcrossMovedLinesBlanksAndCheckouts) {
  const struct {
    const char* name;
    std::string before, after;
    std::multiset<std::string> states;  // FILE is the case's name
  } cases[] = {
      {"moved", "int a = AF_INET;\n", "/* new */\n\n\nint a = AF_INET;\n", {"unchanged moved.c:4"}},
      {"blanks", "int a = AF_INET;\n", "int\ta  =   AF_INET;   \n", {"unchanged blanks.c:1"}},
      {"fixed", "int a = AF_INET;\nint b = AF_INET;\n", "int a = AF_INET;\nint b = AF_INET6;\n",
       {"unchanged fixed.c:1", "fixed fixed.c:2"}},
      {"added", "int a = AF_INET;\n", "int a = AF_INET;\nint c = INADDR_ANY;\n",
       {"unchanged added.c:1", "new added.c:2"}},
      {"edited", "int a = AF_INET;\n", "int b = AF_INET;\n", {"new edited.c:1", "fixed edited.c:1"}},
      // Equal lines pair in order: one gone is one fixed, one more is one new.
      {"twice_to_once", "x = AF_INET;\nx = AF_INET;\n", "x = AF_INET;\n",
       {"unchanged twice_to_once.c:1", "fixed twice_to_once.c:2"}},
      {"once_to_twice", "x = AF_INET;\n", "\nx = AF_INET;\nx = AF_INET;\n",
       {"unchanged once_to_twice.c:2", "new once_to_twice.c:3"}},
      {"gone", "int a = AF_INET;\n", "", {"fixed gone.c:1"}},
  };
  two_scans s;
  // Each case has a file of its own in one shared pair of trees, so a single scan of each tree
  // serves them all.
  for (const auto& c : cases) {
    s.put(s.old_root, std::string(c.name) + ".c", c.before);
    s.put(s.new_root, std::string(c.name) + ".c", c.after);
  }
  s.scan_both();
  program_result json = s.report({"--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::multiset<std::string> states = states_of(json.out);
  // Totals of the expected states, checked further down against the summaries. The cases give 3
  // new, 6 unchanged and 4 fixed.
  long added = 0, unchanged = 0, fixed = 0;
  for (const auto& c : cases) {
    std::multiset<std::string> of_case;
    // The leading space and the ".c:" tie the match to the file name. Without them the case named
    // fixed would also collect every state that begins with the word fixed.
    for (const std::string& state : states)
      if (state.find(" " + std::string(c.name) + ".c:") != std::string::npos) of_case.insert(state);
    EXPECT_EQ(of_case, c.states) << c.name << "\n" << json.out;
    for (const std::string& state : c.states)
      ++(state.starts_with("new") ? added : state.starts_with("fixed") ? fixed : unchanged);
  }

  program_result text = s.report({});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(s.new_root.string() + "/moved.c:4: primary, unchanged: [AF_INET] int a = AF_INET;"),
            std::string::npos)
      << text.out;
  // A fixed hit has no place in the new tree, so the text report lists it apart, with its path
  // relative to the root and its old line.
  EXPECT_NE(text.out.find("\n  fixed.c:2: primary: [AF_INET] int b = AF_INET;\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(": " + std::to_string(added) + " new, " + std::to_string(unchanged) + " unchanged, " +
                          std::to_string(fixed) + " fixed.\n"),
            std::string::npos)
      << text.out;

  const std::string page = s.report({"--format", "html"}).out;
  for (const auto& [key, value] : {std::pair{"new", added}, {"unchanged", unchanged}, {"fixed", fixed}})
    EXPECT_NE(page.find("data-count=\"" + std::string(key) + "\">" + std::to_string(value) + "<"), std::string::npos)
        << key;
  // The share leaves new hits out: 4 fixed of the 4 + 6 hits that the baseline had.
  EXPECT_NE(page.find(">" + std::to_string(fixed) + " of " + std::to_string(fixed + unchanged) + " hits fixed since "),
            std::string::npos);
  EXPECT_NE(page.find("<tr class=\"p new\" id=\"added.c:2\">"), std::string::npos);
  EXPECT_EQ(page.find("<tr class=\"p new\" id=\"moved.c:4\">"), std::string::npos);
}

// The value new fails only on a new primary hit, while new-any fails on a secondary one too, such
// as a socket call with plain numbers.
TEST(AddrsiftReportBaseline, TheGateFailsOnNewHitsOnly) {
  two_scans s;
  s.put(s.old_root, "net.c", "int a = AF_INET;\nint s = socket(1, 2, 3);\n");
  s.put(s.new_root, "net.c", "\nint a = AF_INET;\nint s = socket(1, 2, 3);\n");
  s.scan_both();
  const struct {
    const char* change;  // to the new tree, before its scan
    std::string text;
    int new_status, new_any_status;
  } steps[] = {
      {"lines moved", "\nint a = AF_INET;\nint s = socket(1, 2, 3);\n", 0, 0},
      {"a secondary hit added", "\nint a = AF_INET;\nint s = socket(1, 2, 3);\nint t = socket(4, 5, 6);\n", 0, 1},
      {"a primary hit added", "int a = AF_INET;\nint b = AF_INET;\nint s = socket(1, 2, 3);\n", 1, 1},
      {"a hit fixed", "int s = socket(1, 2, 3);\n", 0, 0},
  };
  // Each step replaces the whole file and is compared with the same old base, so steps do not
  // build on each other.
  for (const auto& step : steps) {
    s.put(s.new_root, "net.c", step.text);
    // Only the new tree is scanned again, into the same base directory; the baseline must stay as
    // scan_both left it.
    s.new_base = s.t.scan("new_base", {"-D"}, s.new_root);
    EXPECT_EQ(s.report({"--fail-on", "new"}).status, step.new_status) << step.change;
    EXPECT_EQ(s.report({"--fail-on", "new-any"}).status, step.new_any_status) << step.change;
  }
  // Without a baseline there is nothing to call new.
  program_result alone = run_program(report_bin, {"--fail-on", "new", s.new_base.string()});
  // Status 2 keeps a wrong command line apart from a gate that failed, which gives 1.
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--fail-on new needs --baseline"), std::string::npos) << alone.err;
}

TEST(AddrsiftReportBaseline, ABaselineThatCannotServeIsAnErrorThatSaysWhy) {
  two_scans s;
  s.put(s.old_root, "net.c", "int a = AF_INET;\n");
  s.put(s.new_root, "net.c", "int a = AF_INET;\n");
  s.scan_both();
  report_tree other;
  other.add("elsewhere.c", "int b = AF_INET;\n");
  const fs::path other_base = other.scan("base");
  // A copy of a good base whose ipv6.last is emptied, so that the state of the scan is the one
  // thing wrong with it.
  const fs::path unfinished = s.t.dir / "unfinished";
  fs::copy(s.old_base, unfinished, fs::copy_options::recursive);
  write_file(unfinished / "results/ipv6.last", "");
  fs::create_directories(s.t.dir / "empty");

  const struct {
    std::string baseline;
    std::vector<std::string> extra;
    int status;
    std::string says;  // in standard error
  } cases[] = {
      {(s.t.dir / "missing").string(), {}, 2, "no results of a scan in"},
      {(s.t.dir / "empty").string(), {}, 2, "no results of a scan in"},
      {unfinished.string(), {}, 2, "is unfinished"},
      {other_base.string(), {}, 2, "shares no file with"},
      // Compared all the same, every hit of the other tree's is new.
      {other_base.string(), {"--baseline-any-tree"}, 1, ""},
      {s.old_base.string(), {}, 0, ""},
  };
  for (const auto& c : cases) {
    // The error must not depend on the format, so each baseline is tried with all of them. With
    // new-any, the unrelated tree accepted by --baseline-any-tree gives 1, and the true baseline,
    // whose source is identical, gives 0.
    for (const std::string format : {"text", "sarif", "json", "html", "codequality"}) {
      std::vector<std::string> args = {"--format", format, "--fail-on", "new-any", "--baseline", c.baseline};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      args.push_back(s.new_base.string());
      program_result r = run_program(report_bin, args, "", s.t.dir.path());
      EXPECT_EQ(r.status, c.status) << c.baseline << " " << format << "\n" << r.err;
      if (c.status == 2) {
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The baseline has to be checked before output begins: a partial report on standard output
        // could be taken for a complete one.
        EXPECT_EQ(r.out, "") << c.baseline << " " << format;
      }
    }
  }
}

/// fingerprint -> "path:line" of a code quality report, checked against the schema.
std::map<std::string, std::string> codequality_issues(const report_tree& t, const fs::path& base,
                                                      const std::vector<std::string>& args = {}) {
  // EXPECT is used in this function because ASSERT needs a function that returns void. A failed
  // report or check therefore still goes on to the parsing below.
  std::vector<std::string> all = {"--format", "codequality"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(base.string());
  program_result r = run_program(report_bin, all, "", t.dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  write_file(t.dir / "out.json", r.out);
  program_result checked = run_program(
      "/usr/bin/python3", {VALIDATE_CODEQUALITY, CODEQUALITY_SCHEMA, (t.dir / "out.json").string()}, "", t.dir.path());
  EXPECT_EQ(checked.status, 0) << checked.err << r.out;
  std::map<std::string, std::string> issues;
  for (const std::string& line : lines_of(checked.out)) {
    std::vector<std::string> fields;
    // Splits at tabs. For the last field tab is npos, so substr takes the rest of the line and the
    // loop stops. Empty fields are kept, which keeps the positions used below right.
    for (size_t at = 0, tab;; at = tab + 1) {
      tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
    }
    // The validator's first field is the key, and its second and third follow the place after a
    // space. Two issues with one fingerprint would share an entry, so the size of the map shows
    // whether fingerprints are unique.
    issues[fields[0]] = fields[3] + ":" + fields[4] + " " + fields[1] + " " + fields[2];
  }
  return issues;
}

TEST(AddrsiftReportBaseline, CodeQualityFingerprintsAreUniqueAndFollowTheHit) {
  two_scans s;
  const std::string text = "int a = AF_INET;\nint a = AF_INET;\nstruct sockaddr_in sin;\nint s = socket(1, 2, 3);\n";
  s.put(s.old_root, "lib/net.c", text);
  s.put(s.old_root, "main.c", text);
  s.put(s.new_root, "lib/net.c", "/* moved */\n\n" + text);
  s.put(s.new_root, "main.c", text);
  s.scan_both();
  const std::map<std::string, std::string> before = codequality_issues(s.t, s.old_base),
                                           after = codequality_issues(s.t, s.new_base);
  // Equal lines and equal files each have their own.
  ASSERT_GE(before.size(), 8u);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [fingerprint, where] : before) {
    // Checked first because at() throws when the key is missing.
    ASSERT_TRUE(after.contains(fingerprint)) << where;
    // The same hit, two lines lower in the file that moved.
    const std::string moved =
        where.starts_with("lib/net.c:")
            ? "lib/net.c:" + std::to_string(std::stoi(where.substr(10)) + 2) + where.substr(where.find(' '))
            : where;
    EXPECT_EQ(after.at(fingerprint), moved);
  }
}

TEST(AddrsiftReportBaseline, SarifSaysEachResultsBaselineStateAndStaysValid) {
  two_scans s;
  s.put(s.old_root, "net.c", "int a = AF_INET;\nint b = AF_INET;\n");
  s.put(s.new_root, "net.c", "int a = AF_INET;\nstruct sockaddr_in c;\n");
  s.scan_both();
  program_result r = s.report({"--format", "sarif"});
  ASSERT_EQ(r.status, 0) << r.err;
  write_file(s.t.dir / "out.sarif", r.out);
  program_result checked =
      run_program("/usr/bin/python3", {VALIDATE_SARIF, SARIF_SCHEMA, (s.t.dir / "out.sarif").string()});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(r.out.find("\"startLine\":1,"), std::string::npos);
  EXPECT_NE(r.out.find("\"baselineState\":\"unchanged\""), std::string::npos);
  EXPECT_NE(r.out.find("\"baselineState\":\"new\""), std::string::npos);
  // The fixed hit is counted, never a result a service would raise.
  EXPECT_EQ(r.out.find("\"baselineState\":\"absent\""), std::string::npos);
  EXPECT_NE(r.out.find("\"new\":1,\"unchanged\":1,\"fixed\":1}"), std::string::npos) << r.out;
}
}  // namespace
