#pragma once
// The four ways a report is written: text, SARIF, JSON and HTML. Hits come
// one by one, file by file, and nothing is held per hit: what a format keeps
// grows with the number of files and rules only.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "results_base.h"
#include "rules.h"

struct report_hit {
  const hit& found;
  std::vector<const rule*> rules;  // empty when no pattern of the copies matches any more
  std::string source;              // the line as it stands, or the preprocessed text
  std::string relative;            // the path relative to the search root
  std::string unread;              // why source is the preprocessed text; empty when it is not
};

/// A file whose lines are shown as the scan saw them.
struct unread_source {
  std::string relative;
  std::string why;  // the first reason met
};

struct report_summary {
  long primary_hits = 0, secondary_hits = 0;
  std::vector<const rule*> rules_seen;  // in the order first seen
  std::map<std::string, long> per_rule, per_directory, per_file;
  std::vector<std::string> skipped;
  /// The files with lines shown as the scan saw them, by path.
  std::map<std::string, unread_source> unread_sources;
  std::string incomplete;                              // why the scan is unfinished; empty when it is not
  std::vector<results_format::learned_entry> learned;  // the names -S learned, by name
};

class report_format {
 public:
  virtual ~report_format() = default;
  virtual void add(const report_hit& hit) = 0;
  /// Writes what follows the hits; false, with the reason, when the output
  /// lacks part of what it should hold.
  virtual bool finish(const report_summary& summary, std::string* err) = 0;
};

/// "text", "sarif", "json" or "html"; null for another name.
std::unique_ptr<report_format> make_format(const std::string& name, const results_base& base, FILE* out);
