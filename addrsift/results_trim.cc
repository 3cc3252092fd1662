#include "results_trim.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "file_list.h"
#include "safe_files.h"

namespace {
const std::string stars(28, '*');

/// Where the first part written for each file starts.
using starts = std::unordered_map<std::string, off_t>;

/// The headers of a results file: a line of stars, the path, a line of
/// stars, after two empty lines in the primary file. Result lines start
/// with a line number, so they are never taken for a header.
starts headers_of(FILE* in, bool after_empty_lines) {
  starts found;
  off_t offset = 0, stars_at = 0;
  int empty_before = 0, empty_run = 0, state = 0;
  std::string line, path;
  for (bool ended; read_line(in, line, &ended);) {
    off_t at = offset;
    offset += static_cast<off_t>(line.size() + ended);
    if (state == 2 && line == stars) {
      off_t start = after_empty_lines && empty_before >= 2 ? stars_at - 2 : stars_at;
      found.try_emplace(path, start);
      state = 0;
    } else if (state == 1) {
      path = line;
      state = 2;
    } else if (line == stars) {
      stars_at = at;
      empty_before = empty_run;
      state = 1;
    } else {
      state = 0;
    }
    empty_run = line.empty() ? empty_run + 1 : 0;
  }
  return found;
}

starts lines_of(FILE* in) {
  starts found;
  off_t offset = 0;
  std::string line;
  for (bool ended; read_line(in, line, &ended);) {
    found.try_emplace(line, offset);
    offset += static_cast<off_t>(line.size() + ended);
  }
  return found;
}

/// The earliest start among the files still to scan, or -1.
off_t earliest(const starts& found, FILE* list) {
  if (found.empty()) return -1;
  long position = ftell(list);
  off_t cut = -1;
  std::string path;
  while (read_line(list, path)) {
    auto it = found.find(path);
    if (it != found.end() && (cut < 0 || it->second < cut)) cut = it->second;
  }
  fseek(list, position, SEEK_SET);
  return cut;
}

template <typename Parse>
void trim(const std::string& path, FILE* list, Parse parse) {
  FILE* in = fopen_no_follow(path, "r");
  if (!in) return;
  off_t cut = earliest(parse(in), list);
  fclose(in);
  if (cut < 0) return;
  int fd = open_no_follow(path, O_WRONLY);
  if (fd < 0) return;
  if (ftruncate(fd, cut) != 0) perror(path.c_str());
  close(fd);
}
}  // namespace

void drop_unfinished(const scan_run& run, FILE* list) {
  trim(run.state_path[primary_results], list, [](FILE* in) { return headers_of(in, true); });
  trim(run.state_path[secondary_results], list, [](FILE* in) { return headers_of(in, false); });
  trim(run.state_path[skipped_list], list, lines_of);
}
