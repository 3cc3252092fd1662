#include "settings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "definitions.h"
#include "run_end.h"

namespace {
struct setting_row {
  setting which;
  const char* name;
  // A number from 1 to most, in unit (if any), or one of two words.
  unsigned long long most;
  const char* unit;
  const char* words[2];
  unsigned long long fallback;  // when unset; for words, the position of one
};
// In the order a run checks them.
constexpr setting_row settings[] = {
    {setting::jobs, "ADDRSIFT_JOBS", max_jobs, nullptr, {}, 0},
    {setting::engine, "ADDRSIFT_ENGINE", 0, nullptr, {"builtin", "commands"}, 0},
    {setting::cpp_memory, "ADDRSIFT_CPP_MEMORY", 1 << 20, "MiB", {}, 1024},
    {setting::cpp_seconds, "ADDRSIFT_CPP_SECONDS", 86400, "seconds", {}, 10},
    {setting::cpp_output, "ADDRSIFT_CPP_OUTPUT", 1 << 20, "MiB", {}, 64},
    {setting::definitions, "ADDRSIFT_DEFINITIONS", 0, nullptr, {"expand", "text"}, 0},
};

// A setting of words is read as the position of its word.
static_assert(static_cast<int>(scan_engine::commands) == 1 && static_cast<int>(definitions_mode::text) == 1);

const setting_row& row_for(setting which) {
  return *std::find_if(std::begin(settings), std::end(settings),
                       [which](const setting_row& row) { return row.which == which; });
}

/// Digits alone, without sign, blank or anything after them.
bool parse_number(std::string_view text, unsigned long long most, unsigned long long* value) {
  if (text.empty()) return false;
  unsigned long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
    if (n > most) return false;
  }
  *value = n;
  return n >= 1;
}

/// The setting's value, the fallback when unset; false when it is wrong.
bool read_setting(const setting_row& row, unsigned long long* value) {
  *value = row.fallback;
  const char* given = getenv(row.name);
  if (!given) return true;
  if (!row.words[0]) return parse_number(given, row.most, value);
  for (unsigned long long i = 0; i < std::size(row.words); ++i)
    if (std::string_view(given) == row.words[i]) return *value = i, true;
  return false;
}

std::string complaint(const setting_row& row) {
  const char* given = getenv(row.name);
  if (row.words[0]) return message("%s must be %s or %s, not \"%s\"", row.name, row.words[0], row.words[1], given);
  return message("%s must be a whole number%s%s from 1 to %llu, not \"%s\"", row.name, row.unit ? " of " : "",
                 row.unit ? row.unit : "", row.most, given);
}
}  // namespace

std::string wrong_setting(std::initializer_list<setting> which) {
  unsigned long long value;
  for (const setting_row& row : settings) {
    const bool asked = which.size() == 0 || std::find(which.begin(), which.end(), row.which) != which.end();
    if (asked && !read_setting(row, &value)) return complaint(row);
  }
  return {};
}

unsigned long long setting_value(setting which) {
  const setting_row& row = row_for(which);
  unsigned long long value;
  return read_setting(row, &value) ? value : row.fallback;
}

int job_count() {
  if (const unsigned long long jobs = setting_value(setting::jobs); jobs > 0) return static_cast<int>(jobs);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<int>(std::clamp<long>(online, 1, max_jobs));
}
