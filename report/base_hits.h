#pragma once
// The hits of one results base, each with the rules of the base's own
// pattern copies that match it and its path from the scanned root.
#include <functional>
#include <string>
#include <vector>

#include "results_base.h"
#include "rules.h"

/// path from root, or the file's own name for the scan of one file.
std::string relative_to(const std::string& root, const std::string& path);

/// The first directory of a relative path, "." for a file at the root.
std::string top_directory(const std::string& relative);

struct ruled_hit {
  const hit& found;
  std::vector<const rule*> rules;  // empty when no pattern of the copies matches any more
  std::string relative;
};

class base_hits {
 public:
  /// base must outlive this.
  explicit base_hits(const results_base& base);

  /// Every hit, the primary ones first, file by file in the order of the
  /// results; false with a message in err when a results file cannot be read.
  bool each(const std::function<void(const ruled_hit&)>& each, std::string* err) const;

  /// The same hits without their rules, which cost the most to find.
  bool each_bare(const std::function<void(const hit&)>& each, std::string* err) const;

  /// One hit with its rules and relative path.
  ruled_hit ruled(const hit& found) const;

 private:
  const results_base& base_;
  rule_set primary_, secondary_;
};
