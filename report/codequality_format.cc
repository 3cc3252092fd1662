// GitLab's code-quality report: one JSON array, an issue per hit. GitLab
// shows one issue of those that share a fingerprint, so each hit's is its
// identity and its occurrence: unique in the report, and the same for the
// same hit when lines move or the tree is checked out elsewhere.
#include <cinttypes>

#include "hit_identity.h"
#include "json_text.h"
#include "report_format.h"
#include "rule_help.h"

namespace {
class codequality_format : public report_format {
 public:
  explicit codequality_format(FILE* out) : out_(out) { fputs("[", out_); }

  void add(const report_hit& hit) override {
    const bool primary = hit.found.where == level::primary;
    std::string ids;
    for (const rule* r : hit.rules) ids += (ids.empty() ? "" : ", ") + r->id;
    const std::string check = hit.rules.empty() ? unmatched_rule_id : hit.rules.front()->id;
    const std::string description =
        std::string(primary ? "IPv4-specific (" : "May be IPv4-specific (") +
        (ids.empty() ? "no pattern of the scan matches this line any more" : ids) + "): " + blanks_collapsed(hit.source);
    const uint64_t identity = hit_identity(hit.relative, hit.found.where, hit.rules, hit.found.preprocessed);
    char fingerprint[48];
    snprintf(fingerprint, sizeof fingerprint, "%016" PRIx64 "-%d", identity, seen_.next(identity));
    fprintf(out_,
            "%s\n{\"description\":%s,\"check_name\":%s,\"fingerprint\":\"%s\",\"severity\":\"%s\","
            "\"location\":{\"path\":%s,\"lines\":{\"begin\":%ld}}}",
            first_ ? "" : ",", json_string(description).c_str(), json_string(check).c_str(), fingerprint,
            primary ? "major" : "minor", json_string(hit.relative).c_str(), hit.found.line);
    first_ = false;
  }

  bool finish(const report_summary&, std::string*) override {
    fputs("\n]\n", out_);
    return true;
  }

 private:
  FILE* out_;
  bool first_ = true;
  occurrences seen_;
};
}  // namespace

std::unique_ptr<report_format> make_codequality_format(FILE* out) {
  return std::make_unique<codequality_format>(out);
}
