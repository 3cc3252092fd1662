#include "report_format.h"

std::unique_ptr<report_format> make_text_format(FILE* out);
std::unique_ptr<report_format> make_sarif_format(const results_base& base, FILE* out);
std::unique_ptr<report_format> make_json_format(FILE* out);
std::unique_ptr<report_format> make_html_format(const results_base& base, FILE* out);

namespace {
struct format_maker {
  const char* name;
  std::unique_ptr<report_format> (*make)(const results_base& base, FILE* out);
};

constexpr format_maker formats[] = {
    {"text", [](const results_base&, FILE* out) { return make_text_format(out); }},
    {"sarif", make_sarif_format},
    {"json", [](const results_base&, FILE* out) { return make_json_format(out); }},
    {"html", make_html_format},
};
}  // namespace

std::unique_ptr<report_format> make_format(const std::string& name, const results_base& base, FILE* out) {
  for (const format_maker& format : formats)
    if (name == format.name) return format.make(base, out);
  return nullptr;
}
