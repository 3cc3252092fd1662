#pragma once
// Which construct a result line is: a rule per pattern of the scan's
// configuration copies, with a stable id and, for the default patterns, what
// to write instead and why; under -S also a rule per learned name.
#include <regex.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "results_format.h"

struct rule {
  std::string id;
  std::string pattern;
  std::string instead;  // empty for a user's own pattern
  std::string reason;
  /// For a function's own name: the files (from the search root) and the
  /// line ranges it means that in; empty for a rule of every line.
  std::map<std::string, std::vector<std::pair<long, long>>> scopes;
};

/// The advice of a default or sharp pattern, or null for one of the user's.
const rule* default_rule(const std::string& pattern);

/// Every default and sharp primary and secondary pattern, for the tests.
const std::vector<rule>& default_rules();

/// The patterns of one set, compiled as egrep reads them (extended, C
/// locale); a pattern that does not compile matches nothing.
class rule_set {
 public:
  explicit rule_set(const std::vector<std::string>& patterns);
  ~rule_set();
  rule_set(const rule_set&) = delete;
  rule_set& operator=(const rule_set&) = delete;

  /// Adds a rule for each name -S learned, after the patterns' own.
  void add_learned(const std::vector<results_format::learned_entry>& learned);

  /// Adds a rule for each local name -S learned (a function's variable or
  /// parameter), which holds only in the lines it was learned for.
  void add_locals(const std::vector<results_format::local_entry>& locals);

  /// The rules whose patterns match text, in pattern order; a rule with
  /// scopes only on a line it holds in (relative: the hit's path from the
  /// search root).
  std::vector<const rule*> matching(const std::string& text, const std::string& relative = "", long line = 0) const;

 private:
  /// A rule and its pattern, compiled as egrep reads it.
  void add(rule r);
  /// A rule whose pattern finds one name as a whole word or as a member:
  /// looked up, not matched, since a scan may learn thousands.
  void add_word(rule r, const std::string& name, bool member);

  std::vector<rule> rules_;
  std::vector<std::unique_ptr<regex_t>> compiled_;                        // null for a rule of a word
  std::unordered_map<std::string, std::vector<size_t>> words_, members_;  // rules_ of each name
  std::vector<size_t> matched_;                                           // the rules_ with a pattern to match
};

/// Why -S learned a name: "learned from its IPv6 twin X", or "learned: declared as T".
std::string learned_because(const results_format::learned_entry& entry);
