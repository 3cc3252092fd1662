// SARIF 2.1.0 for code-scanning services and editors: one run, a rule per
// id, a result per hit. Results are written as they come; the tool and its
// rules, which are known only at the end, follow them in the same object.
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "json_text.h"
#include "report_format.h"

namespace {
/// FNV-1a: the same text gives the same hash on every machine.
uint64_t fnv1a(const std::string& text, uint64_t hash = 0xcbf29ce484222325ULL) {
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
  return hash;
}

std::string trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

class sarif_format : public report_format {
 public:
  sarif_format(const results_base& base, FILE* out) : out_(out) {
    fprintf(out_, "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[{");
    fprintf(out_, "\"invocations\":[%s],", invocation(base).c_str());
    fprintf(out_, "\"originalUriBaseIds\":{\"SRCROOT\":{\"uri\":%s}},\"results\":[",
            json_string("file://" + uri_path(root_directory(base)) + "/").c_str());
  }

  void add(const report_hit& hit) override {
    const std::string rule_id = hit.rules.empty() ? "unmatched" : hit.rules.front()->id;
    std::string message = hit.found.where == level::primary ? "IPv4-specific: " : "May be IPv4-specific: ";
    for (size_t i = 0; i < hit.rules.size(); ++i) message += (i ? ", " : "") + hit.rules[i]->id;
    if (hit.rules.empty()) message += "no pattern of the scan matches this line any more";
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
    fprintf(out_,
            "%s{\"ruleId\":%s,\"level\":\"%s\",\"message\":{\"text\":%s},\"locations\":[{\"physicalLocation\":{"
            "\"artifactLocation\":{\"uri\":%s,\"uriBaseId\":\"SRCROOT\"},\"region\":{\"startLine\":%ld,"
            "\"snippet\":{\"text\":%s}}}}],\"partialFingerprints\":{\"primaryLocationLineHash\":\"%s\"}}",
            first_ ? "" : ",", json_string(rule_id).c_str(), hit.found.where == level::primary ? "warning" : "note",
            json_string(message).c_str(), json_string(uri_path(hit.relative)).c_str(), hit.found.line,
            json_string(hit.source).c_str(), fingerprint);
    first_ = false;
  }

  void finish(const report_summary& summary) override {
    fprintf(out_, "],\"tool\":{\"driver\":{\"name\":\"addrsift\",\"version\":\"1.0\",\"rules\":[");
    bool first = true;
    for (const rule* r : summary.rules_seen) {
      const std::string help = r->instead.empty() ? "A pattern of the user's own: " + r->pattern
                                                  : "Use " + r->instead + ": " + r->reason + ".";
      fprintf(out_, "%s{\"id\":%s,\"shortDescription\":{\"text\":%s},\"help\":{\"text\":%s}}", first ? "" : ",",
              json_string(r->id).c_str(), json_string("Matches " + r->pattern).c_str(), json_string(help).c_str());
      first = false;
    }
    if (unmatched_seen(summary))
      fprintf(out_, "%s{\"id\":\"unmatched\",\"shortDescription\":{\"text\":\"A hit no pattern matches any more\"}}",
              first ? "" : ",");
    fprintf(out_, "]}}}]}\n");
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
  /// An unfinished scan is a failed run, so that no service takes its
  /// results for all there is.
  static std::string invocation(const results_base& base) {
    if (base.incomplete.empty()) return "{\"executionSuccessful\":true}";
    return "{\"executionSuccessful\":false,\"toolExecutionNotifications\":[{\"level\":\"error\",\"message\":{"
           "\"text\":" +
           json_string("The scan is incomplete (" + base.incomplete + "); resume it with addrsift -R.") + "}}]}";
  }
  static bool unmatched_seen(const report_summary& summary) { return summary.per_rule.contains("?"); }

  FILE* out_;
  bool first_ = true;
  std::string file_;
  std::unordered_map<uint64_t, int> occurrences_;
};
}  // namespace

std::unique_ptr<report_format> make_sarif_format(const results_base& base, FILE* out) {
  return std::make_unique<sarif_format>(base, out);
}
