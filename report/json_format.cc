// One JSON object per line and hit, for scripts; against a baseline each
// says whether it is new, and each fixed hit follows as one more.
#include "json_text.h"
#include "report_format.h"

namespace {
class json_format : public report_format {
 public:
  explicit json_format(FILE* out) : out_(out) {}

  void add(const report_hit& hit) override { write(hit); }
  void add_fixed(const report_hit& hit) override { write(hit); }

  // After the hits, one object for each name -S learned, and one that says
  // why the base is not a whole scan, when it is not.
  bool finish(const report_summary& summary, std::string*) override {
    for (const results_format::learned_entry& name : summary.learned)
      fprintf(out_, "{\"learned_name\":%s,\"rule\":%s,\"where\":%s,\"why\":%s}\n", json_string(name.name).c_str(),
              json_string("learned/" + name.name).c_str(), json_string(name.where).c_str(),
              json_string(learned_because(name)).c_str());
    for (const runtime_unmatched& u : summary.runtime_no_hit)
      fprintf(out_, "{\"runtime_no_hit\":{\"call\":%s,\"text\":%s,\"where\":%s,\"calls\":%ld}}\n",
              json_string(u.call).c_str(), json_string(u.text).c_str(), json_string(u.where).c_str(), u.calls);
    if (!summary.incomplete.empty()) fprintf(out_, "{\"incomplete\":%s}\n", json_string(summary.incomplete).c_str());
    return true;
  }

 private:
  void write(const report_hit& hit) {
    std::string rules;
    for (const rule* r : hit.rules) rules += (rules.empty() ? "" : ",") + json_string(r->id);
    // Only a line that could not be read as it stands says why.
    const std::string unread = hit.unread.empty() ? "" : ",\"source_unread\":" + json_string(hit.unread);
    std::string state =
        hit.baseline == baseline_state::none ? "" : ",\"baseline\":" + json_string(baseline_name(hit.baseline));
    if (hit.ran >= 0) state += ",\"ran\":" + std::to_string(hit.ran);
    fprintf(out_,
            "{\"path\":%s,\"relative\":%s,\"line\":%ld,\"level\":\"%s\",\"rules\":[%s],\"text\":%s,"
            "\"preprocessed\":%s%s%s}\n",
            json_string(hit.found.path).c_str(), json_string(hit.relative).c_str(), hit.found.line,
            hit.found.where == level::primary ? "primary" : "secondary", rules.c_str(), json_string(hit.source).c_str(),
            json_string(hit.found.preprocessed).c_str(), unread.c_str(), state.c_str());
  }

  FILE* out_;
};
}  // namespace

std::unique_ptr<report_format> make_json_format(FILE* out) { return std::make_unique<json_format>(out); }
