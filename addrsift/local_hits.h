#pragma once
// The uses of a function's own IPv4 names (a variable or parameter declared
// with an IPv4 type) in that function's lines. No pattern finds them: a
// pattern sees one line, not the function it stands in. They are secondary
// hits: the declaration is the porting work, each use a line to review
// when it changes. Both engines add them to the secondary search's lines
// before the ignore search, from the same searched text, so that they
// write the same bytes.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "results_format.h"
#include "run_end.h"
#include "scan_run.h"

class local_names {
 public:
  /// Reads the base's list; a base that has none has no such names.
  bool load(const scan_run& run, run_end* end);
  bool empty() const { return by_path_.empty(); }
  /// Adds to secondary (egrep -n's lines of text) the lines of text where a
  /// local name of the listed file path stands as a word, each line once
  /// and in order, but those that primary (the same) holds already.
  void add_hits(const std::string& path, std::string_view text, const std::string& primary,
                std::string* secondary) const;

 private:
  std::unordered_map<std::string, std::vector<results_format::local_entry>> by_path_;
  const scan_run* run_ = nullptr;
};
