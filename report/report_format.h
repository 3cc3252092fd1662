#pragma once
// The four ways a report is written: text, SARIF, JSON and HTML. Hits come
// one by one, file by file, and nothing is held per hit: what a format keeps
// grows with the number of files and rules only.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baseline.h"
#include "results_base.h"
#include "rules.h"
#include "runtime_calls.h"

struct report_hit {
  const hit& found;
  std::vector<const rule*> rules;  // empty when no pattern of the copies matches any more
  std::string source;              // the line as it stands, or the preprocessed text
  std::string relative;            // the path relative to the search root
  std::string unread;              // why source is the preprocessed text; empty when it is not
  baseline_state baseline = baseline_state::none;
  long ran = -1;          // calls at run time on its line; -1 without run-time reports
};

struct hit_counts {
  long primary = 0, secondary = 0;
  long fixed = 0;  // hits of the baseline that are gone
  long total() const { return primary + secondary; }
};

/// What a comparison with an earlier scan found.
struct baseline_summary {
  bool given = false;
  std::string dir;
  time_t scanned = 0;  // when the earlier scan wrote its results last
  long hits = 0;       // the earlier scan's
  long added_primary = 0, added_secondary = 0, unchanged = 0, fixed = 0;
  long added() const { return added_primary + added_secondary; }
};

/// A file whose lines are shown as the scan saw them.
struct unread_source {
  std::string relative;
  std::string why;  // the first reason met
};

struct report_summary {
  long primary_hits = 0, secondary_hits = 0;
  std::vector<const rule*> rules_seen;  // in the order first seen
  std::map<std::string, hit_counts> per_rule, per_directory, per_file;
  std::vector<std::string> skipped;
  /// The files with lines shown as the scan saw them, by path.
  std::map<std::string, unread_source> unread_sources;
  std::string incomplete;                              // why the scan is unfinished; empty when it is not
  std::vector<results_format::learned_entry> learned;  // the names -S learned, by name
  baseline_summary baseline;
  /// With run-time reports: the hits whose lines ran, and the reports that
  /// no hit stands for.
  bool runtime = false;
  long ran_hits = 0;
  std::vector<runtime_unmatched> runtime_no_hit;
};

class report_format {
 public:
  virtual ~report_format() = default;
  virtual void add(const report_hit& hit) = 0;
  /// A hit of the baseline that the new scan lacks, after every hit of the
  /// new scan: its source is the text the earlier scan matched.
  virtual void add_fixed(const report_hit&) {}
  /// Writes what follows the hits; false, with the reason, when the output
  /// lacks part of what it should hold.
  virtual bool finish(const report_summary& summary, std::string* err) = 0;
};

/// When a scan wrote its results: "2026-12-15 09:30 UTC", or "an unknown time".
std::string scan_date(time_t when);

/// "text", "sarif", "json", "html" or "codequality"; null for another name.
std::unique_ptr<report_format> make_format(const std::string& name, const results_base& base, FILE* out);
