// addrsift-report: turns an addrsift results base into what a porting team
// acts on: compiler-style lines with advice, SARIF for CI, JSON for scripts,
// an HTML porting map for people.
#include <getopt.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base_hits.h"
#include "baseline.h"
#include "hit_identity.h"
#include "report_format.h"
#include "results_base.h"
#include "rules.h"
#include "runtime_calls.h"
#include "source_lines.h"

namespace {
constexpr const char* usage =
    "usage: addrsift-report [--format text|sarif|json|html|codequality]\n"
    "                       [--fail-on primary|any|never|new|new-any]\n"
    "                       [--baseline OLD_BASE [--baseline-any-tree]] [--runtime FILE]... RESULTS_BASE\n"
    "  RESULTS_BASE  the directory given to addrsift with -r, or NAME for /tmp/ipv6.dir/NAME\n"
    "  OLD_BASE      an earlier scan of the same tree: each hit is then new, unchanged or fixed\n"
    "  FILE          what abihost -4 --json wrote: each hit whose line ran is marked\n";

/// The --fail-on values, each with the hits that fail the run; "never"
/// counts none.
struct fail_on {
  const char* name;
  // Null for "never", so main tests the pointer before it calls it.
  long (*failing_hits)(const report_summary& summary);
  // Set where the count comes from summary.baseline, which stays at zero without a baseline and
  // would let every run pass.
  bool needs_baseline = false;
};

constexpr fail_on fail_on_values[] = {
    {"never", nullptr},
    {"primary", [](const report_summary& summary) { return summary.primary_hits; }},
    {"any", [](const report_summary& summary) { return summary.primary_hits + summary.secondary_hits; }},
    {"new", [](const report_summary& summary) { return summary.baseline.added_primary; }, true},
    {"new-any", [](const report_summary& summary) { return summary.baseline.added(); }, true},
};

const fail_on* fail_on_named(const char* name) {
  for (const fail_on& value : fail_on_values)
    if (!strcmp(name, value.name)) return &value;
  return nullptr;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// The base as given, or the default base of that name.
std::string base_directory(const std::string& given) {
  // An existing directory wins over the default place, and a path with a slash is never rewritten,
  // so a mistyped path is reported as given. A bare "net" that is no directory here becomes
  // /tmp/ipv6.dir/net.
  if (is_directory(given) || given.find('/') != std::string::npos) return given;
  return "/tmp/ipv6.dir/" + given;
}

/// Counts one hit where it belongs: its level, rules, directory and file.
void count(report_summary& summary, const report_hit& one) {
  const bool primary = one.found.where == level::primary;
  auto add = [&](hit_counts& counts) { (primary ? counts.primary : counts.secondary)++; };
  (primary ? summary.primary_hits : summary.secondary_hits)++;
  for (const rule* r : one.rules) {
    // The test must come before add: the lookup creates a zero entry, and a total of 0 marks the
    // first hit of this rule. A hit with two rules counts under both, so the per-rule totals can
    // exceed the number of hits.
    if (summary.per_rule[r->id].total() == 0) summary.rules_seen.push_back(r);
    add(summary.per_rule[r->id]);
  }
  // Hits without a rule are gathered under "?", which gets no entry in rules_seen.
  if (one.rules.empty()) add(summary.per_rule["?"]);
  add(summary.per_directory[top_directory(one.relative)]);
  add(summary.per_file[one.found.path]);
}

/// The baseline given, read and checked, into earlier; false after saying why.
bool open_baseline(const std::string& dir, bool any_tree, const results_base& now, baseline& earlier,
                   baseline_summary& summary) {
  std::string err;
  if (!earlier.open(base_directory(dir), &err)) {
    fprintf(stderr, "addrsift-report: the baseline cannot be used: %s\n", err.c_str());
    return false;
  }
  if (!any_tree && !earlier.same_tree(now, &err)) {
    fprintf(stderr, "addrsift-report: %s; give --baseline-any-tree to compare them all the same\n", err.c_str());
    return false;
  }
  // Set only after both checks pass; main pairs hits and asks for fixed ones only when it is true.
  summary.given = true;
  summary.dir = earlier.base().dir;
  summary.scanned = last_written(earlier.base());
  summary.hits = earlier.hits();
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::string format_name = "text";
  // The table holds "never", so this is not null, and failing is used below without a check.
  const fail_on* failing = fail_on_named("never");
  const char* baseline_dir = nullptr;
  bool any_tree = false;
  std::vector<std::string> runtime_files;
  const option options[] = {{"format", required_argument, nullptr, 'f'},
                            {"fail-on", required_argument, nullptr, 'F'},
                            {"baseline", required_argument, nullptr, 'b'},
                            {"baseline-any-tree", no_argument, nullptr, 'a'},
                            {"runtime", required_argument, nullptr, 'r'},
                            {"help", no_argument, nullptr, 'h'},
                            {nullptr, 0, nullptr, 0}};
  for (int opt; (opt = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
    // An unknown --fail-on value is a usage error.
    const fail_on* named = opt == 'F' ? fail_on_named(optarg) : nullptr;
    // The letters are only the values of the long options; the short option string accepts just
    // -h. A --fail-on value that is not in the table leaves named null and falls through to the
    // usage error at the end.
    if (opt == 'f') {
      format_name = optarg;
    } else if (named) {
      failing = named;
    } else if (opt == 'b') {
      baseline_dir = optarg;
    } else if (opt == 'a') {
      any_tree = true;
    } else if (opt == 'r') {
      runtime_files.push_back(optarg);
    } else if (opt == 'h') {
      fputs(usage, stdout);
      return 0;
    } else {
      fputs(usage, stderr);
      return 2;
    }
  }
  if (optind + 1 != argc) {
    fputs(usage, stderr);
    return 2;
  }
  if (failing->needs_baseline && !baseline_dir) {
    fprintf(stderr, "addrsift-report: --fail-on %s needs --baseline OLD_BASE\n", failing->name);
    return 2;
  }

  results_base base;
  std::string err;
  if (!open_results_base(base_directory(argv[optind]), base, &err)) {
    fprintf(stderr, "addrsift-report: %s\n", err.c_str());
    return 2;
  }
  report_summary summary;
  baseline earlier;
  // The baseline and the run-time files are checked before make_format, so a failure in them ends
  // the run before any of the report is written.
  if (baseline_dir && !open_baseline(baseline_dir, any_tree, base, earlier, summary.baseline)) return 2;
  runtime_calls ran;
  for (const std::string& file : runtime_files) {
    if (!ran.read(file, &err)) {
      fprintf(stderr, "addrsift-report: %s\n", err.c_str());
      return 2;
    }
  }
  summary.runtime = !runtime_files.empty();
  // Placed once, after all the files are read and before the first calls_at below.
  if (summary.runtime) ran.place(base);
  // A format writes its head as it is made.
  std::unique_ptr<report_format> format = make_format(format_name, base, stdout);
  if (!format) {
    fprintf(stderr, "addrsift-report: no format \"%s\"; use text, sarif, json, html or codequality\n",
            format_name.c_str());
    return 2;
  }

  summary.skipped = base.skipped;
  summary.incomplete = base.incomplete;
  summary.learned = base.learned;
  if (!base.incomplete.empty())
    fprintf(stderr, "addrsift-report: the scan of %s is incomplete: %s\n", base.dir.c_str(), base.incomplete.c_str());
  source_lines sources;
  auto each = [&](const ruled_hit& h) {
    std::string_view source;
    std::string why;
    const bool stands = sources.line(h.found.path, h.found.line, &source, &why);
    // one lives only for this call and refers to h.found, so a format must copy whatever it needs
    // after add returns. When the source line cannot be used, the preprocessed text takes its
    // place and why is passed on.
    report_hit one{h.found, h.rules, stands ? std::string(source) : h.found.preprocessed, h.relative,
                   stands ? std::string() : why};
    if (summary.baseline.given) {
      // The identity takes path, level, rules and preprocessed text but no line number, so a hit
      // that only moved within its file still has the same one.
      one.baseline = earlier.pair(hit_identity(h.relative, h.found.where, h.rules, h.found.preprocessed));
      baseline_summary& b = summary.baseline;
      if (one.baseline == baseline_state::unchanged) ++b.unchanged;
      else (h.found.where == level::primary ? b.added_primary : b.added_secondary)++;
    }
    if (summary.runtime) {
      // Without run-time reports ran stays -1, which the JSON format takes as a sign to leave the
      // key out.
      one.ran = ran.calls_at(h.found.path, h.found.line);
      if (one.ran > 0) ++summary.ran_hits;
    }
    // try_emplace leaves an existing entry alone, so a file with many such lines has one entry
    // with its first reason.
    if (!stands) summary.unread_sources.try_emplace(h.found.path, unread_source{one.relative, why});
    count(summary, one);
    format->add(one);
  };
  // The fixed hits come last, as the earlier scan saw them.
  auto fixed = [&](const ruled_hit& h) {
    report_hit one{h.found, h.rules, h.found.preprocessed, h.relative, {}, baseline_state::fixed};
    ++summary.baseline.fixed;
    // Fixed hits are kept out of the primary and secondary counts, so they change neither the
    // totals nor the hits that --fail-on looks at.
    ++summary.per_directory[top_directory(h.relative)].fixed;
    format->add_fixed(one);
  };
  const base_hits hits(base);
  // The order matters: every current hit goes through pair before each_fixed runs, and a failed
  // first pass skips the second.
  if (!hits.each(each, &err) || (summary.baseline.given && !earlier.each_fixed(fixed, &err))) {
    fprintf(stderr, "addrsift-report: %s\n", err.c_str());
    return 2;
  }
  // Asked only after the pass over the hits, when calls_at has been called for each of them.
  if (summary.runtime) summary.runtime_no_hit = ran.unmatched();
  if (!format->finish(summary, &err)) {
    // Pushes out what was already written, so that it comes before the message when both streams
    // go to one place.
    fflush(stdout);
    fprintf(stderr, "addrsift-report: %s\n", err.c_str());
    return 2;
  }
  // Output is buffered, so a full disk may show only at this flush; the run then ends with 2
  // rather than with the result of the gate.
  if (fflush(stdout) != 0) {
    perror("addrsift-report: standard output");
    return 2;
  }
  // A gate never passes on part of the results.
  if (failing->failing_hits && !base.incomplete.empty()) return 2;
  // Status 1 means the chosen count is above zero, and 2 is kept for errors. With no new primary
  // hits and three new secondary ones, "new" gives 0 and "new-any" gives 1. "never" has no
  // function and gives 0, even for an incomplete base.
  return failing->failing_hits && failing->failing_hits(summary) > 0 ? 1 : 0;
}
