// Every default pattern has its rule, and patterns match as egrep matches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "rules.h"

namespace {
TEST(ReportRules, EveryDefaultAndSharpPatternHasAdvice) {
  const std::filesystem::path sets[] = {
      std::filesystem::path(EXPECTED_DIR) / "config/primary_strings",
      std::filesystem::path(EXPECTED_DIR) / "config/secondary_strings",
      std::filesystem::path(SHARP_PATTERNS) / "primary_strings",
      std::filesystem::path(SHARP_PATTERNS) / "secondary_strings",
  };
  for (const auto& set : sets) {
    std::ifstream in(set);
    int rows = 0;
    for (std::string pattern; std::getline(in, pattern); ++rows) {
      const rule* r = default_rule(pattern);
      ASSERT_NE(r, nullptr) << pattern;
      EXPECT_FALSE(r->id.empty() || r->instead.empty() || r->reason.empty()) << pattern;
    }
    EXPECT_GT(rows, 0) << set;
  }
  // An id names one rule: the report's counts and SARIF rules go by it.
  std::set<std::string> ids;
  for (const rule& r : default_rules()) EXPECT_TRUE(ids.insert(r.id).second) << r.id;
}

TEST(ReportRules, MatchingAndIds) {
  const rule_set rules({"AF_INET[^6]", "sockaddr[ \t]+[^\\*]", "my\\.v4[ \t]*\\(", "my.v4", "[unclosed"});
  auto ids = [&](const std::string& text) {
    std::string joined;
    for (const rule* r : rules.matching(text)) joined += r->id + " ";
    return joined;
  };
  EXPECT_EQ(ids("socket(AF_INET, 1, 0)"), "AF_INET ");
  EXPECT_EQ(ids("socket(AF_INET6, 1, 0)"), "");
  EXPECT_EQ(ids("struct sockaddr sa;"), "sockaddr-by-value ");
  EXPECT_EQ(ids("struct sockaddr *sa;"), "");
  EXPECT_EQ(ids("x = my.v4 (1);"), "user/my-v4 user/my-v4-2 ");
}
}  // namespace

namespace {
// The learned names are looked up word by word: the same answers as their
// patterns would give, and a local name only in its own lines.
TEST(ReportRules, LearnedAndLocalNamesAsTheirPatternsReadThem) {
  rule_set rules({"AF_INET"});
  rules.add_learned({{"NA_INET4", "NA_INET6", "a.c:1"}, {"in", "in6", "a.c:2"}, {"v4", "v6", "a.c:3"}});
  rules.add_locals({{"sin", "declared as struct sockaddr_in", 10, 20, "src/a.c"},
                    {"sin", "declared as struct sockaddr_in", 40, 45, "src/a.c"}});
  struct lookup {
    const char* text;
    const char* relative;
    long line;
    const char* ids;
  };
  const lookup lookups[] = {
      {"if (x == NA_INET4) y = AF_INET;", "", 0, "user/AF_INET learned/NA_INET4 "},
      {"NA_INET4x = NA_INET4_y + XNA_INET4;", "", 0, ""},
      {"p = x$NA_INET4;", "", 0, "learned/NA_INET4 "},
      {"na->u.in = a. \tin;", "", 0, "learned/in "},
      {"int in = 1;", "", 0, ""},
      {"int v4 = na->u.v4;", "", 0, "learned/v4 "},
      {"memset(&sin, 0, sizeof sin);", "src/a.c", 15, "local/sin "},
      {"memset(&sin, 0, sizeof sin);", "src/a.c", 42, "local/sin "},
      {"memset(&sin, 0, sizeof sin);", "src/a.c", 30, ""},
      {"memset(&sin, 0, sizeof sin);", "src/b.c", 15, ""},
      {"x = sin6 + sinus;", "src/a.c", 15, ""},
  };
  for (const lookup& l : lookups) {
    std::string ids;
    for (const rule* r : rules.matching(l.text, l.relative, l.line)) ids += r->id + " ";
    EXPECT_EQ(ids, l.ids) << l.text;
  }
}
}  // namespace

namespace {
// The lines -S takes for rules about numbers alone, and for a hostent's
// addresses, are those rules, and stay so when the primary file changes.
TEST(ReportRules, TheSharpLineListsAreTheirRules) {
  struct listed {
    const char* file;
    std::set<std::string> ids;
  };
  const listed lists[] = {
      {"number_lines",
       {"sharp/address-class", "sharp/address-length", "sharp/mask-all-ones", "sharp/octet-arguments",
        "sharp/octet-limit", "sharp/octet-shift", "sharp/prefix-arithmetic", "sharp/prefix-limit"}},
      {"family_lines", {"sharp/hostent-address"}},
  };
  std::ifstream primary(std::string(SHARP_PATTERNS) + "/primary_strings");
  std::vector<std::string> patterns;
  for (std::string line; std::getline(primary, line);) patterns.push_back(line);
  for (const listed& l : lists) {
    std::ifstream numbers(std::string(SHARP_PATTERNS) + "/" + l.file);
    std::set<std::string> ids;
    for (size_t n; numbers >> n;) {
      ASSERT_TRUE(n >= 1 && n <= patterns.size()) << l.file << " " << n;
      const rule* r = default_rule(patterns[n - 1]);
      ASSERT_NE(r, nullptr) << l.file << " " << n;
      ids.insert(r->id);
    }
    EXPECT_EQ(ids, l.ids) << l.file;
  }
}
}  // namespace
