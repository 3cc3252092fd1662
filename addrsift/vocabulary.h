#pragma once
// The names a project gives its IPv4 things, learned before -S searches:
// - a name that carries an IPv4 word and has an IPv6 twin in the same tree
//   (ipaddr_string beside ip6addr_string, NA_INET4 beside NA_INET6, a
//   member v4 beside v6, a DNS record's in_a beside in_aaaa), or
//   that says IPv4 in so many words (struct ipv4_addr, RTDF_IPV4LL, ip4 as a
//   part of its own: netif_ip4_addr);
// - a variable, member or typedef declared only with IPv4 types, the
//   project's typedefs of them followed;
// - a function that takes or returns one, or whose body is one call that
//   fixes the family to AF_INET;
// - a macro whose body is IPv4 code or names one of these, but no IPv6 thing.
// Their uses are searched with the primary patterns. The list is learned
// once per fresh start and kept in the base, so that a resume searches
// with the list the scan started with.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "declarations.h"
#include "egrep_match.h"
#include "results_format.h"
#include "run_end.h"
#include "scan_run.h"

struct learned_name {
  std::string name;
  std::string why;    // its IPv6 twin seen in the tree, or a phrase with a blank in it
  std::string where;  // PATH:LINE where the name is first written, PATH from the search root
};

/// Learns from texts, given in list order with their paths; the result is
/// sorted by name. Comments, literals and dead code are not read. With the
/// primary patterns, a macro whose body they match is learned; the caller
/// then holds a locale_scope while it reads and learns.
class vocabulary_learner {
 public:
  explicit vocabulary_learner(const egrep_patterns* primary = nullptr) : primary_(primary) {}
  void read(const std::string& path, std::string_view text);
  /// Takes in what another learner read from the texts that follow this
  /// one's in the list: the result is as if this one had read them all.
  void merge(vocabulary_learner&& later);
  std::vector<learned_name> learned() const;
  /// The variables and parameters of a function that are declared there
  /// with IPv4 types only (the system's or the project's), or as a 32-bit address (uint32_t
  /// addr), by file and line, and the declaration line of each member of
  /// an IPv4 structure; but those whose name learned (whole words, as
  /// learned() gave them) finds everywhere.
  std::vector<results_format::local_entry> learned_locals(const std::vector<learned_name>& learned) const;

 private:
  // Where a name is first written: a file of paths_, and a line.
  struct candidate {
    size_t file;
    long line;
  };
  // The types a name is declared with, each where it is first; mixed once
  // one of them can be no IPv4 type, or there are too many to keep.
  struct typed {
    std::vector<std::pair<std::string, candidate>> types;
    bool mixed = false;
    size_t count = 0;  // of its declarations
  };
  // The structure a name is a member of, where first, and how often.
  struct member {
    std::string structure;
    candidate first;
    size_t count = 0;
    bool mixed = false;  // of more than one structure
  };
  struct local {
    size_t file;
    std::string name, type;
    long from, to;
    bool sure;  // else an IPv4 local only if its type is learned as one
  };
  // A member's declaration in a structure that may be an IPv4 type.
  struct member_line {
    size_t file;
    std::string name, structure;
    long line;
  };
  struct macro {
    std::string name;
    std::vector<std::string> names;  // of its body
    candidate where;
  };
  void read_twins(size_t file, const std::vector<name_use>& uses);
  void read_declarations(size_t file, const declarations& found);
  void add_type(typed& entry, const std::string& type, candidate where, bool function);
  static void add_member(member& entry, const std::string& structure, candidate where, size_t count);
  bool primary_matches(std::string_view text) const;
  /// primary_matches for a macro's body, remembered.
  bool body_matches(const std::string& body);
  /// Whether a name declared with a type alone (uint32_t peer_addr, not a
  /// struct) is what the primary patterns call an IPv4 address.
  bool address_number(const std::string& type, const std::string& name) const;
  /// The IPv4 types, given the names learned.
  std::set<std::string> types_of(const std::vector<std::string>& learned) const;

  const egrep_patterns* primary_;
  std::unordered_map<std::string, bool> bodies_matched_;  // by body_matches, this learner's own
  size_t body_bytes_ = 0;                                 // what bodies_matched_ holds, about
  std::vector<std::string> paths_;                        // of the texts read, in order
  // Every name met, a set for each part of the list read: merged, the
  // sets are kept side by side, which costs nothing, where one set would
  // cost a lookup for each of the many names.
  std::vector<std::unordered_set<std::string>> examined_{1};
  bool examined(const std::string& name) const;
  /// Marks the names whose IPv4 marker's 4 stands in a run of numbered
  /// names of one text (v3, v4, v5: a macro's parameters), not for IPv4.
  void read_runs(const std::vector<name_use>& uses);
  std::set<std::string, std::less<>> numbered_;
  std::map<std::string, candidate> candidates_;             // names with a possible twin
  std::set<std::string> v6_names_;                          // names that may be a twin
  std::set<std::string> v4_names_;                          // names that may be an IPv4 twin
  std::map<std::string, typed> declared_;                   // variables, members, parameters
  std::map<std::string, std::string> typedefs_;             // the first meaning of each
  std::unordered_map<std::string, typed> returns_, takes_;  // the types of functions at file scope
  struct function {
    candidate first;
    size_t parameters;
  };
  std::unordered_map<std::string, function> functions_;                      // declared at file scope, as first
  std::map<std::string, std::pair<candidate, std::string>> address_macros_;  // whose body the primary patterns match
  std::map<std::string, std::pair<candidate, std::string>> fixed_family_;    // one call with AF_INET: the callee
  std::vector<macro> macros_;                                                // the others that may name a learned thing
  std::set<std::string> other_macros_;                                       // with a definition that is not IPv4's
  std::unordered_set<std::string> function_macros_;                          // defined with parameters
  std::set<std::string> tags_;
  std::vector<local> locals_;                        // in the order of the texts
  std::vector<member_line> member_lines_;            // in the order of the texts
  std::unordered_map<std::string, member> members_;  // of the struct, union and enum types named
};

/// The pattern file that finds the uses of the learned names: each as a
/// whole word, or for a short name only its use as a member.
std::string learned_patterns(const std::vector<learned_name>& names);

/// Frees what the learning pass held on a thread of its own while the scan
/// goes on (the names of a large tree take a quarter of a second to free);
/// the end of its scope waits for it.
class vocabulary_release {
 public:
  vocabulary_release() = default;
  vocabulary_release(const vocabulary_release&) = delete;
  vocabulary_release& operator=(const vocabulary_release&) = delete;
  ~vocabulary_release();
  void free_later(std::vector<vocabulary_learner> learners, std::vector<std::unique_ptr<egrep_patterns>> patterns);

 private:
  std::thread freeing_;
};

/// For -S on a fresh start (or a resume that finds no list): learns from
/// the listed files and writes the patterns and the list into the base.
bool learn_vocabulary(const scan_run& run, vocabulary_release* release, run_end* end);

/// Removes what a scan learned, for a fresh start: the next run with -S
/// learns again, and a report of a scan without it finds none.
void remove_learned(const scan_run& run);

/// The patterns file of the learned names in the base, and their list.
std::string learned_patterns_path(const scan_run& run);
std::string learned_names_path(const scan_run& run);
std::string learned_locals_path(const scan_run& run);
/// The primary patterns that are not about numbers alone, kept at a fresh start.
std::string named_patterns_path(const scan_run& run);
/// The primary patterns whose hits count only in a file with no IPv6 address.
std::string family_patterns_path(const scan_run& run);
/// A listed path as the learned lists say it: from the search root, as the
/// report says paths.
std::string learned_path(const scan_run& run, const std::string& path);
