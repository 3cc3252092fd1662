/*
 * Turns a rule into the texts a report shows about it: a name, a summary, advice, and a longer
 * description both plain and as Markdown. Whether the rule carries a replacement decides between
 * two wordings, and a fixed text covers hits that no pattern matches any more. Text from rules
 * passes through the escaping helpers before it enters the Markdown form, while the plain form
 * takes it unchanged.
 */
#include "rule_help.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

const char* const unmatched_rule_id = "unmatched";

namespace {
/// "sockaddr_in-cast" gives "SockaddrInCast", "AF_INET" "AfInet": words of
/// one letter join their neighbour, so that "s_addr" gives "Saddr".
std::string pascal_words(const std::string& id) {
  // Starts with one empty word so that back() is valid; the separators then never open a second
  // empty one.
  std::vector<std::string> words(1);
  for (char c : id) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      words.back() += c;
    else if (!words.back().empty())
      words.emplace_back();
  }
  if (words.back().empty()) words.pop_back();
  // Joining forward lets single letters pile up: "a_b_cd" becomes "ab", then "cd", giving "AbCd".
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i].size() == 1) words[i + 1].insert(0, words[i]), words[i].clear();
  // A single letter at the end has no word after it, so it joins the one before.
  if (words.size() > 1 && words.back().size() == 1) words[words.size() - 2] += words.back(), words.back().clear();
  std::string out;
  for (const std::string& word : words) {
    // Digits count as upper case here, so "INET6" becomes "Inet6", while a word with any
    // lower-case letter keeps its inner capitals.
    bool all_upper = true;
    for (char c : word) all_upper &= !std::islower(static_cast<unsigned char>(c));
    for (size_t i = 0; i < word.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(word[i]);
      out += static_cast<char>(i == 0 ? std::toupper(c) : all_upper ? std::tolower(c) : c);
    }
  }
  return out;
}

constexpr const char* how_found = "an extended regular expression matched against each line after preprocessing";
}  // namespace

std::string markdown_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    // strchr also finds the terminating null, so a null character in text must be ruled out first.
    if (c && strchr("\\`*_[]<>&|~#", c)) out += '\\';
    out += c;
  }
  return out;
}

std::string markdown_code(const std::string& text) {
  size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // A fence one longer than the longest run inside cannot be closed early: "a``b" is fenced with
  // three backquotes.
  const std::string fence(longest + 1, '`');
  // A space inside the fence keeps a leading or trailing backquote apart
  // from it; Markdown strips one such space on each side.
  const bool pad = text.empty() || (text.front() == '`' || text.back() == '`' || text.front() == ' ');
  return fence + (pad ? " " : "") + text + (pad ? " " : "") + fence;
}

rule_help describe(const rule& r) {
  rule_help help;
  // An empty instead marks a user's own pattern, which has no advice to quote.
  if (r.instead.empty()) {
    help.name = "Review" + pascal_words(r.id);
    help.summary = r.id + ": a line that matches a pattern of the scan's own.";
    help.advice =
        "Review the line for IPv4-only code: it matches a pattern of the scan's own pattern files, for which "
        "there is no advice.";
    help.text = help.advice + " The pattern: " + r.pattern + " (" + how_found + ").";
    help.markdown =
        markdown_text(help.advice) + "\n\nThe pattern: " + markdown_code(r.pattern) + " (" + how_found + ").";
    return help;
  }
  help.name = "Replace" + pascal_words(r.id);
  help.summary = r.id + ": " + r.reason + ".";
  help.advice = "Use " + r.instead + ": " + r.reason + ".";
  help.text = help.advice + " Found by the pattern " + r.pattern + " (" + how_found + ").";
  help.markdown = "Use " + markdown_text(r.instead) + ": " + markdown_text(r.reason) + ".\n\nFound by the pattern " +
                  markdown_code(r.pattern) + " (" + how_found + ").";
  return help;
}

rule_help describe_unmatched() {
  rule_help help;
  help.name = "ReviewUnmatchedLine";
  help.summary =
      std::string(unmatched_rule_id) + ": a listed line that no pattern of the results base matches any more.";
  help.advice =
      "Review the line for IPv4-only code. The scan listed it, but none of the pattern copies in the results "
      "base matches its text now, most likely because they were edited after the scan: scan again to get its "
      "rules.";
  help.text = help.advice;
  help.markdown = markdown_text(help.advice);
  return help;
}
