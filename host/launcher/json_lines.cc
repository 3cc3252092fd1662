/*
 * Parses a report line, edits the object and dumps it again on one line. The counting key keeps
 * each site's raw object and offset, so equal reports merge without a symbol lookup, which is left
 * to json_count_row. Text that is not a JSON object comes back as it was.
 */
#include "json_lines.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "symbolizer.h"

namespace {
// The fields keep the order the processes wrote them in.
using json = nlohmann::ordered_json;

// Bytes that are not valid UTF-8 become U+FFFD; the default handler would throw.
std::string text_of(const json& report) { return report.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

void complete_sites(json& report) {
  const auto sites = report.find("sites");
  if (sites == report.end() || !sites->is_array()) return;
  for (json& site : *sites) {
    const auto object = site.find("object"), offset = site.find("offset");
    // For a site that is no object, find gives end() too, so it stays as it is.
    if (object == site.end() || offset == site.end() || !object->is_string() || !offset->is_string()) continue;
    // Base 16 takes the offset with or without a prefix: "0x1f" and "1f" both give 31.
    const source_place place = place_of(*object, strtoull(offset->get<std::string>().c_str(), nullptr, 16));
    json named = json::object();
    if (!place.function.empty()) named["function"] = place.function;
    if (!place.file.empty()) {
      named["file"] = place.file;
      named["line"] = place.line;
    }
    // The site's own fields follow the new ones, and win where a name is in both.
    named.update(site);
    site = std::move(named);
  }
}

// With exceptions off, bad input gives a discarded value, which fails the callers' is_object().
json parsed(const std::string& line) { return json::parse(line, nullptr, false); }
}  // namespace

std::string completed_json(const std::string& line) {
  json report = parsed(line);
  if (!report.is_object()) return line + "\n";
  complete_sites(report);
  return text_of(report);
}

std::string json_count_key(const std::string& line) {
  json report = parsed(line);
  if (!report.is_object()) return line;
  report.erase("pid");
  return report.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string json_count_row(const std::string& key, long count) {
  json report = parsed(key);
  if (!report.is_object()) return key + "\n";
  complete_sites(report);
  // The count goes after the text, before the sites.
  json row = json::object();
  for (auto& [name, value] : report.items()) {
    if (name == "sites") row["count"] = count;
    row[name] = value;
  }
  if (!row.contains("count")) row["count"] = count;
  return text_of(row);
}
