#include "linked_rows.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "row_links.h"
#include "run_protocol.h"
#include "validpath.h"

namespace {
/// What lstat says of each path on the way to a row, asked once: the rows
/// share a dozen directories, and most of them are missing here. A
/// directory that holds many rows is read once instead, its entries' types
/// standing for an lstat of each row.
class path_kinds {
 public:
  enum kind { missing, link, other };

  explicit path_kinds(std::unordered_set<std::string> crowded) : crowded_(std::move(crowded)) {}

  kind of(const std::string& path) {
    if (const auto known = known_.find(path); known != known_.end()) return known->second;
    const size_t slash = path.rfind('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    if (crowded_.count(parent) && read_directory(parent)) return of(path);
    // In a directory that was read, a name it did not list is missing.
    return known_[path] = listed_.count(parent) ? missing : looked_up(path);
  }

 private:
  static kind looked_up(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) != 0 ? missing : S_ISLNK(st.st_mode) ? link : other;
  }

  /// Notes every entry of dir; false when it cannot be read.
  bool read_directory(const std::string& dir) {
    crowded_.erase(dir);  // tried at most once
    DIR* listing = opendir(dir.c_str());
    if (!listing) return false;
    listed_.insert(dir);
    const std::string prefix = dir == "/" ? "/" : dir + "/";
    while (const dirent* entry = readdir(listing)) {
      const std::string path = prefix + entry->d_name;
      const kind k = entry->d_type == DT_LNK ? link : entry->d_type == DT_UNKNOWN ? looked_up(path) : other;
      known_.insert_or_assign(path, k);
    }
    closedir(listing);
    return true;
  }

  std::unordered_map<std::string, kind> known_;
  std::unordered_set<std::string> crowded_;  // directories still to read
  std::unordered_set<std::string> listed_;   // directories read
};

/// Whether row, or a directory on the way to it, is a symbolic link: what
/// the probes' own row_passes_through_link answers, each path asked once.
bool passes_through_link(const std::string& row, path_kinds& kinds) {
  for (size_t end = 1; end <= row.size(); ++end) {
    if (end < row.size() && row[end] != '/') continue;
    switch (kinds.of(row.substr(0, end))) {
      case path_kinds::missing: return false;  // nothing further on exists
      case path_kinds::link: return true;
      case path_kinds::other: break;
    }
  }
  return false;
}

void add_linked(std::string& list, const invalid_path_t* table, path_kinds& kinds) {
  for (; table->prefix; ++table) {
    // The list's separator cannot be part of a row in it.
    if (strchr(table->prefix, ':') || probes::row_listed(list.c_str(), table->prefix, table->length)) continue;
    if (!passes_through_link(table->prefix, kinds)) continue;
    if (!list.empty()) list += ':';
    list += table->prefix;
  }
}

/// The directories that hold so many rows that reading them costs less
/// than an lstat of each row.
std::unordered_set<std::string> crowded_directories() {
  constexpr int rows_worth_a_reading = 8;
  std::unordered_map<std::string, int> rows;
  for (const invalid_path_t* table : {invalid_open_paths, invalid_exec_paths})
    for (; table->prefix; ++table) {
      const char* slash = strrchr(table->prefix, '/');
      if (slash) ++rows[slash == table->prefix ? "/" : std::string(table->prefix, slash)];
    }
  std::unordered_set<std::string> crowded;
  for (const auto& [dir, count] : rows)
    if (count >= rows_worth_a_reading) crowded.insert(dir);
  return crowded;
}
}  // namespace

void announce_linked_rows() {
  std::string list;
  path_kinds kinds(crowded_directories());
  add_linked(list, invalid_open_paths, kinds);
  add_linked(list, invalid_exec_paths, kinds);
  setenv(run_protocol::linked_rows_variable, list.c_str(), 1);
}
