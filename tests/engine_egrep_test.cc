// The searches in process give what /usr/bin/egrep -n -f gives, or say
// that the command must run; never a different answer.
#include <gtest/gtest.h>

#include "egrep_match.h"
#include "engine_test.h"

namespace {
// Pattern files, whole: one pattern a line.
const std::vector<std::string> pattern_files = {
    "AF_INET\n", "^#pragma\n", "^[ \t]*#\n", "x$\n", "^$\n", "", "\n", "a\n\nb\n", "a\nb", "a\r\nb\r\n",
    "[[:alpha:]]+[[:digit:]]\n", "[^a-z]\n", "[]a]\n", "[^]a]x\n", "[a-]\n", "[a-c-e]\n", "\\<in_addr\\>\n",
    "\\bfoo\\b\n", "\\Bn\\B\n", "\\w+\\s\n", "\\W\\S\n", "(a|b)*c\n", "a{2,3}\n", "a{,2}b\n", "a{2}\n", "a{1\n",
    "{1}a\n", "*a\n", "+a\n", "?a\n", "a**\n", "a+?\n", "(|a)\n", "a||b\n", "()\n", "(*a)\n", "a|*b\n", "^*a\n",
    "\\(\n", "\\.\n", "\\]\n", "\\}\n", "\\d\n", "\\/\n", "\\n\n", "\\1\n", "(a)\\1\n", "[:alpha:]\n", "[[:foo:]]\n",
    "[[=a=]]\n", "[[.-.]]\n", "[z-a]\n", "a\\\n", "(a\n", "a)\n", "[a\n", "\xc3\xa9\n", "[\xc3\xa9]\n", ".\xc3\xa9.\n",
    "\xff\n", "a{99999}\n", ".\n", "a.c\n", "[\\]\n", "[\\n]\n", "\\`a\n", "a\\'\n", "^(ab|cd)$\n",
    "sockaddr[ \t]+[^\\*]\n", "[^a-z,A-Z,0-9]s_addr[^a-z,A-Z,0-9]\n",
    "\\([ \t]*struct[ \t]+sockaddr_in[ \t]*\\*[ \t]*\\)\n", std::string("a\0b\n", 4),
    // Word lists, which the built-in search looks up instead of matching.
    "(^|[^A-Za-z0-9_])(in_addr|NA_INET4|v4)([^A-Za-z0-9_]|$)\n", "(\\.|->)[ \t]*(v4|ip|x)([^A-Za-z0-9_]|$)\n",
    "AF_INET\n(^|[^A-Za-z0-9_])(foo|aac)([^A-Za-z0-9_]|$)\n", "(^|[^A-Za-z0-9_])(a.c|zz)([^A-Za-z0-9_]|$)\n",
    "(^|[^A-Za-z0-9_])()([^A-Za-z0-9_]|$)\n"};

// Texts egrep reads line by line; joined into one file, each ends its line.
const std::string clean_texts[] = {
    "AF_INET\nx\n\nin_addr here\nfoo bar\n#pragma once\n  # define x\naac\nbbbc\naaab\n",
    "caf\xc3\xa9 z\n\xc3\xa9t\xc3\xa9\nx\xc3\xa9y\na-b\n]\na.c\nabc\n(struct sockaddr_in *)p\n",
    "crlf line\r\nx\r\n\r\nAF_INET\r\n",
    // Long, but not so long that grep's own matcher takes minutes on \w+\s.
    std::string(4000, 'a') + "c\n" + std::string(4000, 'x') + "\n",
    "\n\n\n",
    "a`b a'\n\\\nn\n1\n{1}a\na{1\n",
    "na->u.v4 = 1; a. v4 b->  ip x.v4y xv4 NA_INET4_X _NA_INET4\n1.v4 -> v4\n\tNA_INET4\nv4\n->\tx\n.ip6 ip\n",
    "no newline at the end x",
};
// Texts egrep calls binary: the built-in search leaves them to the command.
const std::string nul_text("nul \0 here a\nb\n", 15);
const std::string invalid_utf8_text = "bad \xff byte a\nAF_INET\n";

struct egrep_answer {
  program_result r;
  bool complained() const { return !r.err.empty() || r.status > 1; }
};

egrep_answer egrep(const scratch_dir& dir, const std::string& patterns, const std::string& text) {
  write_file(dir / "patterns", patterns);
  write_file(dir / "text", text);
  return {run_program("/usr/bin/egrep", {"-n", "-f", (dir / "patterns").string(), (dir / "text").string()})};
}
}  // namespace

TEST(EngineEgrep, AwkwardPatternsMatchAsEgrepOrFallBack) {
  scratch_dir dir;
  std::string text;
  for (const std::string& t : clean_texts) text += t;
  for (const char* locale : compared_locales) {
    scoped_lc_all lc(locale);
    for (const std::string& patterns : pattern_files) {
      egrep_patterns matcher(patterns, environment_encoding());
      const egrep_answer answer = egrep(dir, patterns, text);
      std::string out;
      const bool built_in = matcher.search(text, &out);
      const std::string what = std::string(locale) + ": pattern file \"" + patterns + "\" (" + matcher.why() + ")";
      if (answer.complained()) {
        EXPECT_FALSE(matcher.usable()) << what << ": egrep said " << answer.r.err;
        continue;
      }
      EXPECT_EQ(built_in, matcher.usable()) << what;
      if (!built_in) continue;
      EXPECT_EQ(out, answer.r.out) << what;
      EXPECT_FALSE(matcher.search(nul_text, &out)) << what;
      EXPECT_EQ(matcher.search(invalid_utf8_text, &out), environment_encoding() == text_encoding::bytes) << what;
    }
  }
}

// What the built-in search leaves to the command is what egrep calls binary.
TEST(EngineEgrep, BinaryTextsAreLeftToTheCommand) {
  scratch_dir dir;
  scoped_lc_all lc("C.UTF-8");
  EXPECT_NE(egrep(dir, "a\n", nul_text).r.err, "");
  EXPECT_NE(egrep(dir, "a\n", invalid_utf8_text).r.err, "");
}

// The rule of what falls back is narrow enough for the pattern sets users meet.
TEST(EngineEgrep, TheRuleOfWhatFallsBack) {
  for (const char* locale : compared_locales) {
    scoped_lc_all lc(locale);
    const text_encoding e = environment_encoding();
    for (const char* pattern : {"AF_INET[^6]", "\\<in_addr\\>", "[[:space:]]*#", "(a|b){2,3}", "^$", "x\\.y"})
      EXPECT_EQ(egrep_fallback_reason(pattern, e), "") << pattern;
    for (const char* pattern : {"(a)\\1", "\\d", "*a", "[[=a=]]", "[:alpha:]", "(a", "a{1", "a\\"})
      EXPECT_NE(egrep_fallback_reason(pattern, e), "") << pattern;
  }
  EXPECT_NE(egrep_fallback_reason("[\xc3\xa9-\xc3\xbf]", text_encoding::utf8), "");
  EXPECT_NE(egrep_fallback_reason("a", text_encoding::unsupported), "");
}

// The default and the sharp pattern sets, over a sample of the system's
// headers, give egrep's lines byte for byte.
TEST(EngineEgrep, PatternSetsOverHeaders) {
  scratch_dir dir;
  ASSERT_EQ(run_program(ADDRSIFT_BIN, {"-c", dir.path().string()}).status, 0);
  const std::string sharp = SHARP_PATTERNS;
  const std::vector<std::string> sets = {
      read_file(dir / "config/primary_strings"), read_file(dir / "config/secondary_strings"),
      read_file(dir / "config/ignore_strings"),  read_file(dir / "config/skip_file_types"),
      read_file(sharp + "/primary_strings"),     read_file(sharp + "/secondary_strings"),
      read_file(sharp + "/ignore_strings")};
  for (const char* locale : compared_locales) {
    scoped_lc_all lc(locale);
    const text_encoding e = environment_encoding();
    std::string text;
    for (const std::string& path : header_sample(40)) {
      std::string header = read_file(path);
      if (header.find('\0') != std::string::npos || (e == text_encoding::utf8 && has_encoding_error(header))) continue;
      text += header;
      if (!text.empty() && text.back() != '\n') text += '\n';
    }
    for (const std::string& set : sets) {
      egrep_patterns matcher(set, e);
      ASSERT_TRUE(matcher.usable()) << set << ": " << matcher.why();
      std::string out;
      ASSERT_TRUE(matcher.search(text, &out));
      const egrep_answer answer = egrep(dir, set, text);
      EXPECT_EQ(out, answer.r.out) << locale << ": " << set;
      EXPECT_EQ(answer.r.err, "");
    }
  }
}
