#include "vocabulary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <thread>

#include "char_class.h"
#include "declarations.h"
#include "interrupt.h"
#include "quiet_text.h"
#include "read_line.h"
#include "regular_file.h"
#include "results_format.h"
#include "safe_files.h"
#include "settings.h"
#include "tools.h"
#include "whole_file.h"
#include "word_list.h"

namespace {
struct marker {
  std::string_view v4, v6;
};
// Written in place of one another.
constexpr std::array<marker, 14> swapped = {{{"ipv4", "ipv6"},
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
                                             {"V4", "V6"}}};
// Marked for IPv6 by a 6 after them, at the start of a part of a name
// (ip_print, ip6_print; ares_addrttl, ares_addr6ttl; icmp_input,
// icmp6_input); "in" only as a whole
// part (sockaddr_in), so that index or init are never taken for one. Not a
// lower-case "inet": it names functions of either family as often
// (ngx_inet_ntop beside ngx_inet6_ntop).
struct insertion {
  std::string_view marker;
  bool whole_part;
};
constexpr std::array<insertion, 9> six_added = {{{"ip", false},
                                                 {"IP", false},
                                                 {"Ip", false},
                                                 {"INET", false},
                                                 {"in", true},
                                                 {"IN", true},
                                                 {"addr", false},
                                                 {"icmp", false},
                                                 {"ICMP", false}}};
// A DNS record's A, the IPv4 half of the A/AAAA pair, as a whole part of a
// name (ADDITIONAL_A_SECTION beside ADDITIONAL_AAAA_SECTION, in_a beside
// in_aaaa), so that a variable a or a word such as DATA is never one.
constexpr std::array<marker, 2> record_parts = {{{"A", "AAAA"}, {"a", "aaaa"}}};

/// Where part stands in name as a whole part, between underscores or the
/// name's ends.
std::vector<size_t> whole_parts(std::string_view name, std::string_view part) {
  std::vector<size_t> at;
  for (size_t i = name.find(part); i != std::string_view::npos; i = name.find(part, i + 1))
    if ((i == 0 || name[i - 1] == '_') && (i + part.size() == name.size() || name[i + part.size()] == '_'))
      at.push_back(i);
  return at;
}

// The system's own, which the pattern set names already.
constexpr std::array<std::string_view, 5> standard = {"AF_INET", "PF_INET", "sockaddr_in", "in_addr", "in_pktinfo"};
// The system's IPv4 types, which a project's names are declared with.
constexpr std::array<std::string_view, 15> ipv4_types = {"in_addr_t",
                                                         "struct in_addr",
                                                         "struct sockaddr_in",
                                                         "struct ip_mreq",
                                                         "struct ip_mreqn",
                                                         "struct ip_mreq_source",
                                                         "struct in_pktinfo",
                                                         "struct iphdr",
                                                         "struct ip",
                                                         "struct icmphdr",
                                                         "struct icmp",
                                                         "struct icmp_hdr",
                                                         "struct icmp_echo_hdr",
                                                         "struct igmp",
                                                         "struct ip_opts"};
// Kept for each name; one declared with more types is no IPv4 name anyway.
constexpr size_t most_types = 4;
constexpr size_t most_function_types = 16;
// A macro whose body names more than this is no alias of an IPv4 thing.
constexpr size_t most_macro_names = 8;
// A dotted literal in a macro of one of these names is a version or an
// object identifier, not an address.
constexpr std::array<std::string_view, 4> no_address_words = {"VERSION", "Version", "version", "OID"};
// A part of every name the 32-bit address rule takes (peer_ip, netmask, addr).
constexpr std::array<std::string_view, 5> address_parts = {"ddr", "ip", "Ip", "IP", "ask"};
// Macro bodies repeat (a header's 0, 1 and attribute lists, a register
// set's offsets, a generated table's entries): what the patterns said of
// bodies of this many bytes in all is kept for each learner.
constexpr size_t body_bytes_kept = 4 << 20;
// The body of a learned macro shown as why, at most this long.
constexpr size_t shown_body = 60;
// A file larger than this is not read for names: no source file is.
constexpr size_t most_read = 16 << 20;

bool part_start(std::string_view name, size_t at) { return at == 0 || name[at - 1] == '_'; }

/// The names name would have as IPv6's; for a name marked by a 6 added,
/// also what it would be as IPv4's, in generic: the name of a pair's
/// generic member (uv_ip_name beside uv_ip4_name and uv_ip6_name).
std::vector<std::string> twins_of(std::string_view name, std::vector<std::string>* v4_twins) {
  std::vector<std::string> twins;
  for (const marker& m : swapped) {
    for (size_t at = name.find(m.v4); at != std::string_view::npos; at = name.find(m.v4, at + 1)) {
      // The 4 of a larger number (v40) is none.
      const size_t after = at + m.v4.size();
      if (after < name.size() && digit(name[after])) continue;
      twins.push_back(std::string(name.substr(0, at)) + std::string(m.v6) + std::string(name.substr(after)));
    }
  }
  // A name that is all one part (a) is a word of its own, no record's.
  if (name.find('_') != std::string_view::npos)
    for (const marker& m : record_parts)
      for (size_t at : whole_parts(name, m.v4))
        twins.push_back(std::string(name.substr(0, at)) + std::string(m.v6) + std::string(name.substr(at + 1)));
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

bool may_be_twin(std::string_view name) {
  return name.find('6') != std::string_view::npos ||
         std::any_of(record_parts.begin(), record_parts.end(),
                     [&](const marker& m) { return !whole_parts(name, m.v6).empty(); });
}

/// Whether a name marks an IPv6 thing (in6_addr, NA_INET6, LDNS_RR_TYPE_AAAA):
/// a macro that names one serves both families.
bool names_ipv6(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.ends_with("AAAA")) return true;
    for (const marker& m : swapped)
      if (name.find(m.v6) != std::string::npos) return true;
  }
  return false;
}

template <size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

std::string shown(std::string body) {
  if (body.size() > shown_body) body = body.substr(0, shown_body) + "...";
  std::replace(body.begin(), body.end(), '\t', ' ');
  return body;
}
bool may_be_v4_twin(std::string_view name) { return name.find('4') != std::string_view::npos; }

// Words that say IPv4 alone, with no twin to compare: a project's type
// named with one (struct ipv4_addr, struct ipv4ll_state) is IPv4's.
constexpr std::array<std::string_view, 7> ipv4_words = {"ipv4", "IPv4", "IPV4", "Ipv4", "inet4", "INET4", "Inet4"};

/// A type's name without its tag (struct ipv4_addr: ipv4_addr).
std::string_view untagged(std::string_view type) {
  for (std::string_view tag : {"struct ", "union "})
    if (type.starts_with(tag)) return type.substr(tag.size());
  return type.find(' ') == std::string_view::npos ? type : std::string_view();
}

/// Whether any of the words stands in name, as a part of it or inside one.
template <size_t n>
bool holds_any(std::string_view name, const std::array<std::string_view, n>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return name.find(w) != std::string_view::npos; });
}

// An address written as a bare number says so only by its macro's name
// (#define LINKLOCAL_ADDR 0xa9fe0000); a device's register address in the
// same form (UART_BASE_ADDR 0x40001000) lies outside the ranges addresses
// are written in: loopback, private and link-local, as the sharp set's
// htonl rule has them.
constexpr std::array<std::string_view, 5> address_macro_words = {"ADDR", "Addr", "addr", "NET", "GROUP"};
constexpr std::array<std::string_view, 5> address_number_starts = {"7f", "0a", "ac1", "c0a8", "a9fe"};

bool address_definition(std::string_view name, std::string_view body) {
  if (!holds_any(name, address_macro_words)) return false;
  const auto trim = [&] {
    while (!body.empty() && blank(body.front())) body.remove_prefix(1);
    while (!body.empty() && blank(body.back())) body.remove_suffix(1);
  };
  trim();
  if (body.size() > 2 && body.front() == '(' && body.back() == ')') {
    body = body.substr(1, body.size() - 2);
    trim();
  }
  while (!body.empty() && (body.back() == 'u' || body.back() == 'U' || body.back() == 'l' || body.back() == 'L'))
    body.remove_suffix(1);
  if (body.size() != 10 || body[0] != '0' || (body[1] != 'x' && body[1] != 'X')) return false;
  std::string digits;
  for (char c : body.substr(2)) {
    if (!hex_digit(c)) return false;
    digits += c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::any_of(address_number_starts.begin(), address_number_starts.end(),
                     [&](std::string_view start) { return digits.starts_with(start); });
}

// A structure so named holds a protocol's header.
constexpr std::array<std::string_view, 4> header_words = {"hdr", "Hdr", "header", "Header"};

// Said as a part of a name of its own (ip4_addr_t, netif_ip4_addr,
// ip4addr_ntoa, IP4_ADDR), not inside a word or a number (ip46, chip4).
constexpr std::array<std::string_view, 3> ipv4_parts = {"ip4", "IP4", "Ip4"};

bool names_ipv4_part(std::string_view name) {
  for (std::string_view w : ipv4_parts)
    for (size_t at = name.find(w); at != std::string_view::npos; at = name.find(w, at + 1))
      if (part_start(name, at) && (at + w.size() == name.size() || !digit(name[at + w.size()]))) return true;
  return false;
}

bool named_ipv4(std::string_view name) {
  return !names_ipv6({std::string(name)}) && (names_ipv4_part(name) || holds_any(name, ipv4_words));
}

/// Whether the members of an IPv4 structure are IPv4 things: not those of
/// one merely named for IPv4 (struct ipv4ll_state, whose flags and counters
/// are no address), unless it is named a header (struct rte_ipv4_hdr),
/// whose members are the protocol's fields.
bool member_of_ipv4(std::string_view structure) {
  const std::string_view name = untagged(structure);
  return !named_ipv4(name) || holds_any(name, header_words);
}

/// Whether a local's type may turn out a project's IPv4 type once the
/// whole tree is read (mDNSv4Addr, a twin of mDNSv6Addr): it is named
/// with a 4.
bool may_be_ipv4_type(std::string_view type) {
  const std::string_view name = untagged(type);
  return !name.empty() && may_be_v4_twin(name);
}

/// Where a name holds a 4 that is no part of a number (multicastSocket4,
/// sock4_fd; not the 4 of XXH64 or uint64_t).
std::vector<size_t> lone_fours(std::string_view name) {
  std::vector<size_t> at;
  for (size_t i = name.find('4'); i != std::string_view::npos; i = name.find('4', i + 1))
    if ((i == 0 || !digit(name[i - 1])) && (i + 1 == name.size() || !digit(name[i + 1]))) at.push_back(i);
  return at;
}

std::string with_digit(std::string_view name, size_t at, char d) {
  std::string s(name);
  s[at] = d;
  return s;
}

/// Whether one of the types a name is declared with is an IPv6 one
/// (struct in6_addr, struct ares_addr6ttl).
template <typename Typed>
bool any_ipv6_type(const Typed& entry) {
  return std::any_of(entry.types.begin(), entry.types.end(), [](const auto& type) {
    return names_ipv6({type.first}) || std::any_of(six_added.begin(), six_added.end(), [&](const insertion& i) {
             return type.first.find(std::string(i.marker) + "6") != std::string::npos;
           });
  });
}
}  // namespace

void vocabulary_learner::read(const std::string& path, std::string_view text) {
  const std::string quiet = quiet_text(text);
  const size_t file = paths_.size();
  paths_.push_back(path);
  const declarations found = ::read_declarations(quiet);
  read_twins(file, found.uses);
  read_declarations(file, found);
}

void vocabulary_learner::read_twins(size_t file, const std::vector<name_use>& uses) {
  read_runs(uses);
  for (const auto& [view, line] : uses) {
    std::string name(view);
    // Each name is looked at once, where it is first written.
    if (!examined_.back().insert(name).second) continue;
    if (may_be_twin(name)) v6_names_.insert(name);
    if (may_be_v4_twin(name)) v4_names_.insert(name);
    std::vector<std::string> v4_twins;
    if (!twins_of(name, &v4_twins).empty() || !lone_fours(name).empty())
      candidates_.emplace(name, candidate{file, line});
  }
}

void vocabulary_learner::read_runs(const std::vector<name_use>& uses) {
  // Most texts hold no IPv4 marker's 4: the names are gathered only then.
  const auto has_marker = [](std::string_view name) {
    return name.find('4') != std::string_view::npos &&
           std::any_of(swapped.begin(), swapped.end(),
                       [&](const marker& m) { return name.find(m.v4) != std::string_view::npos; });
  };
  if (std::none_of(uses.begin(), uses.end(), [&](const name_use& use) { return has_marker(use.name); })) return;
  // Only names with a digit can stand in a run.
  std::unordered_set<std::string_view> numbers;
  for (const name_use& use : uses)
    if (use.name.find_first_of("0123456789") != std::string_view::npos) numbers.insert(use.name);
  for (const std::string_view name : numbers)
    for (const marker& m : swapped)
      for (size_t at = name.find(m.v4); at != std::string_view::npos; at = name.find(m.v4, at + 1)) {
        const size_t four = at + m.v4.size() - 1;
        if (numbers.contains(with_digit(name, four, '3')) && numbers.contains(with_digit(name, four, '5')))
          numbered_.emplace(name);
      }
}

void vocabulary_learner::add_type(typed& entry, const std::string& type, candidate where, bool function) {
  for (std::string_view tag : {"struct ", "union ", "enum "})
    if (type.starts_with(tag)) tags_.insert(type.substr(tag.size()));
  if (entry.mixed) return;
  // A function is learned for any one IPv4 type it takes; a name, only
  // when it has no other.
  if (function && (keyword_type(type) || entry.types.size() == most_function_types)) return;
  if (!function && (keyword_type(type) || entry.types.size() == most_types)) {
    entry.mixed = true;
    entry.types.clear();
    entry.types.shrink_to_fit();
    return;
  }
  for (const auto& [known, first] : entry.types)
    if (known == type) return;
  entry.types.emplace_back(type, where);
}

void vocabulary_learner::add_member(member& entry, const std::string& structure, candidate where, size_t count) {
  if (entry.count == 0) entry.structure = structure, entry.first = where;
  entry.mixed = entry.mixed || entry.structure != structure;
  entry.count += count;
}

bool vocabulary_learner::primary_matches(std::string_view text) const {
  return primary_ && primary_->searchable(text) && primary_->matches(text);
}

bool vocabulary_learner::body_matches(const std::string& body) {
  if (const auto known = bodies_matched_.find(body); known != bodies_matched_.end()) return known->second;
  const bool matches = primary_matches(body);
  // Each entry costs its body and about as much again in the table.
  const size_t cost = 2 * body.size() + 64;
  if (body_bytes_ + cost > body_bytes_kept) {
    bodies_matched_.clear();
    body_bytes_ = 0;
  }
  if (cost <= body_bytes_kept) {
    bodies_matched_.emplace(body, matches);
    body_bytes_ += cost;
  }
  return matches;
}

bool vocabulary_learner::address_number(const std::string& type, const std::string& name) const {
  // Most names say no address, and are told so without a search.
  if (type.find(' ') != std::string::npos || !holds_any(name, address_parts)) return false;
  return primary_matches(type + " " + name + ";");
}

void vocabulary_learner::read_declarations(size_t file, const declarations& found) {
  for (const declaration& d : found.names) {
    typed& entry = declared_[d.name];
    ++entry.count;
    add_type(entry, d.type, {file, d.line}, false);
  }
  for (const declaration& d : found.members) {
    add_member(members_[d.name], d.type, {file, d.line}, 1);
    // The structure's own lines are IPv4 code (nd_uint8_t ip_tos; in
    // struct ip), though a printer's local ip_tos keeps the name unlearned.
    if (one_of(d.type, ipv4_types) || may_be_ipv4_type(d.type)) member_lines_.push_back({file, d.name, d.type, d.line});
  }
  for (const declaration& d : found.typedefs) typedefs_.emplace(d.name, d.type);
  for (const declaration& d : found.returns) add_type(returns_[d.name], d.type, {file, d.line}, true);
  for (const declaration& d : found.returns) functions_.emplace(d.name, function{{file, d.line}, d.parameters});
  for (const declaration& d : found.takes) add_type(takes_[d.name], d.type, {file, d.line}, true);
  for (const declaration& d : found.fixed_family)
    fixed_family_.emplace(d.name, std::pair{candidate{file, d.line}, d.type});
  // A function's own IPv4 names: those its every declaration in one block
  // gives an IPv4 type, where no other declaration of the name holds.
  struct in_body {
    std::string type;
    long from;
    bool ipv4;
    bool sure;  // of the system's types, or a 32-bit address: not one learned later
  };
  std::map<std::pair<long, std::string>, in_body> bodies;  // by the block's last line and the name
  for (const local_declaration& l : found.locals) {
    const bool sure = one_of(l.type, ipv4_types) || address_number(l.type, l.name);
    const bool ipv4 = sure || may_be_ipv4_type(l.type);
    auto [at, added] = bodies.try_emplace({l.end, l.name}, in_body{l.type, l.line, ipv4, sure});
    if (added) continue;
    at->second.ipv4 = at->second.ipv4 && ipv4;
    at->second.sure = at->second.sure && sure;
    at->second.from = std::min(at->second.from, l.line);
  }
  // The lines each other declaration holds in, by their first: one an
  // IPv4 name's lines overlap shadows it or is shadowed (struct in_addr a
  // beside a long a in a block within).
  struct spans {
    std::vector<std::pair<long, long>> lines;
    std::vector<long> last;  // the latest end among lines[0..i]
  };
  std::unordered_map<std::string_view, spans> others;
  for (const auto& [key, body] : bodies)
    if (!body.ipv4) others[key.second].lines.emplace_back(body.from, key.first);
  for (auto& [name, o] : others) {
    std::sort(o.lines.begin(), o.lines.end());
    for (const auto& [from, to] : o.lines) o.last.push_back(o.last.empty() ? to : std::max(o.last.back(), to));
  }
  const auto overlapped = [&](const std::string& name, long from, long to) {
    const auto o = others.find(name);
    if (o == others.end()) return false;
    const auto starts = std::upper_bound(o->second.lines.begin(), o->second.lines.end(), std::pair{to, LONG_MAX});
    return starts != o->second.lines.begin() && o->second.last[starts - o->second.lines.begin() - 1] >= from;
  };
  for (const auto& [key, body] : bodies)
    if (body.ipv4 && !overlapped(key.second, body.from, key.first))
      locals_.push_back({file, key.second, body.type, body.from, key.first, body.sure});
  for (const macro_definition& m : found.macros) {
    if (m.function_like) function_macros_.insert(m.name);
    if (configuration_name(m.name)) continue;
    // Each definition must be IPv4's: one that names an IPv6 thing, says a
    // version, or is code of its own (a long body) makes the macro no IPv4
    // name, wherever the others stand.
    if (names_ipv6({m.name}) || names_ipv6(m.names) || m.names.size() > most_macro_names ||
        holds_any(m.name, no_address_words))
      other_macros_.insert(m.name);
    else if (body_matches(m.body) || address_definition(m.name, m.body))
      address_macros_.emplace(m.name, std::pair{candidate{file, m.line}, m.body});
    else if (!m.names.empty())
      macros_.push_back({m.name, m.names, {file, m.line}});
    else
      other_macros_.insert(m.name);
  }
}

bool vocabulary_learner::examined(const std::string& name) const {
  return std::any_of(examined_.begin(), examined_.end(), [&](const auto& part) { return part.contains(name); });
}

void vocabulary_learner::merge(vocabulary_learner&& later) {
  const size_t offset = paths_.size();
  const auto moved = [&](candidate c) { return candidate{c.file + offset, c.line}; };
  for (std::string& path : later.paths_) paths_.push_back(std::move(path));
  std::move(later.examined_.begin(), later.examined_.end(), std::back_inserter(examined_));
  // Where a name is new here, its entry is moved over, not copied: the
  // merge then costs what the names both parts hold, and later is left
  // nearly empty.
  for (auto& [name, c] : later.candidates_) c = moved(c);
  candidates_.merge(later.candidates_);
  v6_names_.merge(later.v6_names_);
  v4_names_.merge(later.v4_names_);
  numbered_.merge(later.numbered_);
  // Each type in the order the texts give it, as one reader would have met them.
  // An entry of from new to into is moved over; one into has too is combined.
  const auto merge_entries = [](auto& into, auto& from, const auto& combine) {
    for (auto at = from.begin(); at != from.end();) {
      const auto next = std::next(at);
      if (const auto here = into.find(at->first); here != into.end())
        combine(here->second, at->second);
      else
        into.insert(from.extract(at));
      at = next;
    }
  };
  const auto merge_types = [&](auto& into, auto& from, bool function) {
    for (auto& [name, t] : from)
      for (auto& type : t.types) type.second = moved(type.second);
    merge_entries(into, from, [&](typed& entry, const typed& t) {
      if (t.mixed && !function) {
        entry.mixed = true;
        entry.types.clear();
      }
      for (const auto& [type, c] : t.types) add_type(entry, type, c, function);
      entry.count += t.count;
    });
  };
  merge_types(declared_, later.declared_, false);
  for (auto& [name, m] : later.members_) m.first = moved(m.first);
  merge_entries(members_, later.members_, [&](member& entry, const member& m) {
    if (m.mixed) entry.mixed = true;
    add_member(entry, m.structure, m.first, m.count);
  });
  // Entries that keep where they were found first: those new here moved over.
  const auto merge_found = [&](auto& into, auto& from) {
    for (auto& [name, found] : from) found.first = moved(found.first);
    into.merge(from);
  };
  merge_types(returns_, later.returns_, true);
  merge_found(functions_, later.functions_);
  merge_types(takes_, later.takes_, true);
  typedefs_.merge(later.typedefs_);
  merge_found(address_macros_, later.address_macros_);
  merge_found(fixed_family_, later.fixed_family_);
  for (macro& m : later.macros_) macros_.push_back({std::move(m.name), std::move(m.names), moved(m.where)});
  other_macros_.merge(later.other_macros_);
  function_macros_.merge(later.function_macros_);
  tags_.merge(later.tags_);
  const auto append_in_order = [&](auto& into, auto& from) {
    for (auto& entry : from) {
      entry.file += offset;
      into.push_back(std::move(entry));
    }
  };
  append_in_order(locals_, later.locals_);
  append_in_order(member_lines_, later.member_lines_);
}

std::vector<learned_name> vocabulary_learner::learned() const {
  std::map<std::string, learned_name> names;
  // A name's twin may stand for a family of names (BSD_AF_INET beside
  // BSD_AF_INET6_BSD and BSD_AF_INET6_FREEBSD); a one-part name has too many.
  const auto family_of = [&](const std::string& twin) -> const std::string* {
    const std::string prefix = twin + "_";
    const auto next = v6_names_.lower_bound(prefix);
    return next != v6_names_.end() && next->starts_with(prefix) ? &*next : nullptr;
  };
  const auto learn = [&](const std::string& name, const std::string& why, candidate c) {
    // A name with a byte a word list cannot hold (GCC's '$') would read as
    // a regular expression of another meaning, and one that costs every
    // line a search of its own.
    if (!std::all_of(name.begin(), name.end(), word_list_char)) return;
    names.emplace(name, learned_name{name, why, paths_[c.file] + ":" + std::to_string(c.line)});
  };
  for (const auto& [name, c] : candidates_) {
    if (one_of(name, standard) || may_be_twin(name) || configuration_name(name) || numbered_.contains(name)) continue;
    // A name whose twin only adds a 6 (ipaddr, ip6addr) is an address's
    // name, not a 4's; declared as a number or text somewhere too (char
    // ipaddr[46] beside a member ipaddr), it is no IPv4 name there.
    if (const auto d = declared_.find(name);
        name.find('4') == std::string::npos && d != declared_.end() && d->second.mixed)
      continue;
    std::vector<std::string> v4_twins;
    const std::vector<std::string> twins = twins_of(name, &v4_twins);
    if (std::any_of(v4_twins.begin(), v4_twins.end(), [&](const std::string& t) { return v4_names_.contains(t); }))
      continue;
    for (const std::string& twin : twins) {
      const std::string* member = v6_names_.contains(twin)              ? &twin
                                  : name.find('_') != std::string::npos ? family_of(twin)
                                                                        : nullptr;
      if (member == nullptr) continue;
      // One the patterns find already (INET_ADDRSTRLEN) needs no rule of its own.
      if (!primary_matches(name)) learn(name, *member, c);
      break;
    }
  }
  // A function beside one of its name and a 6 that takes as many
  // parameters (addrtostr, addrtostr6) is the pair's IPv4 half; one that
  // takes another (the family: ares_inet_pton) or has a third with a 4
  // serves both.
  for (const auto& [name, f] : functions_) {
    const auto six = functions_.find(name + "6");
    if (!may_be_twin(name) && six != functions_.end() && six->second.parameters == f.parameters &&
        !functions_.contains(name + "4"))
      learn(name, name + "6", f.first);
  }

  // A project's name that says IPv4 in so many words (struct ipv4_addr,
  // ipv4ll_start, RTDF_IPV4LL), its IPv6 half kept in files of its own or
  // never written.
  // Most (ipv4_addr, NET_IPV4_CONF) the patterns find already; a type so
  // named is IPv4's whether learned or not.
  for (const auto& [name, c] : candidates_)
    if (named_ipv4(name) && !configuration_name(name) && !one_of(name, standard) && !primary_matches(name))
      learn(name, "named for IPv4", c);

  std::vector<std::string> so_far;
  for (const auto& [name, n] : names) so_far.push_back(name);
  const std::set<std::string> types = types_of(so_far);

  // A name the patterns find already, or that is a type itself, needs no rule of its own.
  const auto learnable = [&](const std::string& name) {
    return !names.contains(name) && !types.contains(name) && !tags_.contains(name) && !one_of(name, standard) &&
           !configuration_name(name) && !primary_matches(name);
  };
  for (const auto& [name, t] : declared_) {
    if (t.mixed || t.types.empty()) continue;
    if (std::all_of(t.types.begin(), t.types.end(), [&](const auto& type) { return types.contains(type.first); }) &&
        learnable(name))
      learn(name, "declared as " + t.types[0].first, t.types[0].second);
  }
  // The members of an IPv4 structure (the IPv4 header's, ICMP's), where
  // the name is declared nowhere else.
  for (const auto& [name, m] : members_) {
    const auto declared = declared_.find(name);
    if (!m.mixed && types.contains(m.structure) && member_of_ipv4(m.structure) && declared != declared_.end() &&
        declared->second.count == m.count && learnable(name))
      learn(name, "a member of " + m.structure, m.first);
  }
  for (const auto& [list, verb] : {std::pair{&returns_, "returns "}, std::pair{&takes_, "takes "}}) {
    for (const auto& [name, t] : *list) {
      const auto ipv4 =
          std::find_if(t.types.begin(), t.types.end(), [&](const auto& type) { return types.contains(type.first); });
      // One that takes an IPv6 type as well serves both families.
      if (ipv4 != t.types.end() && !any_ipv6_type(t) && learnable(name)) learn(name, verb + ipv4->first, ipv4->second);
    }
  }
  // The IPv4 form of a call that takes the family (gethostbyname of
  // gethostbyname2); one that takes an IPv6 type as well serves both.
  for (const auto& [name, found] : fixed_family_) {
    const auto takes = takes_.find(name);
    if ((takes == takes_.end() || !any_ipv6_type(takes->second)) && learnable(name))
      learn(name, "calls " + found.second + " with AF_INET", found.first);
  }
  // A lone 4 whose name with a 6 is written too, and with no other digit
  // (multicastSocket4 beside multicastSocket6; not x4 of x0 to x7, nor B4
  // beside B2 and B6): the pair of families, with no word for it; not a
  // macro with parameters, whose 4 counts them (CONCAT4 beside CONCAT6).
  // Last of the names, so that one learned for its type says so.
  for (const auto& [name, c] : candidates_) {
    if (one_of(name, standard) || may_be_twin(name) || configuration_name(name) || function_macros_.contains(name))
      continue;
    const auto pair = [&](size_t at) {
      if (!v6_names_.contains(with_digit(name, at, '6'))) return false;
      for (char d : std::string_view("01235789"))
        if (examined(with_digit(name, at, d))) return false;
      return true;
    };
    const std::vector<size_t> fours = lone_fours(name);
    // learnable() runs the primary patterns: the pair is looked for first.
    if (const auto at = std::find_if(fours.begin(), fours.end(), pair); at != fours.end() && learnable(name))
      learn(name, with_digit(name, *at, '6'), c);
  }
  // A macro's definitions that name no learned thing yet; it is learned
  // when none is left, until no more is learned (a macro of a macro).
  std::unordered_map<std::string, size_t> unsettled;
  for (const macro& m : macros_) ++unsettled[m.name];
  const auto settled = [&](const std::string& name) {
    return !other_macros_.contains(name) && !unsettled.contains(name) && learnable(name);
  };
  for (const auto& [name, found] : address_macros_)
    if (settled(name)) learn(name, "defined as " + shown(found.second), found.first);
  // Each definition is looked at once, and again when a macro its body
  // names is learned: a chain of macros costs its length, in any order.
  std::unordered_map<std::string, std::vector<size_t>> users;  // of each macro's name, the definitions naming it
  for (size_t i = 0; i < macros_.size(); ++i)
    for (const std::string& n : macros_[i].names)
      if (unsettled.contains(n) || address_macros_.contains(n)) users[n].push_back(i);
  std::vector<bool> done(macros_.size());
  std::deque<size_t> waiting(macros_.size());
  for (size_t i = 0; i < macros_.size(); ++i) waiting[i] = i;
  for (; !waiting.empty(); waiting.pop_front()) {
    const macro& m = macros_[waiting.front()];
    if (done[waiting.front()]) continue;
    const auto used = std::find_if(m.names.begin(), m.names.end(), [&](const std::string& n) {
      // A name searched only as a member (v4, in) is too common a word to tell.
      return (names.contains(n) && !results_format::learned_as_member(n)) || types.contains(n);
    });
    if (used == m.names.end()) continue;
    done[waiting.front()] = true;
    if (--unsettled[m.name] > 0) continue;
    unsettled.erase(m.name);
    if (!settled(m.name)) continue;
    const auto address = address_macros_.find(m.name);
    if (address != address_macros_.end())
      learn(m.name, "defined as " + shown(address->second.second), address->second.first);
    else
      learn(m.name, "a macro for " + *used, m.where);
    if (const auto found = users.find(m.name); found != users.end())
      waiting.insert(waiting.end(), found->second.begin(), found->second.end());
  }

  std::vector<learned_name> sorted;
  for (auto& [name, n] : names) sorted.push_back(std::move(n));
  return sorted;
}

std::set<std::string> vocabulary_learner::types_of(const std::vector<std::string>& learned) const {
  // The IPv4 types: the system's, the project's own learned by their twins
  // or names, and the typedefs of either, followed to the end of their chains.
  std::set<std::string> types(ipv4_types.begin(), ipv4_types.end());
  // A learned name is a type when the project tags or typedefs it as one.
  const auto add = [&](const std::string& name) {
    types.insert("struct " + name);
    types.insert("union " + name);
    if (typedefs_.contains(name)) types.insert(name);
  };
  for (const std::string& name : learned) add(name);
  for (const std::string& name : tags_)
    if (named_ipv4(name)) add(name);
  // A structure so named is one where it is defined, used or not.
  for (const auto& [name, m] : members_)
    if (const std::string_view tag = untagged(m.structure); named_ipv4(tag)) add(std::string(tag));
  for (const auto& [name, meaning] : typedefs_)
    if (named_ipv4(name)) add(name);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [alias, meaning] : typedefs_)
      if (types.contains(meaning) && types.insert(alias).second) grew = true;
  }
  return types;
}

std::vector<results_format::local_entry> vocabulary_learner::learned_locals(
    const std::vector<learned_name>& learned) const {
  std::set<std::string> everywhere;
  std::vector<std::string> all;
  for (const learned_name& n : learned) {
    all.push_back(n.name);
    if (!results_format::learned_as_member(n.name)) everywhere.insert(n.name);
  }
  const std::set<std::string> types = types_of(all);
  std::vector<results_format::local_entry> locals;
  for (const local& l : locals_)
    if (!everywhere.contains(l.name) && (l.sure || types.contains(l.type)))
      locals.push_back({l.name, "declared as " + l.type, l.from, l.to, paths_[l.file]});
  for (const member_line& m : member_lines_)
    if (!everywhere.contains(m.name) && types.contains(m.structure) && member_of_ipv4(m.structure))
      locals.push_back({m.name, "a member of " + m.structure, m.line, m.line, paths_[m.file]});
  return locals;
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

std::string learned_path(const scan_run& run, const std::string& path) {
  const size_t root =
      run.single_file || run.search_root == "/" ? run.search_root.rfind('/') + 1 : run.search_root.size() + 1;
  return path.size() > root ? path.substr(root) : path;
}

std::string named_patterns_path(const scan_run& run) { return run.config_dir + "/" + results_format::named_patterns; }

std::string family_patterns_path(const scan_run& run) { return run.config_dir + "/" + results_format::family_patterns; }

std::string learned_locals_path(const scan_run& run) { return run.config_dir + "/" + results_format::learned_locals; }

void remove_learned(const scan_run& run) {
  for (const std::string& path : {learned_patterns_path(run), learned_names_path(run), learned_locals_path(run),
                                  named_patterns_path(run), family_patterns_path(run)})
    unlink(path.c_str());
}

vocabulary_release::~vocabulary_release() {
  if (freeing_.joinable()) freeing_.join();
}

void vocabulary_release::free_later(std::vector<vocabulary_learner> learners,
                                    std::vector<std::unique_ptr<egrep_patterns>> patterns) {
  if (freeing_.joinable()) freeing_.join();
  const interrupt::signals_held held;
  freeing_ = std::thread([learners = std::move(learners), patterns = std::move(patterns)]() mutable {
    learners.clear();
    patterns.clear();
  });
}

bool learn_vocabulary(const scan_run& run, vocabulary_release* release, run_end* end) {
  // A macro is learned when its body is what the primary patterns find.
  std::string primary_text;
  const text_encoding encoding = environment_encoding();
  if (!read_whole_file(run.config_copy[primary], primary_text)) return cannot_access(end, run.config_copy[primary]);
  std::vector<std::string> paths;
  FILE* list = fopen_no_follow(run.state_path[all_files], "r");
  if (!list) return cannot_access(end, run.state_path[all_files]);
  for (std::string path; read_line(list, path);) paths.push_back(std::move(path));
  fclose(list);
  // One learner for each job, on a part of the list each, taken in list order.
  const size_t workers = std::max<size_t>(1, std::min<size_t>(job_count(), paths.size() / 64));
  std::vector<std::unique_ptr<egrep_patterns>> primaries;
  std::vector<vocabulary_learner> learners;
  for (size_t part = 0; part < workers; ++part) {
    primaries.push_back(std::make_unique<egrep_patterns>(primary_text, encoding));
    const bool usable = primaries.back()->usable() && encoding != text_encoding::unsupported;
    learners.emplace_back(usable ? primaries.back().get() : nullptr);
  }
  // Parts of about as many bytes each: a tree's large files stand together
  // (a generated directory), and a part of them would keep the others
  // waiting.
  std::vector<size_t> starts{0};
  {
    std::vector<off_t> sizes(paths.size());
    off_t total = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      struct stat st;
      sizes[i] = lstat(paths[i].c_str(), &st) == 0 ? st.st_size + 1 : 1;
      total += sizes[i];
    }
    off_t sum = 0;
    for (size_t i = 0; i < paths.size() && starts.size() < workers; ++i) {
      sum += sizes[i];
      if (sum * static_cast<off_t>(workers) >= total * static_cast<off_t>(starts.size())) starts.push_back(i + 1);
    }
    while (starts.size() <= workers) starts.push_back(paths.size());
  }
  // A file refused (a link, gone, no right to read) the scan says why of
  // when it comes to it; one that could not be opened for want of
  // descriptors or memory would be read there, and its names would be
  // missing without a word.
  std::vector<std::string> unopened(workers);
  const auto learn_part = [&](size_t part) {
    const locale_scope locale;
    for (size_t i = starts[part]; i < starts[part + 1]; ++i) {
      const std::string& path = paths[i];
      open_refusal refusal;
      const int fd = open_regular_file(path, links_refused::whole_path, &refusal);
      if (fd < 0 && (refusal.error == EMFILE || refusal.error == ENFILE || refusal.error == ENOMEM)) {
        unopened[part] = path;
        return;
      }
      if (fd < 0) continue;
      std::string text;
      const bool read = read_all(fd, &text, most_read + 1);
      close(fd);
      if (read && text.size() <= most_read) learners[part].read(learned_path(run, path), text);
    }
  };
  std::vector<std::thread> threads;
  {
    const interrupt::signals_held held;
    for (size_t part = 1; part < workers; ++part) threads.emplace_back(learn_part, part);
  }
  learn_part(0);
  for (std::thread& t : threads) t.join();
  for (const std::string& path : unopened)
    if (!path.empty()) return cannot_access(end, path);
  for (size_t part = 1; part < workers; ++part) learners[0].merge(std::move(learners[part]));
  const locale_scope locale;
  vocabulary_learner& learner = learners[0];
  const std::vector<learned_name> learned = learner.learned();
  const std::string patterns = learned_patterns(learned);
  std::string names, locals;
  for (const learned_name& n : learned) names += results_format::learned_line({n.name, n.why, n.where}) + "\n";
  for (const results_format::local_entry& l : learner.learned_locals(learned))
    locals += results_format::local_line(l) + "\n";
  release->free_later(std::move(learners), std::move(primaries));
  // The primary patterns less those about numbers, for the files whose
  // hits are numbers alone.
  // And those of a hostent's addresses, for the files that also handle IPv6.
  std::string named, family;
  std::set<long> numbers, families;
  for (const auto& [name, lines] :
       {std::pair{results_format::number_lines, &numbers}, std::pair{results_format::family_lines, &families}}) {
    std::string text;
    const std::string path = tools::recommended_patterns() + "/" + name;
    if (!read_whole_file(path, text)) return cannot_access(end, path);
    for (std::string_view rest = text; !rest.empty();) lines->insert(std::atol(std::string(take_line(rest)).c_str()));
  }
  long number = 0;
  for (std::string_view rest = primary_text; !rest.empty();) {
    const std::string_view line = take_line(rest);
    if (!numbers.contains(++number)) (named += line) += '\n';
    if (families.contains(number)) (family += line) += '\n';
  }
  const std::string named_path = named_patterns_path(run);
  if (!write_whole_file(named_path, named)) return cannot_write(end, named_path, errno);
  const std::string family_path = family_patterns_path(run);
  if (!write_whole_file(family_path, family)) return cannot_write(end, family_path, errno);
  const std::string names_path = learned_names_path(run);
  const std::string locals_path = learned_locals_path(run);
  const std::string patterns_path = learned_patterns_path(run);
  // The patterns go in last, in one step: a base that has them has the names too.
  if (!write_whole_file(names_path, names)) return cannot_write(end, names_path, errno);
  if (!write_whole_file(locals_path, locals)) return cannot_write(end, locals_path, errno);
  const std::string fresh = replacement_of(patterns_path);
  // A signal meanwhile leaves nothing behind: the next run learns again.
  interrupt::add_temporary(fresh.c_str());
  const bool written = write_whole_file(fresh, patterns) && rename(fresh.c_str(), patterns_path.c_str()) == 0;
  const int error = errno;
  if (!written) unlink(fresh.c_str());
  interrupt::remove_temporary(fresh.c_str());
  return written || cannot_write(end, patterns_path, error);
}
