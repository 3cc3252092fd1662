#pragma once
// The names a project gives its IPv4 things, learned before -S searches: a
// name that carries an IPv4 word and has an IPv6 twin in the same tree
// (ipaddr_string beside ip6addr_string, NA_INET4 beside NA_INET6,
// LDNS_RR_TYPE_A beside LDNS_RR_TYPE_AAAA, a member v4 beside v6). Their
// uses are searched with the primary patterns. The list is learned once
// per fresh start and kept in the base, so that a resume searches with the
// list the scan started with.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run_end.h"
#include "scan_run.h"

struct learned_name {
  std::string name;
  std::string twin;   // its IPv6 twin, seen in the tree
  std::string where;  // PATH:LINE where the name is first written, PATH from the search root
};

/// Learns from texts, given in list order with their paths; the result is
/// sorted by name. Comments, literals and dead code are not read.
class vocabulary_learner {
 public:
  void read(const std::string& path, std::string_view text);
  std::vector<learned_name> learned() const;

 private:
  // Where a name is first written: a file of paths_, and a line.
  struct candidate {
    size_t file;
    long line;
  };
  std::vector<std::string> paths_;               // of the texts read, in order
  std::map<std::string, candidate> candidates_;  // names with a possible twin
  std::set<std::string> v6_names_;               // names that may be a twin
  std::set<std::string> v4_names_;               // names that may be an IPv4 twin
};

/// The pattern file that finds the uses of the learned names: each as a
/// whole word, or for a short name only its use as a member.
std::string learned_patterns(const std::vector<learned_name>& names);

/// For -S on a fresh start (or a resume that finds no list): learns from
/// the listed files and writes the patterns and the list into the base.
bool learn_vocabulary(const scan_run& run, run_end* end);

/// The patterns file of the learned names in the base, and their list.
std::string learned_patterns_path(const scan_run& run);
std::string learned_names_path(const scan_run& run);
