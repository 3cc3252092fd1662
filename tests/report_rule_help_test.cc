// What every rule tells a reader: a friendly name unlike its id, and
// Markdown that shows the advice and the pattern exactly as written.
#include <gtest/gtest.h>

#include <cctype>

#include "rule_help.h"

namespace {
/// Words of a capital and at least one small letter or digit each.
bool is_pascal(const std::string& name) {
  if (name.empty() || !std::isupper(static_cast<unsigned char>(name[0]))) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c)) return false;
    const bool next_small = i + 1 < name.size() && !std::isupper(static_cast<unsigned char>(name[i + 1]));
    if (std::isupper(c) && !next_small) return false;
  }
  return true;
}

TEST(ReportRuleHelp, MarkdownKeepsTextAsWritten) {
  EXPECT_EQ(markdown_text("<script>a_b*c</script> & [x](y) `z` | ~ # \\"),
            "\\<script\\>a\\_b\\*c\\</script\\> \\& \\[x\\](y) \\`z\\` \\| \\~ \\# \\\\");
  EXPECT_EQ(markdown_code("AF_INET[^6]"), "`AF_INET[^6]`");
  EXPECT_EQ(markdown_code("a`b``c"), "```a`b``c```");
  EXPECT_EQ(markdown_code("`tick`|<script>"), "`` `tick`|<script> ``");
  EXPECT_EQ(markdown_code(" lead"), "`  lead `");
}

TEST(ReportRuleHelp, NamesArePascalCaseAndNeverTheId) {
  std::vector<rule> all = default_rules();
  all.push_back({"user/my-v4_x", "my.v4_x", "", "", {}});
  for (const rule& r : all) {
    const rule_help help = describe(r);
    EXPECT_TRUE(is_pascal(help.name)) << r.id << " " << help.name;
    EXPECT_NE(help.name, r.id);
    EXPECT_FALSE(help.summary.empty() || help.advice.empty() || help.text.empty() || help.markdown.empty()) << r.id;
  }
  EXPECT_EQ(describe(*default_rule("[^a-z,A-Z,0-9]s_addr[^a-z,A-Z,0-9]")).name, "ReplaceSaddr");
  EXPECT_EQ(describe(*default_rule("mib2_ip_t")).name, "ReplaceMib2Ipt");
  EXPECT_EQ(describe(*default_rule("IpAddress")).name, "ReplaceIpAddress");
  EXPECT_EQ(describe(all.back()).name, "ReviewUserMyV4x");
  EXPECT_FALSE(is_pascal("ReplaceSAddr") || is_pascal("ReplaceIpT") || is_pascal("Af_Inet"));
  EXPECT_NE(describe(all.back()).markdown.find("`my.v4_x`"), std::string::npos);
}
}  // namespace
