// What every rule tells a reader: a friendly name unlike its id, and
// Markdown that shows the advice and the pattern exactly as written.
#include <gtest/gtest.h>

#include <regex>

#include "rule_help.h"

namespace {
TEST(ReportRuleHelp, MarkdownKeepsTextAsWritten) {
  EXPECT_EQ(markdown_text("<script>a_b*c</script> & [x](y) `z` | ~ # \\"),
            "\\<script\\>a\\_b\\*c\\</script\\> \\& \\[x\\](y) \\`z\\` \\| \\~ \\# \\\\");
  EXPECT_EQ(markdown_code("AF_INET[^6]"), "`AF_INET[^6]`");
  EXPECT_EQ(markdown_code("a`b``c"), "```a`b``c```");
  EXPECT_EQ(markdown_code("`tick`|<script>"), "`` `tick`|<script> ``");
  EXPECT_EQ(markdown_code(" lead"), "`  lead `");
}

TEST(ReportRuleHelp, NamesArePascalCaseAndNeverTheId) {
  const std::regex pascal("([A-Z][a-z0-9]+)+");
  std::vector<rule> all = default_rules();
  all.push_back({"user/my-v4_x", "my.v4_x", "", ""});
  for (const rule& r : all) {
    const rule_help help = describe(r);
    EXPECT_TRUE(std::regex_match(help.name, pascal)) << r.id << " " << help.name;
    EXPECT_NE(help.name, r.id);
    EXPECT_FALSE(help.summary.empty() || help.advice.empty() || help.text.empty() || help.markdown.empty()) << r.id;
  }
  EXPECT_EQ(describe(*default_rule("[^a-z,A-Z,0-9]s_addr[^a-z,A-Z,0-9]")).name, "ReplaceSaddr");
  EXPECT_EQ(describe(*default_rule("mib2_ip_t")).name, "ReplaceMib2Ipt");
  EXPECT_EQ(describe(*default_rule("IpAddress")).name, "ReplaceIpAddress");
  EXPECT_EQ(describe(all.back()).name, "ReviewUserMyV4x");
  EXPECT_NE(describe(all.back()).markdown.find("`my.v4_x`"), std::string::npos);
}
}  // namespace
