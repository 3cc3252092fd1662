/*
 * Holds the rules of a scan and finds those that apply to a line of text. Rules from patterns are
 * compiled and run as regular expressions; rules for learned names are looked up word by word in
 * hash maps, so their number hardly affects the cost of a line. Both kinds share one index into
 * parallel vectors, and that index gives the order of the results. Rules for local names also
 * carry file and line ranges that are checked before they count.
 */
#include "rules.h"

#include <algorithm>

#include <cctype>
#include <set>

#include "word_list.h"

namespace {
/// A readable id for a user's pattern: its words joined by '-' (for
/// "gethostbyname2[ \t]*\(", "user/gethostbyname2"), numbered when two
/// patterns give the same one.
std::string user_rule_id(const std::string& pattern, std::set<std::string>& taken) {
  // A hyphen is added only after a word and never twice running, so leading and repeated
  // punctuation leaves no trace.
  std::string words;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(pattern[i]);
    const bool word_char = std::isalnum(c) || c == '_';
    // An escape such as \t or \. is no part of a word.
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      // Skips the escaped character too, or the t of \t would become part of a word.
      ++i;
      if (!words.empty() && words.back() != '-') words += '-';
      continue;
    }
    if (word_char)
      words += static_cast<char>(c);
    else if (!words.empty() && words.back() != '-')
      words += '-';
  }
  while (!words.empty() && words.back() == '-') words.pop_back();
  if (words.size() > 40) words.resize(40);
  std::string id = "user/" + (words.empty() ? "pattern" : words);
  // Tries -2, -3 and so on until the insert succeeds: "foo;" after "foo," gives user/foo and then
  // user/foo-2. The suffix follows the cut to 40 characters, so long patterns with a common start
  // still get distinct ids.
  for (int n = 2; !taken.insert(id).second; ++n)
    id = "user/" + (words.empty() ? "pattern" : words) + "-" + std::to_string(n);
  return id;
}
}  // namespace

rule_set::rule_set(const std::vector<std::string>& patterns) {
  std::set<std::string> taken;
  for (const std::string& pattern : patterns) {
    if (const rule* known = default_rule(pattern)) {
      add(*known);
      taken.insert(known->id);
    } else {
      add({user_rule_id(pattern, taken), pattern, "", "", {}});
    }
  }
}

void rule_set::add(rule r) {
  auto compiled = std::make_unique<regex_t>();
  // A failed regcomp leaves nothing that regfree may be given, so the pointer is dropped. The rule
  // itself stays, which keeps both vectors aligned, and matching passes over it.
  if (regcomp(compiled.get(), r.pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) compiled.reset();
  matched_.push_back(rules_.size());
  rules_.push_back(std::move(r));
  compiled_.push_back(std::move(compiled));
}

// Stores the index the rule is about to get, so this must precede the push_back. Several rules may
// share a name.
void rule_set::add_word(rule r, const std::string& name, bool member) {
  (member ? members_ : words_)[name].push_back(rules_.size());
  rules_.push_back(std::move(r));
  // The null keeps compiled_ in step with rules_; the index is not put in matched_.
  compiled_.push_back(nullptr);
}

std::string learned_because(const results_format::learned_entry& entry) {
  return entry.from_twin() ? "learned from its IPv6 twin " + entry.why : "learned: " + entry.why;
}

void rule_set::add_learned(const std::vector<results_format::learned_entry>& learned) {
  for (const results_format::learned_entry& entry : learned) {
    add_word(
        {"learned/" + entry.name,
         results_format::learned_name_pattern(entry.name),
         entry.from_twin()
             ? entry.why + " beside it, or a name for both families"
             : "a type or name that holds either family (struct sockaddr_storage, an address and its family)",
         "the project's IPv4 name " + entry.name + ", first written at " + entry.where + ", " + learned_because(entry),
         {}},
        entry.name, results_format::learned_as_member(entry.name));
  }
}

void rule_set::add_locals(const std::vector<results_format::local_entry>& locals) {
  // One rule for each name, in the order the names first come.
  std::map<std::string, size_t> index;
  std::vector<rule> added;
  std::vector<size_t> functions;
  for (const results_format::local_entry& local : locals) {
    // The candidate index is that of the rule pushed next, and is kept only when the name is new.
    auto [at, fresh] = index.try_emplace(local.name, added.size());
    if (fresh) {
      added.push_back({"local/" + local.name,
                       results_format::local_name_pattern(local.name),
                       "the declaration's new type (struct sockaddr_storage, struct in6_addr) here too",
                       "a use of " + local.name + ", a variable of a function " + local.why + ", first at " +
                           local.path + ":" + std::to_string(local.from),
                       {}});
      functions.push_back(0);
    }
    added[at->second].scopes[local.path].emplace_back(local.from, local.to);
    ++functions[at->second];
  }
  for (size_t i = 0; i < added.size(); ++i) {
    if (functions[i] > 1) added[i].reason += " (in " + std::to_string(functions[i]) + " functions)";
    // Read back from the id, after the slash of "local/".
    const std::string name = added[i].id.substr(added[i].id.find('/') + 1);
    add_word(std::move(added[i]), name, false);
  }
}

rule_set::~rule_set() {
  // unique_ptr frees the regex_t itself, but what regcomp allocated inside it needs regfree.
  for (auto& compiled : compiled_)
    if (compiled) regfree(compiled.get());
}

namespace {
// Ranges include both ends. A rule with scopes does not hold in a file it has no entry for.
bool holds_at(const rule& r, const std::string& relative, long line) {
  if (r.scopes.empty()) return true;
  const auto ranges = r.scopes.find(relative);
  return ranges != r.scopes.end() && std::any_of(ranges->second.begin(), ranges->second.end(), [&](const auto& range) {
           return range.first <= line && line <= range.second;
         });
}
}  // namespace

std::vector<const rule*> rule_set::matching(const std::string& text, const std::string& relative, long line) const {
  std::vector<size_t> found;
  for (size_t i : matched_)
    if (compiled_[i] && holds_at(rules_[i], relative, line) &&
        regexec(compiled_[i].get(), text.c_str(), 0, nullptr, 0) == 0)
      found.push_back(i);
  // The learned names are looked up word by word, as their patterns read
  // them: a whole word, or a word right after "." or "->" and blanks.
  if (!words_.empty() || !members_.empty()) {
    const auto take = [&](const auto& map, const std::string& word) {
      const auto rules = map.find(word);
      if (rules == map.end()) return;
      for (size_t i : rules->second)
        if (holds_at(rules_[i], relative, line)) found.push_back(i);
    };
    find_listed_word(text, [&](std::string_view view, bool member) {
      const std::string word(view);
      take(words_, word);
      if (member) take(members_, word);
      return false;
    });
    // Words are found in text order, and a name written twice adds its index twice. Sorting brings
    // back rule order and puts the repeats side by side for unique.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
  }
  std::vector<const rule*> rules;
  // The pointers lead into rules_, so adding rules later may invalidate them.
  for (size_t i : found) rules.push_back(&rules_[i]);
  return rules;
}
