/*
 * Picks a report format by name and formats scan times. make_format searches a fixed table whose
 * entries share one signature, and hands back the writer its entry makes, or null when no name
 * matches.
 */
#include "report_format.h"

#include <ctime>

std::unique_ptr<report_format> make_text_format(FILE* out);
std::unique_ptr<report_format> make_sarif_format(const results_base& base, FILE* out);
std::unique_ptr<report_format> make_json_format(FILE* out);
std::unique_ptr<report_format> make_html_format(const results_base& base, FILE* out);
std::unique_ptr<report_format> make_codequality_format(FILE* out);

namespace {
struct format_maker {
  const char* name;
  std::unique_ptr<report_format> (*make)(const results_base& base, FILE* out);
};

// The lambdas drop the base for the makers that take only the stream.
constexpr format_maker formats[] = {
    {"text", [](const results_base&, FILE* out) { return make_text_format(out); }},
    {"sarif", make_sarif_format},
    {"json", [](const results_base&, FILE* out) { return make_json_format(out); }},
    {"html", make_html_format},
    {"codequality", [](const results_base&, FILE* out) { return make_codequality_format(out); }},
};
}  // namespace

std::unique_ptr<report_format> make_format(const std::string& name, const results_base& base, FILE* out) {
  for (const format_maker& format : formats)
    if (name == format.name) return format.make(base, out);
  return nullptr;
}

std::string scan_date(time_t when) {
  char text[32];
  struct tm utc;
  // Zero is the unset value of baseline_summary::scanned; strftime returns 0 if the text does not
  // fit.
  if (when == 0 || !gmtime_r(&when, &utc) || strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc) == 0)
    return "an unknown time";
  return text;
}
