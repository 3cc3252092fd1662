// Compiler-style lines an editor can jump to, the advice for each rule seen,
// and a summary; against a baseline, each hit says whether it is new and the
// fixed ones follow.
#include <algorithm>

#include "report_format.h"

namespace {
// Hits are written as they arrive, and finish() adds the advice and totals after them. The stream
// is borrowed: nothing here closes it. Besides it, only the count of fixed hits is kept, so the
// totals come from the summary.
class text_format : public report_format {
 public:
  explicit text_format(FILE* out) : out_(out) {}

  void add(const report_hit& hit) override { write(hit.found.path, hit); }

  // The heading is printed before the first fixed hit only, and not at all when there is none.
  // Fixed hits have to come after the hits given to add(), or later ones would appear under this
  // heading.
  void add_fixed(const report_hit& hit) override {
    if (fixed_++ == 0) fprintf(out_, "\nFixed since the baseline (as the earlier scan saw them):\n");
    write("  " + hit.relative, hit);
  }

  bool finish(const report_summary& summary, std::string*) override {
    if (!summary.rules_seen.empty()) fprintf(out_, "\nAdvice:\n");
    for (const rule* r : summary.rules_seen) {
      // A rule without a replacement to suggest is shown by its pattern, as it has no advice to
      // print.
      if (r->instead.empty())
        fprintf(out_, "  [%s] your own pattern: %s\n", r->id.c_str(), r->pattern.c_str());
      else
        fprintf(out_, "  [%s] use %s: %s.\n", r->id.c_str(), r->instead.c_str(), r->reason.c_str());
    }
    fprintf(out_, "\nSummary: %ld primary and %ld secondary hits in %zu files; %zu files skipped.\n",
            summary.primary_hits, summary.secondary_hits, summary.per_file.size(), summary.skipped.size());
    if (const baseline_summary& b = summary.baseline; b.given)
      fprintf(out_, "Against the baseline %s (scanned %s): %ld new, %ld unchanged, %ld fixed.\n", b.dir.c_str(),
              scan_date(b.scanned).c_str(), b.added(), b.unchanged, b.fixed);
    if (summary.runtime) {
      fprintf(out_, "Hits on lines that ran: %ld.\n", summary.ran_hits);
      if (!summary.runtime_no_hit.empty())
        fprintf(out_, "IPv4 calls at run time with no hit (%zu):\n", summary.runtime_no_hit.size());
      // The report's own line is preferred; the call stands in when that text is empty.
      for (const runtime_unmatched& u : summary.runtime_no_hit)
        fprintf(out_, "  %7ld  %s  at %s\n", u.calls, (u.text.empty() ? u.call : u.text).c_str(), u.where.c_str());
    }
    if (!summary.incomplete.empty())
      fprintf(out_, "The scan is incomplete (%s): these are not all the hits; resume it with addrsift -R.\n",
              summary.incomplete.c_str());
    if (!summary.unread_sources.empty()) fprintf(out_, "Files whose lines are shown as the scan saw them:\n");
    for (const auto& [path, unread] : summary.unread_sources)
      fprintf(out_, "  %s: %s\n", path.c_str(), unread.why.c_str());
    if (!summary.learned.empty()) fprintf(out_, "Names learned from the project (%zu):\n", summary.learned.size());
    for (const results_format::learned_entry& name : summary.learned)
      fprintf(out_, "  %s  at %s, %s\n", name.name.c_str(), name.where.c_str(), learned_because(name).c_str());
    // Passing a map's own size as the limit cuts no row; only the list of files is held to ten.
    print_counts("Hits per rule", summary.per_rule, summary.per_rule.size());
    print_counts("Hits per top-level directory", summary.per_directory, summary.per_directory.size());
    print_counts("Files with most hits", summary.per_file, 10);
    return true;
  }

 private:
  /// path:line: level[, new|unchanged]: [rules] text
  void write(const std::string& where, const report_hit& hit) {
    std::string ids;
    for (const rule* r : hit.rules) ids += (ids.empty() ? "" : ",") + r->id;
    // A fixed hit gets no state word because it stands under its own heading.
    std::string state =
        hit.baseline == baseline_state::none || hit.baseline == baseline_state::fixed
            ? ""
            : std::string(", ") + baseline_name(hit.baseline);
    // A count of 1 gives ", ran 1 time" and 3 gives ", ran 3 times", while 0 or a negative count
    // adds nothing.
    if (hit.ran > 0) state += ", ran " + std::to_string(hit.ran) + (hit.ran == 1 ? " time" : " times");
    fprintf(out_, "%s:%ld: %s%s: [%s] %s\n", where.c_str(), hit.found.line,
            hit.found.where == level::primary ? "primary" : "secondary", state.c_str(), ids.empty() ? "?" : ids.c_str(),
            hit.source.c_str());
  }

  /// The largest counts first, then by name; at most limit rows, none of 0.
  void print_counts(const char* title, const std::map<std::string, hit_counts>& counts, size_t limit) {
    std::vector<std::pair<std::string, long>> rows;
    for (const auto& [name, count] : counts)
      if (count.total() > 0) rows.emplace_back(name, count.total());
    if (rows.empty()) return;
    // The map gives the rows in name order, and the stable sort keeps that order among equal
    // counts: a 2, b 5, c 2 becomes b, a, c. Cutting before sorting would drop rows by name
    // instead of by count.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (rows.size() > limit) rows.resize(limit);
    fprintf(out_, "%s:\n", title);
    for (const auto& [name, count] : rows) fprintf(out_, "  %7ld  %s\n", count, name.c_str());
  }

  FILE* out_;
  long fixed_ = 0;
};
}  // namespace

std::unique_ptr<report_format> make_text_format(FILE* out) { return std::make_unique<text_format>(out); }
