// The SARIF of addrsift-report as a code-scanning service takes it: Microsoft's
// SARIF Multitool, with its default rules and GitHub's, finds no error and no
// warning in it, for the example tree, a larger tree with hostile names that
// hits every default and sharp rule, a scan with a user's own patterns, and
// the reports of the default and sharp scans with each other as baseline.
#include <gtest/gtest.h>

#include "report_tree.h"
#include "rules.h"

namespace fs = std::filesystem;

namespace {
const std::string multitool = SARIF_MULTITOOL;

TEST(ReportSarifService, TheValidatorAcceptsEveryBase) {
  if (multitool.empty() || !fs::exists(multitool))
    GTEST_SKIP() << "no SARIF Multitool (scripts/test installs it with npm and names it in -DSARIF_MULTITOOL)";
  report_tree t;
  const std::string every_rule = read_file(fs::path(FIXTURE_DIR) / "every_rule/every_rule.c");
  for (const std::string top : {"lib/sub", "<b>&amp;"})
    for (const std::string& name : hostile_names) t.add(top + "/" + name, every_rule);
  const std::string sharp = SHARP_PATTERNS;
  const fs::path defaults_base = t.scan("defaults"),
                 sharp_base = t.scan("sharp", {"-p", sharp + "/primary_strings", "-s", sharp + "/secondary_strings",
                                               "-i", sharp + "/ignore_strings"});
  std::vector<fs::path> sarif = {
      t.report(t.scan("example", {}, EXAMPLES_DIR), "sarif", "example.sarif"),
      t.report(defaults_base, "sarif", "defaults.sarif"),
      t.report(sharp_base, "sarif", "sharp.sarif"),
  };
  // A user's own patterns with Markdown, HTML and JSON in them; one is
  // dropped from the base's copy after the scan, which leaves its lines
  // without a rule.
  write_file(t.dir / "mine", "my_v4_only\n`tick`|<script>\n\\*deref_v4\n[[:digit:]]+\\.[[:digit:]]+\\.x\n\"q\"&amp;\n");
  t.add("user.c", "int a = my_v4_only(x);\nchar *s = \"`tick`\";\nint b = *deref_v4;\nv = 1.2.x;\nq = \"q\"&amp;\n");
  const fs::path user = t.scan("user", {"-p", (t.dir / "mine").string()});
  write_file(user / "config/primary_strings", "my_v4_only\n`tick`|<script>\n\\*deref_v4\n\"q\"&amp;\n");
  sarif.push_back(t.report(user, "sarif", "user.sarif"));

  const std::string defaults = read_file(sarif[1]), sharp_rules = read_file(sarif[2]), own = read_file(sarif[3]);
  for (const rule& r : default_rules()) {
    const std::string rule_id = "{\"id\":\"" + r.id + "\",";
    EXPECT_TRUE(defaults.find(rule_id) != std::string::npos || sharp_rules.find(rule_id) != std::string::npos)
        << "no hit for rule " << r.id << ": add a line for it to tests/fixtures/every_rule/every_rule.c";
  }
  for (const std::string id : {"user/my_v4_only", "user/tick-script", "unmatched"})
    EXPECT_NE(own.find("{\"id\":\"" + id + "\","), std::string::npos) << id;

  // Against a baseline: a rescan of the same tree (every result unchanged),
  // and the scans of the two rule kinds against each other (new results,
  // and fixed ones counted).
  sarif.push_back(t.report(sharp_base, "sarif", "sharp_since_sharp.sarif", {"--baseline", sharp_base.string()}));
  sarif.push_back(t.report(defaults_base, "sarif", "defaults_since_sharp.sarif", {"--baseline", sharp_base.string()}));
  sarif.push_back(t.report(sharp_base, "sarif", "sharp_since_defaults.sarif", {"--baseline", defaults_base.string()}));
  EXPECT_NE(read_file(sarif[4]).find("\"baselineState\":\"unchanged\""), std::string::npos);
  for (const fs::path& compared : {sarif[5], sarif[6]})
    EXPECT_NE(read_file(compared).find("\"baselineState\":\"new\""), std::string::npos) << compared;

  std::vector<std::string> args = {MULTITOOL_CHECK, multitool, t.dir.path().string()};
  for (const fs::path& file : sarif) args.push_back(file.string());
  program_result checked = run_program("/usr/bin/python3", args);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}
}  // namespace
