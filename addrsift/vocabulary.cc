#include "vocabulary.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "char_class.h"
#include "interrupt.h"
#include "quiet_text.h"
#include "read_line.h"
#include "regular_file.h"
#include "results_format.h"
#include "safe_files.h"
#include "whole_file.h"
#include "word_list.h"

namespace {
struct marker {
  std::string_view v4, v6;
};
// Written in place of one another.
constexpr std::array<marker, 15> swapped = {{{"ipv4", "ipv6"},
                                             {"IPV4", "IPV6"},
                                             {"IPv4", "IPv6"},
                                             {"Ipv4", "Ipv6"},
                                             {"inet4", "inet6"},
                                             {"INET4", "INET6"},
                                             {"Inet4", "Inet6"},
                                             {"ip4", "ip6"},
                                             {"IP4", "IP6"},
                                             {"Ip4", "Ip6"},
                                             {"in4", "in6"},
                                             {"IN4", "IN6"},
                                             {"v4", "v6"},
                                             {"V4", "V6"},
                                             {"_A", "_AAAA"}}};
// Marked for IPv6 by a 6 after them, at the start of a part of a name
// (ip_print, ip6_print); "in" only as a whole part (sockaddr_in), so that
// index or init are never taken for one. Not a lower-case "inet": it names
// functions of either family as often (ngx_inet_ntop beside ngx_inet6_ntop).
struct insertion {
  std::string_view marker;
  bool whole_part;
};
constexpr std::array<insertion, 6> six_added = {
    {{"ip", false}, {"IP", false}, {"Ip", false}, {"INET", false}, {"in", true}, {"IN", true}}};
// The system's own, which the pattern set names already.
constexpr std::array<std::string_view, 5> standard = {"AF_INET", "PF_INET", "sockaddr_in", "in_addr", "in_pktinfo"};
// A file larger than this is not read for names: no source file is.
constexpr size_t most_read = 16 << 20;

bool part_start(std::string_view name, size_t at) { return at == 0 || name[at - 1] == '_'; }

/// The names name would have as IPv6's; for a name marked by a 6 added,
/// also what it would be as IPv4's, in generic: the name of a pair's
/// generic member (uv_ip_name beside uv_ip4_name and uv_ip6_name).
std::vector<std::string> twins_of(std::string_view name, std::vector<std::string>* v4_twins) {
  std::vector<std::string> twins;
  for (const marker& m : swapped) {
    // "_A" only ends a name (LDNS_RR_TYPE_A).
    if (m.v4 == "_A") {
      if (name.ends_with(m.v4)) twins.push_back(std::string(name) + "AAA");
      continue;
    }
    for (size_t at = name.find(m.v4); at != std::string_view::npos; at = name.find(m.v4, at + 1))
      twins.push_back(std::string(name.substr(0, at)) + std::string(m.v6) + std::string(name.substr(at + m.v4.size())));
  }
  for (const insertion& i : six_added) {
    for (size_t at = name.find(i.marker); at != std::string_view::npos; at = name.find(i.marker, at + 1)) {
      const size_t after = at + i.marker.size();
      const bool whole = after == name.size() || name[after] == '_';
      if (!part_start(name, at) || (!whole && i.whole_part)) continue;
      twins.push_back(std::string(name.substr(0, after)) + "6" + std::string(name.substr(after)));
      v4_twins->push_back(std::string(name.substr(0, after)) + "4" + std::string(name.substr(after)));
    }
  }
  return twins;
}

/// A header's guard or a configuration test (HAVE_NETINET_IN_H beside
/// HAVE_NETINET_IN6_H) says which headers exist, not which family code uses.
bool configuration_name(std::string_view name) {
  return name.ends_with("_H") || name.find("HAVE_") != std::string_view::npos;
}

bool may_be_twin(std::string_view name) { return name.find('6') != std::string_view::npos || name.ends_with("AAAA"); }
bool may_be_v4_twin(std::string_view name) { return name.find('4') != std::string_view::npos; }
}  // namespace

void vocabulary_learner::read(const std::string& path, std::string_view text) {
  const std::string quiet = quiet_text(text);
  const size_t file = paths_.size();
  paths_.push_back(path);
  long line = 1;
  bool in_comment = false;
  for (size_t p = 0; p < quiet.size();) {
    const char c = quiet[p];
    if (c == '\n') {
      ++line;
      ++p;
    } else if (in_comment) {
      if (quiet.compare(p, 2, "*/") == 0) in_comment = false, ++p;
      ++p;
    } else if (quiet.compare(p, 2, "/*") == 0) {
      in_comment = true;
      p += 2;
    } else if (quiet.compare(p, 2, "//") == 0) {
      while (p < quiet.size() && quiet[p] != '\n') ++p;
    } else if (identifier_char(c) && !digit(c)) {
      const size_t start = p;
      while (p < quiet.size() && identifier_char(quiet[p])) ++p;
      const std::string name = quiet.substr(start, p - start);
      if (may_be_twin(name)) v6_names_.insert(name);
      if (may_be_v4_twin(name)) v4_names_.insert(name);
      if (candidates_.contains(name)) continue;
      std::vector<std::string> v4_twins;
      if (!twins_of(name, &v4_twins).empty()) candidates_.emplace(name, candidate{file, line});
    } else if (identifier_char(c)) {
      // A number, with its suffix: no name.
      while (p < quiet.size() && (identifier_char(quiet[p]) || quiet[p] == '.')) ++p;
    } else {
      ++p;
    }
  }
}

std::vector<learned_name> vocabulary_learner::learned() const {
  std::vector<learned_name> names;
  for (const auto& [name, c] : candidates_) {
    if (std::find(standard.begin(), standard.end(), name) != standard.end() || may_be_twin(name) ||
        configuration_name(name))
      continue;
    std::vector<std::string> v4_twins;
    const std::vector<std::string> twins = twins_of(name, &v4_twins);
    if (std::any_of(v4_twins.begin(), v4_twins.end(), [&](const std::string& t) { return v4_names_.contains(t); }))
      continue;
    for (const std::string& twin : twins) {
      if (!v6_names_.contains(twin)) continue;
      names.push_back({name, twin, paths_[c.file] + ":" + std::to_string(c.line)});
      break;
    }
  }
  return names;
}

std::string learned_patterns(const std::vector<learned_name>& names) {
  // One alternation for each form: the matcher then reads a line once for
  // all the names, not once for each.
  std::string words, members;
  for (const learned_name& n : names) {
    std::string& list = results_format::learned_as_member(n.name) ? members : words;
    list += (list.empty() ? "" : "|") + n.name;
  }
  std::string text;
  if (!words.empty()) text += word_list_pattern(whole_word_list, words) + "\n";
  if (!members.empty()) text += word_list_pattern(member_word_list, members) + "\n";
  return text;
}

std::string learned_patterns_path(const scan_run& run) {
  return run.config_dir + "/" + results_format::learned_patterns;
}

std::string learned_names_path(const scan_run& run) { return run.config_dir + "/" + results_format::learned_names; }

bool learn_vocabulary(const scan_run& run, run_end* end) {
  FILE* list = fopen_no_follow(run.state_path[all_files], "r");
  if (!list) return cannot_access(end, run.state_path[all_files]);
  vocabulary_learner learner;
  // Where a name was learned is said as from the search root, as the report says paths.
  const size_t root =
      run.single_file || run.search_root == "/" ? run.search_root.rfind('/') + 1 : run.search_root.size() + 1;
  for (std::string path; read_line(list, path);) {
    open_refusal refusal;
    const int fd = open_regular_file(path, links_refused::whole_path, &refusal);
    if (fd < 0) continue;  // the scan says why, when it comes to the file
    std::string text;
    const bool read = read_all(fd, &text, most_read + 1);
    close(fd);
    if (read && text.size() <= most_read) learner.read(path.size() > root ? path.substr(root) : path, text);
  }
  fclose(list);
  const std::vector<learned_name> learned = learner.learned();
  const std::string patterns = learned_patterns(learned);
  std::string names;
  for (const learned_name& n : learned) names += results_format::learned_line({n.name, n.twin, n.where}) + "\n";
  const std::string names_path = learned_names_path(run);
  const std::string patterns_path = learned_patterns_path(run);
  // The patterns go in last, in one step: a base that has them has the names too.
  if (!write_whole_file(names_path, names)) return cannot_write(end, names_path, errno);
  const std::string fresh = replacement_of(patterns_path);
  // A signal meanwhile leaves nothing behind: the next run learns again.
  interrupt::add_temporary(fresh.c_str());
  const bool written = write_whole_file(fresh, patterns) && rename(fresh.c_str(), patterns_path.c_str()) == 0;
  const int error = errno;
  if (!written) unlink(fresh.c_str());
  interrupt::remove_temporary(fresh.c_str());
  return written || cannot_write(end, patterns_path, error);
}
