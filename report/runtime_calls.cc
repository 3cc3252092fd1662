/*
 * Turns run-time reports, one JSON object per line, into call counts for source lines. Equal
 * reports merge into one row, each row's sites are tied to listed files by the longest matching
 * end of their paths, and a row counts as matched once one of its placed lines has been asked
 * about. So the order matters: each read first, then place, then calls_at for the hits, and
 * unmatched last. Calls merged into a row after place would not reach the line totals.
 */
#include "runtime_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "read_line.h"

namespace {
using json = nlohmann::json;

// A missing name and a value that is not a string both give the empty string, so callers test for
// empty only.
std::string text_of(const json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

/// A path's parts from the last, "." and empty ones left out.
std::vector<std::string> parts_from_last(const std::string& path) {
  // "/src/./net/a.c" gives "a.c", "net", "src". A ".." stays as a part.
  std::vector<std::string> parts;
  for (size_t end = path.size(); end > 0;) {
    const size_t slash = path.rfind('/', end - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    if (slash == std::string::npos) break;
    end = slash;
  }
  return parts;
}

// With the parts stored last first, equal leading entries are a shared path end: "net/a.c" and
// "src/net/a.c" give 2.
size_t common_suffix(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

/// function (file:line) in object+offset, as much as the site has.
std::string site_text(const json& site) {
  // A line without a file, or an offset without an object, is dropped. A site with none of the
  // parts gives an empty text, which makes read try the next site.
  std::string where = text_of(site, "function");
  const std::string file = text_of(site, "file");
  if (!file.empty()) {
    const auto line = site.find("line");
    where += (where.empty() ? "" : " ") + ("(" + file) +
             (line != site.end() && line->is_number_integer() ? ":" + std::to_string(line->get<long>()) : "") + ")";
  }
  const std::string object = text_of(site, "object"), offset = text_of(site, "offset");
  if (!object.empty()) where += (where.empty() ? "" : " in ") + object + (offset.empty() ? "" : "+" + offset);
  return where;
}
}  // namespace

// Rows add up over several calls, and those from lines before a failure stay.
bool runtime_calls::read(const std::string& path, std::string* err) {
  FILE* in = fopen(path.c_str(), "re");
  if (!in) {
    *err = "cannot read the run-time reports " + path + ": " + strerror(errno);
    return false;
  }
  long number = 0;
  bool good = true;
  for (std::string line; good && read_line(in, line);) {
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // With exceptions off, malformed text gives a value that is no object, so it fails the check
    // below.
    const json report = json::parse(line, nullptr, false);
    const auto count = report.is_object() ? report.find("count") : report.end();
    const auto sites = report.is_object() ? report.find("sites") : report.end();
    good = report.is_object() && !text_of(report, "call").empty() &&
           (count == report.end() || (count->is_number_integer() && count->get<long>() > 0)) &&
           (sites == report.end() || sites->is_array());
    if (!good) {
      *err = path + ":" + std::to_string(number) + ": not a report of abihost --json";
      break;
    }
    // The probes' reports of the same run say nothing of IPv4.
    if (const auto ipv4 = report.find("ipv4"); ipv4 == report.end() || *ipv4 != true) continue;
    const long calls = count == report.end() ? 1 : count->get<long>();
    row one;
    one.shown = {text_of(report, "call"), text_of(report, "text"), "", calls};
    // The NUL between the pieces keeps "ab", "c" apart from "a", "bc".
    std::string key = one.shown.call + '\0' + one.shown.text;
    if (sites != report.end()) {
      for (const json& s : *sites) {
        if (!s.is_object()) continue;
        const auto at = s.find("line");
        site where{text_of(s, "file"), at != s.end() && at->is_number_integer() ? at->get<long>() : 0};
        if (one.shown.where.empty()) one.shown.where = site_text(s);
        // Sites too incomplete to be placed enter the key too, so reports with different stacks
        // stay separate rows. This must come before the move below empties where.
        key += '\0' + where.file + ':' + std::to_string(where.line);
        if (!where.file.empty() && where.line > 0) one.sites.push_back(std::move(where));
      }
    }
    if (one.shown.where.empty()) {
      const std::string program = text_of(report, "program");
      one.shown.where = (program.empty() ? "" : program + " ") + "(no call site: abihost -w gives them)";
    }
    key += '\0' + one.shown.where;
    const auto [it, added] = rows_.try_emplace(key, std::move(one));
    if (!added) it->second.shown.calls += calls;
  }
  // Checked only while good, so the message about a bad line is not overwritten.
  if (good && ferror(in)) {
    *err = "cannot read the run-time reports " + path + ": " + strerror(errno);
    good = false;
  }
  fclose(in);
  return good;
}

void runtime_calls::place(const results_base& base) {
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>> by_name;
  for_each_listed(base, [&](const std::string& path) {
    std::vector<std::string> parts = parts_from_last(path);
    if (!parts.empty()) by_name[parts[0]].emplace_back(path, std::move(parts));
  });
  // The pointers reach into by_name, which must not change from here on.
  std::unordered_map<std::string, const std::string*> placed;  // a site's file, or null
  auto listed_file = [&](const std::string& file) -> const std::string* {
    const auto known = placed.find(file);
    if (known != placed.end()) return known->second;
    const std::vector<std::string> parts = parts_from_last(file);
    const std::string* best = nullptr;
    size_t longest = 0;
    bool tied = false;
    if (const auto same_name = parts.empty() ? by_name.end() : by_name.find(parts[0]); same_name != by_name.end()) {
      for (const auto& [path, listed] : same_name->second) {
        // Candidates share at least the file name, so n is 1 or more. For "net/a.c", "src/net/a.c"
        // and "old/net/a.c" both give 2: a tie, and the site stays unplaced rather than guessed. A
        // longer match found later clears the tie.
        const size_t n = common_suffix(parts, listed);
        if (n > longest) best = &path, longest = n, tied = false;
        else if (n == longest) tied = true;
      }
    }
    return placed[file] = tied ? nullptr : best;
  };
  for (auto& [key, r] : rows_) {
    for (const site& s : r.sites) {
      const std::string* path = listed_file(s.file);
      // A line met twice in one stack (recursion) ran once for the report.
      if (!path || std::find(r.placed.begin(), r.placed.end(), std::pair{*path, s.line}) != r.placed.end()) continue;
      r.placed.emplace_back(*path, s.line);
      // Each distinct line of the stack gets the full count: 5 calls through two placed lines add
      // 5 to both.
      calls_at_[{*path, s.line}] += r.shown.calls;
    }
  }
}

long runtime_calls::calls_at(const std::string& path, long line) {
  // Recorded even when the answer is 0, since unmatched reads these questions as the hits' lines.
  asked_.insert({path, line});
  const auto found = calls_at_.find({path, line});
  return found == calls_at_.end() ? 0 : found->second;
}

std::vector<runtime_unmatched> runtime_calls::unmatched() const {
  std::map<std::string, runtime_unmatched> shown;  // by call, text and where
  for (const auto& [key, r] : rows_) {
    bool on_a_hit = false;
    for (const auto& at : r.placed) on_a_hit = on_a_hit || asked_.contains(at);
    if (on_a_hit) continue;
    // Rows that differ only deeper in the stack look the same to a reader, so 3 and 4 calls become
    // one entry of 7.
    const auto [it, added] = shown.try_emplace(r.shown.call + '\0' + r.shown.text + '\0' + r.shown.where, r.shown);
    if (!added) it->second.calls += r.shown.calls;
  }
  std::vector<runtime_unmatched> out;
  for (auto& [key, u] : shown) out.push_back(std::move(u));
  return out;
}
