#include "cpp_limits.h"

#include <sys/wait.h>

#include <algorithm>
#include <string_view>

#include "read_line.h"
#include "settings.h"

namespace {
constexpr unsigned long long mib = 1 << 20;
// The shares of the text's size: memory and output grow by this many bytes
// per byte read, time by a second per this many bytes.
constexpr unsigned long long memory_per_byte = 32;
constexpr unsigned long long output_per_byte = 32;
constexpr unsigned long long bytes_per_second = 256 << 10;
// A run that waits (cpp opening a fifo named in a _Pragma) uses no CPU time:
// it is killed after this many times its CPU time in wall time.
constexpr unsigned long wall_per_cpu = 3;
// How GCC starts a line when an allocation fails ("virtual memory
// exhausted: Cannot allocate memory", "cc1: out of memory allocating ...");
// a diagnostic of the source ("<stdin>:3:2: error: #error out of memory")
// starts with its place, and says nothing of the run.
constexpr std::string_view memory_exhausted = "virtual memory exhausted";
constexpr std::string_view out_of_memory = ": out of memory allocating";

bool says_out_of_memory(std::string_view err) {
  while (!err.empty()) {
    const std::string_view line = take_line(err);
    if (line.starts_with(memory_exhausted)) return true;
    // The program's name, with no place before it.
    const size_t at = line.find(out_of_memory);
    if (at != std::string_view::npos && at > 0 && line.substr(0, at).find_first_of(": ") == std::string_view::npos)
      return true;
  }
  return false;
}
}  // namespace

const limit_row* row_of(limit_hit hit) {
  for (const limit_row& row : limit_rows)
    if (row.hit == hit) return &row;
  return nullptr;
}

limit_hit hit_of_status(int status) {
  for (const limit_row& row : limit_rows)
    if (row.exit_status == status) return row.hit;
  return limit_hit::none;
}

child_limits limits_for(size_t input_bytes) {
  const unsigned long long size = input_bytes;
  child_limits limits;
  limits.memory_bytes = setting_value(setting::cpp_memory) * mib + memory_per_byte * size;
  limits.cpu_seconds = static_cast<unsigned long>(setting_value(setting::cpp_seconds) + size / bytes_per_second);
  limits.wall_seconds = wall_per_cpu * limits.cpu_seconds;
  limits.output_bytes = setting_value(setting::cpp_output) * mib + output_per_byte * size;
  return limits;
}

limit_hit limit_reached(const child_result& r, const child_limits& limits) {
  if (r.output_cut) return limit_hit::output;
  if (r.timed_out) return limit_hit::time;
  if (WIFEXITED(r.raw_status) && WEXITSTATUS(r.raw_status) == 0) return limit_hit::none;
  // It says so when its memory ran out, in the same status as any error in
  // the source (an #error reached): its peak alone cannot tell, as it may
  // lie hidden under addrsift's own.
  if (says_out_of_memory(r.err_tail)) return limit_hit::memory;
  // Otherwise the limit it came closest to ended it ("Killed signal"). Real
  // code uses a small fraction of either, so a run that failed having used
  // half of one reached it. (The kernel counts CPU time by ticks: a run
  // killed at its limit may show a little less.)
  const double time = limits.cpu_seconds ? r.cpu_seconds / static_cast<double>(limits.cpu_seconds) : 0;
  const double memory =
      limits.memory_bytes ? static_cast<double>(r.max_rss_bytes) / static_cast<double>(limits.memory_bytes) : 0;
  if (std::max(time, memory) < 0.5) return limit_hit::none;
  return time > memory ? limit_hit::time : limit_hit::memory;
}
