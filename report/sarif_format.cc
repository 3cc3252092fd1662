// SARIF 2.1.0 for code-scanning services and editors: one run, a rule per
// id, a result per hit; against a baseline each result's baselineState, and
// the counts in the run's properties (a fixed hit gets no result, which a
// service would show as an alert). Results are written as they come; the tool, its
// rules and the invocation, which are known only at the end, follow them in
// the same object.
#include <linux/limits.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "hit_identity.h"
#include "json_text.h"
#include "report_format.h"
#include "rule_help.h"

namespace {
/// Where a reader learns about the tool: the URI a packager set, else the
/// manual page installed beside this program, else where the build installs it.
std::string information_uri() {
  if (*PORTKIT_INFORMATION_URI) return PORTKIT_INFORMATION_URI;
  std::string manual = ADDRSIFT_REPORT_MANUAL;
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string beside(self, static_cast<size_t>(length));
    beside = beside.substr(0, beside.rfind('/') + 1) + ADDRSIFT_REPORT_MANUAL_FROM_BIN;
    // realpath() drops the ".." segments that a file URI must not have.
    if (char* resolved = realpath(beside.c_str(), nullptr)) {
      manual = resolved;
      free(resolved);
    }
  }
  return "file://" + uri_path(manual);
}

std::string trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

class sarif_format : public report_format {
 public:
  sarif_format(const results_base& base, FILE* out) : base_(base), out_(out) {
    fprintf(out_, "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[{");
    fprintf(out_, "\"originalUriBaseIds\":{\"SRCROOT\":{\"uri\":%s}},\"results\":[",
            json_string("file://" + uri_path(root_directory(base)) + "/").c_str());
  }

  void add(const report_hit& hit) override {
    const std::string rule_id = hit.rules.empty() ? unmatched_rule_id : hit.rules.front()->id;
    std::string message = hit.found.where == level::primary ? "IPv4-specific: " : "May be IPv4-specific: ";
    for (size_t i = 0; i < hit.rules.size(); ++i) message += (i ? ", " : "") + hit.rules[i]->id;
    if (hit.rules.empty()) message += "no pattern of the scan matches this line any more";
    message += '.';
    if (hit.found.path != file_) {
      file_ = hit.found.path;
      occurrences_.clear();
    }
    // Stable when lines above move: the rule, the file and the line's text,
    // and which of the equal lines of the file this is.
    const uint64_t hash = fnv1a(trimmed(hit.source), fnv1a(hit.relative, fnv1a(rule_id)));
    char fingerprint[40];
    snprintf(fingerprint, sizeof fingerprint, "%016llx:%d", static_cast<unsigned long long>(hash),
             ++occurrences_[hash]);
    std::string state =
        hit.baseline == baseline_state::none ? "" : ",\"baselineState\":" + json_string(baseline_name(hit.baseline));
    if (hit.ran >= 0) state += ",\"properties\":{\"ran\":" + std::to_string(hit.ran) + "}";
    fprintf(out_,
            "%s{\"ruleId\":%s,\"level\":\"%s\",\"message\":{\"text\":%s},\"locations\":[{\"physicalLocation\":{"
            "\"artifactLocation\":{\"uri\":%s,\"uriBaseId\":\"SRCROOT\"},\"region\":{\"startLine\":%ld,"
            "\"snippet\":{\"text\":%s}}}}],\"partialFingerprints\":{\"primaryLocationLineHash\":\"%s\"}%s}",
            first_ ? "" : ",", json_string(rule_id).c_str(), hit.found.where == level::primary ? "warning" : "note",
            json_string(message).c_str(), json_string(uri_path(hit.relative)).c_str(), hit.found.line,
            json_string(hit.source).c_str(), fingerprint, state.c_str());
    first_ = false;
  }

  bool finish(const report_summary& summary, std::string*) override {
    fprintf(out_,
            "],\"tool\":{\"driver\":{\"name\":\"addrsift\",\"fullName\":\"addrsift IPv4 porting scan\","
            "\"version\":%s,\"semanticVersion\":%s,\"informationUri\":%s,\"rules\":[",
            json_string(PORTKIT_VERSION).c_str(), json_string(PORTKIT_VERSION).c_str(),
            json_string(information_uri()).c_str());
    bool first = true;
    for (const rule* r : summary.rules_seen) {
      write_rule(r->id, describe(*r), first);
      first = false;
    }
    if (summary.per_rule.contains("?")) write_rule(unmatched_rule_id, describe_unmatched(), first);
    fprintf(out_, "]}},\"invocations\":[%s]%s}]}\n", invocation(base_, summary).c_str(),
            run_properties(summary).c_str());
    return true;
  }

 private:
  static std::string root_directory(const results_base& base) {
    const std::string& root = base.search_root;
    FILE* probe = fopen((root + "/.").c_str(), "r");
    if (probe) {
      fclose(probe);
      return root == "/" ? "" : root;
    }
    return root.substr(0, root.rfind('/'));  // a scan of one file
  }
  void write_rule(const std::string& id, const rule_help& help, bool first) {
    fprintf(out_,
            "%s{\"id\":%s,\"name\":%s,\"shortDescription\":{\"text\":%s},\"fullDescription\":{\"text\":%s},"
            "\"help\":{\"text\":%s,\"markdown\":%s}}",
            first ? "" : ",", json_string(id).c_str(), json_string(help.name).c_str(),
            json_string(help.summary).c_str(), json_string(help.advice).c_str(), json_string(help.text).c_str(),
            json_string(help.markdown).c_str());
  }
  /// The comparison with a baseline and what ran, when the report has them.
  static std::string run_properties(const report_summary& summary) {
    std::string properties;
    if (const baseline_summary& b = summary.baseline; b.given)
      properties = "\"baseline\":{\"base\":" + json_string(b.dir) + ",\"scanned\":" + json_string(scan_date(b.scanned)) +
                   ",\"new\":" + std::to_string(b.added()) + ",\"unchanged\":" + std::to_string(b.unchanged) +
                   ",\"fixed\":" + std::to_string(b.fixed) + "}";
    if (summary.runtime) {
      std::string unmatched;
      for (const runtime_unmatched& u : summary.runtime_no_hit)
        unmatched += std::string(unmatched.empty() ? "" : ",") + "{\"call\":" + json_string(u.call) +
                     ",\"text\":" + json_string(u.text) + ",\"where\":" + json_string(u.where) +
                     ",\"calls\":" + std::to_string(u.calls) + "}";
      properties += std::string(properties.empty() ? "" : ",") + "\"runtime\":{\"ranHits\":" +
                    std::to_string(summary.ran_hits) + ",\"callsWithNoHit\":[" + unmatched + "]}";
    }
    return properties.empty() ? "" : ",\"properties\":{" + properties + "}";
  }
  /// An unfinished scan is a failed run, so that no service takes its
  /// results for all there is. A file whose snippets are the scan's text
  /// rather than its lines as they stand is a warning at that file.
  static std::string invocation(const results_base& base, const report_summary& summary) {
    std::string notes;
    if (!base.incomplete.empty())
      notes += "{\"level\":\"error\",\"message\":{\"text\":" +
               json_string("The scan is incomplete (" + base.incomplete + "); resume it with addrsift -R.") + "}}";
    for (const auto& [path, unread] : summary.unread_sources)
      notes += std::string(notes.empty() ? "" : ",") + "{\"level\":\"warning\",\"message\":{\"text\":" +
               json_string("The lines of " + unread.relative + " are shown as the scan saw them: " + unread.why + ".") +
               "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":" +
               json_string(uri_path(unread.relative)) + ",\"uriBaseId\":\"SRCROOT\"}}}]}";
    return std::string("{\"executionSuccessful\":") + (base.incomplete.empty() ? "true" : "false") +
           (notes.empty() ? "" : ",\"toolExecutionNotifications\":[" + notes + "]") + "}";
  }

  const results_base& base_;
  FILE* out_;
  bool first_ = true;
  std::string file_;
  std::unordered_map<uint64_t, int> occurrences_;
};
}  // namespace

std::unique_ptr<report_format> make_sarif_format(const results_base& base, FILE* out) {
  return std::make_unique<sarif_format>(base, out);
}
