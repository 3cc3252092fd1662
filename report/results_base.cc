#include "results_base.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "read_line.h"

namespace {
std::string base_path(const results_base& base, const char* dir, const char* name) {
  return base.dir + "/" + dir + "/" + name;
}

std::string state_path(const results_base& base, state_file which) {
  return base_path(base, results_format::results_dir, results_format::state_names[which]);
}

std::string results_path(const results_base& base, level which) {
  return state_path(base, results_format::results_file(which));
}

std::string cannot_read(const std::string& path) { return "cannot read " + path + ": " + strerror(errno); }

bool read_lines(const std::string& path, std::vector<std::string>& lines, std::string* err) {
  FILE* in = fopen(path.c_str(), "re");
  if (!in) {
    *err = cannot_read(path);
    return false;
  }
  for (std::string line; read_line(in, line);) lines.push_back(line);
  fclose(in);
  return true;
}
/// The last line of a file, or empty; false when it cannot be read.
bool last_line_of(const std::string& path, std::string& last, bool& any) {
  FILE* in = fopen(path.c_str(), "re");
  if (!in) return false;
  any = false;
  for (std::string line; read_line(in, line);) {
    last = line;
    any = true;
  }
  fclose(in);
  return true;
}

bool ends_inside_a_block(const std::string& path, level which) {
  FILE* in = fopen(path.c_str(), "re");
  if (!in) return false;
  results_format::reader results(in, which);
  while (results.next()) {
  }
  const bool torn = results.whole_end() < ftello(in);
  fclose(in);
  return torn;
}

std::string why_incomplete(const results_base& base) {
  for (level which : {level::primary, level::secondary}) {
    const std::string path = results_path(base, which);
    if (ends_inside_a_block(path, which)) return path + " ends inside a block";
  }
  const std::string list = state_path(base, all_files);
  const std::string record = state_path(base, last_file);
  std::string last_listed, last_done;
  bool listed = false, done = false;
  if (!last_line_of(list, last_listed, listed)) return "the scan stopped before its file list was written";
  if (!listed) return {};
  if (!last_line_of(record, last_done, done) || !done) return "no file of the list was recorded as scanned";
  if (last_done != last_listed) return "the last file scanned is " + last_done + ", not the last of the list";
  return {};
}
}  // namespace

namespace {
/// The names -S learned, when the base has them.
bool read_learned(results_base& base, std::string* err) {
  const std::string path = base_path(base, results_format::config_dir, results_format::learned_names);
  if (access(path.c_str(), F_OK) != 0) return true;
  std::vector<std::string> lines;
  if (!read_lines(path, lines, err)) return false;
  for (const std::string& line : lines)
    if (results_format::learned_entry entry; results_format::parse_learned_line(line, &entry))
      base.learned.push_back(std::move(entry));
  const std::string locals = base_path(base, results_format::config_dir, results_format::learned_locals);
  if (access(locals.c_str(), F_OK) != 0) return true;
  lines.clear();
  if (!read_lines(locals, lines, err)) return false;
  for (const std::string& line : lines)
    if (results_format::local_entry entry; results_format::parse_local_line(line, &entry))
      base.locals.push_back(std::move(entry));
  return true;
}
}  // namespace

bool open_results_base(const std::string& dir, results_base& base, std::string* err) {
  base.dir = dir;
  const std::string primary = results_path(base, level::primary);
  FILE* in = fopen(primary.c_str(), "re");
  const bool has_preamble = in && results_format::read_preamble_root(in, &base.search_root);
  if (in) fclose(in);
  if (!has_preamble) {
    *err = "no results of a scan in " + dir + " (" + primary + " is missing or not one)";
    return false;
  }
  const std::string secondary = results_path(base, level::secondary);
  if (FILE* probe = fopen(secondary.c_str(), "re")) {
    fclose(probe);
  } else {
    *err = cannot_read(secondary);
    return false;
  }
  base.incomplete = why_incomplete(base);
  return read_lines(base_path(base, results_format::config_dir, results_format::config_names[::primary]),
                    base.primary_patterns, err) &&
         read_lines(base_path(base, results_format::config_dir, results_format::config_names[::secondary]),
                    base.secondary_patterns, err) &&
         read_lines(state_path(base, skipped_list), base.skipped, err) && read_learned(base, err);
}

scan_progress read_scan_progress(const results_base& base) {
  scan_progress progress;
  FILE* list = fopen(state_path(base, all_files).c_str(), "re");
  if (!list) return progress;
  progress.known = true;
  std::string last;
  if (FILE* record = fopen(state_path(base, last_file).c_str(), "re")) {
    read_line(record, last);
    fclose(record);
  }
  const std::unordered_set<std::string> skipped(base.skipped.begin(), base.skipped.end());
  // Files after the last one handled are counted as listed only.
  long scanned_so_far = 0;
  for (std::string path; read_line(list, path);) {
    ++progress.listed;
    if (!skipped.contains(path)) ++scanned_so_far;
    if (!last.empty() && path == last) {
      progress.handled = progress.listed;
      progress.scanned = scanned_so_far;
    }
  }
  fclose(list);
  progress.complete = progress.listed == 0 || (progress.handled == progress.listed && !last.empty());
  return progress;
}

bool for_each_hit(const results_base& base, level which, const std::function<void(const hit&)>& each,
                  std::string* err) {
  const std::string path = results_path(base, which);
  FILE* in = fopen(path.c_str(), "re");
  if (!in) {
    *err = cannot_read(path);
    return false;
  }
  hit current;
  current.where = which;
  results_format::reader results(in, which);
  while (results.next()) {
    if (results.kind() != results_format::reader::item::result) continue;
    current.path = results.path();
    current.line = results.number();
    current.preprocessed = results.text();
    each(current);
  }
  fclose(in);
  return true;
}
