#pragma once
// An earlier scan of the same tree to compare a base with: each hit of the
// new base is new or unchanged, each hit of the earlier one that the new one
// lacks is fixed. The earlier base is held as hit identities and counts
// only, never as text, and read twice: once to count, and once, without
// matching rules again, to find what was fixed.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base_hits.h"
#include "results_base.h"

enum class baseline_state { none, added, unchanged, fixed };

/// "new", "unchanged" or "fixed"; empty for none.
const char* baseline_name(baseline_state state);

class baseline {
 public:
  /// Reads the base at dir and counts its hits; false, with the reason in
  /// err, when it cannot be read, is no results base or its scan is
  /// unfinished.
  bool open(const std::string& dir, std::string* err);

  /// Whether now scanned the tree this base scanned: a listed path in
  /// common, or the same name of the scanned root. False with the reason.
  bool same_tree(const results_base& now, std::string* why) const;

  /// The state of a hit of the new base with this identity; the n-th hit
  /// of an identity pairs with the n-th of the earlier base.
  baseline_state pair(uint64_t identity);

  /// Calls fixed for each hit of this base that no hit of the new one
  /// paired with, in the order of the base; false with err set when the
  /// base cannot be read again.
  bool each_fixed(const std::function<void(const ruled_hit&)>& fixed, std::string* err);

  const results_base& base() const { return base_; }
  long hits() const { return hits_; }

 private:
  struct counts {
    uint32_t held = 0;    // hits of the identity in this base
    uint32_t paired = 0;  // of those, paired with a hit of the new base
    uint32_t met = 0;     // met so far while looking for the fixed ones
  };
  results_base base_;
  std::unique_ptr<base_hits> reader_;
  std::unordered_map<uint64_t, counts> index_;
  std::vector<uint64_t> identities_;  // of each hit, in the order of the base
  long hits_ = 0;
};
