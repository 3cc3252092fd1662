#include "report_format.h"

std::unique_ptr<report_format> make_text_format(FILE* out);
std::unique_ptr<report_format> make_sarif_format(const results_base& base, FILE* out);
std::unique_ptr<report_format> make_json_format(FILE* out);
std::unique_ptr<report_format> make_html_format(const results_base& base, FILE* out);

std::unique_ptr<report_format> make_format(const std::string& name, const results_base& base, FILE* out) {
  if (name == "text") return make_text_format(out);
  if (name == "sarif") return make_sarif_format(base, out);
  if (name == "json") return make_json_format(out);
  if (name == "html") return make_html_format(base, out);
  return nullptr;
}
