#include "results_trim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <unordered_map>

#include "read_line.h"
#include "results_format.h"
#include "run_end.h"
#include "safe_files.h"

namespace {
/// Where the first part written for each file starts.
using starts = std::unordered_map<std::string, off_t>;

/// One state file, where its parts start, and where to cut it (-1:
/// nowhere): at the latest, where a torn line or header begins.
struct state_file_parts {
  const std::string& path;
  starts found;
  off_t cut = -1;
};

void headers_of(FILE* in, results_format::level which, state_file_parts& parts) {
  results_format::reader results(in, which);
  off_t length = 0;
  while (results.next()) {
    if (results.kind() == results_format::reader::item::header)
      parts.found.try_emplace(results.path(), results.header_start());
  }
  length = ftello(in);
  if (results.whole_end() < length) parts.cut = results.whole_end();
}

void lines_of(FILE* in, state_file_parts& parts) {
  off_t offset = 0;
  std::string line;
  for (bool ended; read_line(in, line, &ended);) {
    if (!ended) {
      parts.cut = offset;
      break;
    }
    parts.found.try_emplace(line, offset);
    offset += static_cast<off_t>(line.size() + 1);
  }
}

template <typename Parse>
state_file_parts parts_of(const std::string& path, Parse parse) {
  state_file_parts parts{path, {}};
  if (FILE* in = fopen_no_follow(path, "r")) {
    parse(in, parts);
    fclose(in);
  }
  return parts;
}

/// A resume that could not take back what it must would double it.
bool cut(const state_file_parts& parts, run_end* end) {
  if (parts.cut < 0) return true;
  const int fd = open_no_follow(parts.path, O_WRONLY);
  if (fd < 0) return cannot_write(end, parts.path, errno);
  const bool cut_back = ftruncate(fd, parts.cut) == 0;
  const int error = errno;
  close(fd);
  return cut_back || cannot_write(end, parts.path, error);
}
}  // namespace

bool drop_unfinished(const scan_run& run, FILE* list, run_end* end) {
  state_file_parts files[] = {
      parts_of(run.state_path[primary_results],
               [](FILE* in, state_file_parts& parts) { headers_of(in, results_format::level::primary, parts); }),
      parts_of(run.state_path[secondary_results],
               [](FILE* in, state_file_parts& parts) { headers_of(in, results_format::level::secondary, parts); }),
      parts_of(run.state_path[skipped_list], lines_of),
  };
  bool anything_written = false;
  for (const state_file_parts& parts : files)
    anything_written = anything_written || !parts.found.empty() || parts.cut >= 0;
  if (!anything_written) return true;
  // One pass over the files still to scan: each state file is cut at the
  // earliest part written for any of them.
  const long position = ftell(list);
  for (std::string path; read_line(list, path);) {
    for (state_file_parts& parts : files) {
      auto it = parts.found.find(path);
      if (it != parts.found.end() && (parts.cut < 0 || it->second < parts.cut)) parts.cut = it->second;
    }
  }
  fseek(list, position, SEEK_SET);
  for (const state_file_parts& parts : files)
    if (!cut(parts, end)) return false;
  return true;
}
