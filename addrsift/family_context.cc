/*
 * Sorts a file's primary hits with three pattern sets: the family patterns, the other primary
 * patterns joined with the learned ones, and the IPv6 names. load builds the sets once per object,
 * and settle then only reads them, file by file. Until load has stored them, settle leaves both
 * hit strings as they are.
 */
#include "family_context.h"

#include <cerrno>
#include <map>
#include <set>

#include "read_line.h"
#include "results_format.h"
#include "text_locale.h"
#include "vocabulary.h"
#include "whole_file.h"

namespace {
// What says a file handles IPv6 addresses; a project's prefix is let
// through (ares_in6_addr).
constexpr std::string_view ipv6_words =
    "(^|[^A-Za-z0-9])(AF_INET6|PF_INET6|sockaddr_in6|in6_addr|INET6_ADDRSTRLEN)([^A-Za-z0-9_]|$)\n";
}  // namespace

bool family_context::load(const scan_run& run, run_end* end) {
  const std::string family_path = family_patterns_path(run);
  std::string family, primary, learned;
  // A missing family file is no failure: the sets stay null and settle does nothing.
  if (!read_whole_file(family_path, family)) return errno == ENOENT || cannot_access(end, family_path);
  if (family.empty()) return true;
  if (!read_whole_file(run.config_copy[::primary], primary)) return cannot_access(end, run.config_copy[::primary]);
  if (!read_whole_file(learned_patterns_path(run), learned)) return cannot_access(end, learned_patterns_path(run));
  std::set<std::string_view> family_lines;
  for (std::string_view rest = family; !rest.empty();) family_lines.insert(take_line(rest));
  std::string others;
  for (std::string_view rest = primary; !rest.empty();)
    if (const std::string_view line = take_line(rest); !family_lines.contains(line)) (others += line) += '\n';
  const text_encoding encoding = environment_encoding();
  // Where the built-in matcher cannot promise grep's answer, neither engine
  // moves a hit: both write the same bytes.
  if (encoding == text_encoding::unsupported) return true;
  auto f = std::make_unique<egrep_patterns>(family, encoding);
  // others is empty or ends in a newline, so its last pattern cannot run into the first learned
  // one.
  auto o = std::make_unique<egrep_patterns>(others + learned, encoding);
  auto v = std::make_unique<egrep_patterns>(std::string(ipv6_words), encoding);
  // Stored all together or not at all, since settle tests family_ alone before using the three.
  if (f->usable() && o->usable() && v->usable()) family_ = std::move(f), others_ = std::move(o), ipv6_ = std::move(v);
  return true;
}

void family_context::settle(std::string_view text, std::string* primary, std::string* secondary) const {
  if (!family_ || primary->empty() || !family_->searchable(text)) return;
  const locale_scope locale;
  std::string kept, moved;
  for (std::string_view rest = *primary; !rest.empty();) {
    const std::string_view line = take_line(rest);
    const std::string_view body = results_format::result_text(line);
    const bool family_only = family_->searchable(body) && family_->matches(body) && !others_->matches(body);
    ((family_only ? moved : kept) += line) += '\n';
  }
  // The whole text is searched only for a file with such a hit.
  std::string found;
  // primary is still untouched here, so a text that cannot be searched in process keeps its hits.
  if (moved.empty() || !ipv6_->search(text, &found) || found.empty()) return;
  *primary = kept;
  // Keyed by line number to keep the order: secondary 4 and 9 with moved 7 gives 4, 7, 9. For a
  // number already there, emplace keeps the secondary line.
  std::map<long, std::string> hits = results_format::results_by_number(*secondary);
  for (auto& [n, line] : results_format::results_by_number(moved)) hits.emplace(n, std::move(line));
  *secondary = results_format::numbered_results(hits);
}
