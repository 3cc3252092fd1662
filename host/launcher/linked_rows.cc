#include "linked_rows.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run_protocol.h"
#include "validpath.h"

namespace {
enum class kind { missing, link, other };

kind kind_of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return kind::missing;
  return S_ISLNK(st.st_mode) ? kind::link : kind::other;
}

struct row {
  std::string_view path;
  bool linked = false;

  std::string_view parent() const {
    const size_t slash = path.rfind('/');
    return path.substr(0, slash == 0 ? 1 : slash);
  }
  std::string_view name() const { return path.substr(path.rfind('/') + 1); }
};

/// What lstat says of each directory on the way to the rows, asked once:
/// a dozen directories hold every row.
class directories {
 public:
  /// link when dir or a directory on the way to it is a link, missing when
  /// one of them is missing.
  kind way_to(std::string_view dir) {
    kind result = kind::other;
    for (size_t end = 1; end <= dir.size() && result == kind::other; ++end)
      if (end == dir.size() || dir[end] == '/') result = known(dir.substr(0, end));
    return result;
  }

 private:
  kind known(std::string_view path) {
    for (const auto& [p, k] : known_)
      if (p == path) return k;
    const std::string text(path);
    return known_.emplace_back(text, kind_of(text)).second;
  }

  std::vector<std::pair<std::string, kind>> known_;
};

/// Notes which of the rows [first, last), all in dir and sorted by name,
/// are links, from one reading of dir; false when it cannot be read.
bool read_directory(std::string_view dir, row* first, row* last) {
  const int fd = open(std::string(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(8) char entries[4096];
  ssize_t n;
  while ((n = getdents64(fd, entries, sizeof entries)) > 0)
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      row* found = std::lower_bound(first, last, std::string_view(entry->d_name),
                                    [](const row& r, std::string_view name) { return r.name() < name; });
      if (found == last || found->name() != entry->d_name) continue;
      found->linked =
          entry->d_type == DT_LNK || (entry->d_type == DT_UNKNOWN && kind_of(std::string(found->path)) == kind::link);
    }
  close(fd);
  return n == 0;
}

/// The rows of both tables, each once, sorted by directory and name, with
/// whether each passes through a link: a directory holding many rows is
/// read once, its entries' types standing for an lstat of each row.
std::vector<row> linked_rows() {
  std::vector<row> rows;
  size_t count = 0;
  for (const invalid_path_t* table : {invalid_open_paths, invalid_exec_paths})
    for (; table->prefix; ++table) ++count;
  rows.reserve(count);
  for (const invalid_path_t* table : {invalid_open_paths, invalid_exec_paths})
    for (; table->prefix; ++table)
      // The list's separator cannot be part of a row in it.
      if (table->prefix[0] == '/' && !strchr(table->prefix, ':')) rows.push_back({table->prefix});
  const auto by_place = [](const row& a, const row& b) {
    return std::pair(a.parent(), a.name()) < std::pair(b.parent(), b.name());
  };
  std::sort(rows.begin(), rows.end(), by_place);
  rows.erase(std::unique(rows.begin(), rows.end(), [](const row& a, const row& b) { return a.path == b.path; }),
             rows.end());
  constexpr ptrdiff_t rows_worth_a_reading = 8;
  directories ways;
  for (auto group = rows.begin(); group != rows.end();) {
    const std::string_view dir = group->parent();
    const auto end = std::find_if(group, rows.end(), [&](const row& r) { return r.parent() != dir; });
    const kind way = ways.way_to(dir);
    if (way == kind::link) {
      for (auto r = group; r != end; ++r) r->linked = true;
    } else if (way == kind::other &&
               (end - group < rows_worth_a_reading || !read_directory(dir, &*group, &*group + (end - group)))) {
      for (auto r = group; r != end; ++r) r->linked = kind_of(std::string(r->path)) == kind::link;
    }
    group = end;
  }
  return rows;
}
}  // namespace

void announce_linked_rows() {
  std::string list;
  for (const row& r : linked_rows())
    if (r.linked) {
      if (!list.empty()) list += ':';
      list += r.path;
    }
  setenv(run_protocol::linked_rows_variable, list.c_str(), 1);
}
