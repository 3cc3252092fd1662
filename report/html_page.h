#pragma once
// The fixed parts of the HTML porting map: the page around the sections,
// its style and its one small script, the totals, bar charts and the tree of
// directories. Everything is inline: the page needs no network.
#include <cstdio>
#include <string>
#include <vector>

struct page_totals {
  long files_scanned = 0, files_with_hits = 0, primary = 0, secondary = 0, skipped = 0;
  long listed = 0, handled = 0;
  bool complete = false, progress_known = false;
  std::string incomplete;  // why the base is not a whole scan, if it is not
  /// Against a baseline: the hits new, unchanged and fixed since, of how
  /// many the earlier scan had, and when it was made.
  bool compared = false;
  long added = 0, unchanged = 0, fixed = 0, earlier = 0;
  std::string earlier_date;
  bool runtime = false;  // with run-time reports: the hits on lines that ran
  long ran_hits = 0;
};

/// One part of a stacked bar: the class that colours it and its name.
struct bar_part {
  const char* css_class;
  const char* name;
};

struct bar {
  std::string label, href;  // href empty for no link
  std::vector<long> parts;  // one count per part of the chart
  long total() const;
};

struct ranked_file {
  std::string relative, href;
  long count = 0;
};

struct tree_file {
  std::string relative, href;
  long hits = 0;
};

void write_page_start(FILE* out, const std::string& search_root);
void write_totals(FILE* out, const page_totals& totals);
/// Stacked bars with a legend of their parts, the largest total first; at
/// most 30 bars, the rest summed in one.
void write_bars(FILE* out, const std::string& title, const std::vector<bar_part>& parts, std::vector<bar> bars);
/// The files with the largest counts, at most limit of them.
void write_top_files(FILE* out, const std::string& title, std::vector<ranked_file> files, size_t limit);
/// The directories of the files with hits, each with its count, to open and close.
void write_tree(FILE* out, const std::vector<tree_file>& files);
void write_page_end(FILE* out);
