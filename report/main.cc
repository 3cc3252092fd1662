// addrsift-report: turns an addrsift results base into what a porting team
// acts on: compiler-style lines with advice, SARIF for CI, JSON for scripts,
// an HTML porting map for people.
#include <getopt.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "report_format.h"
#include "results_base.h"
#include "rules.h"
#include "source_lines.h"

namespace {
constexpr const char* usage =
    "usage: addrsift-report [--format text|sarif|json|html] [--fail-on primary|any|never] RESULTS_BASE\n"
    "  RESULTS_BASE  the directory given to addrsift with -r, or NAME for /tmp/ipv6.dir/NAME\n";

/// The --fail-on values, each with the hits that fail the run; "never"
/// counts none.
struct fail_on {
  const char* name;
  long (*failing_hits)(const report_summary& summary);
};

constexpr fail_on fail_on_values[] = {
    {"never", nullptr},
    {"primary", [](const report_summary& summary) { return summary.primary_hits; }},
    {"any", [](const report_summary& summary) { return summary.primary_hits + summary.secondary_hits; }},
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
  if (is_directory(given) || given.find('/') != std::string::npos) return given;
  return "/tmp/ipv6.dir/" + given;
}

std::string relative_to(const std::string& root, const std::string& path) {
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
    return path.substr(root.size() + 1);
  if (root == "/" && path.starts_with("/")) return path.substr(1);
  return path.substr(path.rfind('/') + 1);  // the scanned file itself
}

std::string top_directory(const std::string& relative) {
  const size_t slash = relative.find('/');
  return slash == std::string::npos ? "." : relative.substr(0, slash);
}
}  // namespace

int main(int argc, char** argv) {
  std::string format_name = "text";
  const fail_on* failing = fail_on_named("never");
  const option options[] = {{"format", required_argument, nullptr, 'f'},
                            {"fail-on", required_argument, nullptr, 'F'},
                            {"help", no_argument, nullptr, 'h'},
                            {nullptr, 0, nullptr, 0}};
  for (int opt; (opt = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
    // An unknown --fail-on value is a usage error.
    const fail_on* named = opt == 'F' ? fail_on_named(optarg) : nullptr;
    if (opt == 'f') {
      format_name = optarg;
    } else if (named) {
      failing = named;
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

  results_base base;
  std::string err;
  if (!open_results_base(base_directory(argv[optind]), base, &err)) {
    fprintf(stderr, "addrsift-report: %s\n", err.c_str());
    return 2;
  }
  std::unique_ptr<report_format> format = make_format(format_name, base, stdout);
  if (!format) {
    fprintf(stderr, "addrsift-report: no format \"%s\"; use text, sarif, json or html\n", format_name.c_str());
    return 2;
  }

  rule_set primary_rules(base.primary_patterns);
  primary_rules.add_learned(base.learned);
  rule_set secondary_rules(base.secondary_patterns);
  secondary_rules.add_locals(base.locals);
  report_summary summary;
  summary.skipped = base.skipped;
  summary.incomplete = base.incomplete;
  summary.learned = base.learned;
  if (!base.incomplete.empty())
    fprintf(stderr, "addrsift-report: the scan of %s is incomplete: %s\n", base.dir.c_str(), base.incomplete.c_str());
  source_lines sources;
  auto each = [&](const hit& found) {
    const rule_set& rules = found.where == level::primary ? primary_rules : secondary_rules;
    std::string_view source;
    std::string why;
    const bool stands = sources.line(found.path, found.line, &source, &why);
    const std::string relative = relative_to(base.search_root, found.path);
    report_hit one{found, rules.matching(found.preprocessed, relative, found.line),
                   stands ? std::string(source) : found.preprocessed, relative, stands ? std::string() : why};
    if (!stands) summary.unread_sources.try_emplace(found.path, unread_source{one.relative, why});
    (found.where == level::primary ? summary.primary_hits : summary.secondary_hits)++;
    for (const rule* r : one.rules)
      if (summary.per_rule[r->id]++ == 0) summary.rules_seen.push_back(r);
    if (one.rules.empty()) summary.per_rule["?"]++;
    summary.per_directory[top_directory(one.relative)]++;
    summary.per_file[found.path]++;
    format->add(one);
  };
  if (!for_each_hit(base, level::primary, each, &err) || !for_each_hit(base, level::secondary, each, &err)) {
    fprintf(stderr, "addrsift-report: %s\n", err.c_str());
    return 2;
  }
  if (!format->finish(summary, &err)) {
    fflush(stdout);
    fprintf(stderr, "addrsift-report: %s\n", err.c_str());
    return 2;
  }
  if (fflush(stdout) != 0) {
    perror("addrsift-report: standard output");
    return 2;
  }
  // A gate never passes on part of the results.
  if (failing->failing_hits && !base.incomplete.empty()) return 2;
  return failing->failing_hits && failing->failing_hits(summary) > 0 ? 1 : 0;
}
