/*
 * Groups the learned local names by file path and merges the lines where they occur into a file's
 * secondary hits. load comes first: it fills the map and keeps the run that add_hits needs to look
 * up a path.
 */
#include "local_hits.h"

#include <map>

#include "read_line.h"
#include "safe_files.h"
#include "vocabulary.h"
#include "word_list.h"

bool local_names::load(const scan_run& run, run_end* end) {
  run_ = &run;
  const std::string path = learned_locals_path(run);
  FILE* in = fopen_no_follow(path, "r");
  // A missing list is success with no names; another open error goes to cannot_access.
  if (!in) return errno == ENOENT || cannot_access(end, path);
  for (std::string line; read_line(in, line);)
    if (results_format::local_entry entry; results_format::parse_local_line(line, &entry))
      by_path_[entry.path].push_back(std::move(entry));
  const bool read = !ferror(in);
  fclose(in);
  return read || cannot_access(end, path);
}

namespace {
/// Whether name stands in line as a whole word, as its pattern reads it.
bool stands_as_word(std::string_view line, std::string_view name) {
  return find_listed_word(line, [&](std::string_view word, bool) { return word == name; });
}
}  // namespace

void local_names::add_hits(const std::string& path, std::string_view text, const std::string& primary,
                           std::string* secondary) const {
  if (by_path_.empty()) return;
  const auto names = by_path_.find(learned_path(*run_, path));
  // grep calls a text with a NUL byte binary and lists no line of it.
  if (names == by_path_.end() || text.find('\0') != std::string_view::npos) return;
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) lines.push_back(take_line(rest));
  const std::map<long, std::string> primary_hits = results_format::results_by_number(primary);
  std::map<long, std::string> hits = results_format::results_by_number(*secondary);
  const size_t before = hits.size();
  for (const results_format::local_entry& local : names->second)
    for (long n = std::max(local.from, 1L); n <= local.to && n <= static_cast<long>(lines.size()); ++n)
      if (!hits.contains(n) && !primary_hits.contains(n) && stands_as_word(lines[n - 1], local.name))
        hits.emplace(n, std::to_string(n) + ":" + std::string(lines[n - 1]));
  // Hits are only ever added, so an equal size means nothing changed and secondary keeps its exact
  // bytes.
  if (hits.size() != before) *secondary = results_format::numbered_results(hits);
}
