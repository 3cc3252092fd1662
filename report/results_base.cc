/*
 * Reads a scan's results base directory without changing it: pattern copies, skip list, learned
 * names, listed paths and hits. Its files are opened through one bounded stream, so a file that is
 * still growing is read only up to its size at opening. open_results_base comes first, since it
 * sets the directory that later lookups build their paths from and the skip list that
 * read_scan_progress counts with. It also judges whether the scan finished, but keeps the answer
 * as text rather than failing. Listed paths and hits are not stored; they go to a callback one at
 * a time.
 */
#include "results_base.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "read_line.h"
#include "regular_file.h"
#include "source_lines.h"

namespace {
std::string base_path(const results_base& base, const char* dir, const char* name) {
  return base.dir + "/" + dir + "/" + name;
}

// The enumerator is the index into state_names, so the two must stay in the same order.
std::string state_path(const results_base& base, state_file which) {
  return base_path(base, results_format::results_dir, results_format::state_names[which]);
}

std::string results_path(const results_base& base, level which) {
  return state_path(base, results_format::results_file(which));
}

/// A state file is read as a source is: only a regular file itself, so
/// that a fifo, device or link put in its place can neither hang the report
/// nor feed it without end, and only up to the size it had when opened.
struct bounded {
  // Owned by the cookie: close_bounded closes it and frees the struct.
  int fd;
  off_t size;  // when opened
  // Kept here because pread leaves the descriptor's own offset alone.
  off_t at = 0;
};

// Reports end of file at the recorded size. With size 10 and at 8, a request for 4096 bytes asks
// for 2, and the next call returns 0 without reading.
ssize_t read_bounded(void* cookie, char* buffer, size_t size) {
  bounded& file = *static_cast<bounded*>(cookie);
  // A seek may have put at beyond size; without the clamp to 0 the negative difference would
  // become a huge size_t.
  const size_t wanted = std::min(size, static_cast<size_t>(std::max<off_t>(file.size - file.at, 0)));
  if (wanted == 0) return 0;
  ssize_t n;
  while ((n = pread(file.fd, buffer, wanted, file.at)) < 0 && errno == EINTR) {
  }
  // An error or an early end leaves the position where it was.
  if (n > 0) file.at += n;
  return n;
}

/// Only to tell where the stream is (ftello) or to go back to its start.
int seek_bounded(void* cookie, off64_t* offset, int whence) {
  bounded& file = *static_cast<bounded*>(cookie);
  // SEEK_END counts from the size at opening, not from the file's present end.
  const off_t to = whence == SEEK_SET ? *offset : whence == SEEK_CUR ? file.at + *offset : file.size + *offset;
  if (to < 0) return errno = EINVAL, -1;
  // A target past the recorded size is accepted; read_bounded then gives end of file.
  file.at = to;
  *offset = to;
  // The new absolute position has gone back through offset, as fopencookie requires of a seek
  // handler.
  return 0;
}

// Runs from fclose on the stream, and directly from open_state when no stream could be made.
int close_bounded(void* cookie) {
  bounded* file = static_cast<bounded*>(cookie);
  const int status = close(file->fd);
  delete file;
  return status;
}

/// Whether anything stands at path, a link that leads nowhere included.
bool present(const std::string& path) {
  struct stat st;
  // lstat does not follow a link, so a dangling one counts as present. Any lstat failure counts as
  // absent.
  return lstat(path.c_str(), &st) == 0;
}

/// The state file at path, or null with why set.
FILE* open_state(const std::string& path, std::string* why) {
  // A refused open, a failed fstat and a failed fopencookie all end in the one message below. On
  // success the caller owns the stream, and its fclose releases descriptor and cookie.
  open_refusal refusal;
  const int fd = open_regular_file(path, links_refused::last_part, &refusal);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) != 0) {
    // Saved before close, which may overwrite errno.
    refusal.error = errno;
    close(fd);
  } else if (fd >= 0) {
    auto* cookie = new bounded{fd, st.st_size};
    if (FILE* in = fopencookie(cookie, "r", {read_bounded, nullptr, seek_bounded, close_bounded})) return in;
    refusal.error = errno;
    // Without a stream nobody else would close the descriptor or free the cookie.
    close_bounded(cookie);
  }
  *why = "cannot read " + path + ": " + why_not_read(refusal);
  return nullptr;
}

// Appends to lines, so a caller that reuses the vector must clear it first.
bool read_lines(const std::string& path, std::vector<std::string>& lines, std::string* err) {
  FILE* in = open_state(path, err);
  if (!in) return false;
  for (std::string line; read_line(in, line);) lines.push_back(line);
  fclose(in);
  return true;
}
/// The last line of a file, or empty; false with why set when it cannot be read.
bool last_line_of(const std::string& path, std::string& last, bool& any, std::string* why) {
  FILE* in = open_state(path, why);
  if (!in) return false;
  // Tells a file without lines from one whose last line is empty; last is left untouched when
  // there is no line.
  any = false;
  for (std::string line; read_line(in, line);) {
    last = line;
    any = true;
  }
  fclose(in);
  return true;
}

// Reads to the end and compares where the last whole block ended with where the stream stands: 900
// against 960 means 60 bytes of an unfinished block. A file that cannot be opened gives false, as
// open_results_base has already reported that case.
bool ends_inside_a_block(const std::string& path, level which) {
  std::string why;
  FILE* in = open_state(path, &why);
  if (!in) return false;
  results_format::reader results(in, which);
  while (results.next()) {
  }
  const bool torn = results.whole_end() < ftello(in);
  fclose(in);
  return torn;
}

bool names_a_file(const std::string& path, level which) {
  std::string why;
  FILE* in = open_state(path, &why);
  if (!in) return false;
  const bool named = results_format::names_a_file(in, which);
  fclose(in);
  return named;
}

// Returns the first reason found, or an empty string for a complete scan. Torn results come first,
// then the file list, then the last-file record, which means something only against the list.
std::string why_incomplete(const results_base& base) {
  for (level which : {level::primary, level::secondary}) {
    const std::string path = results_path(base, which);
    if (ends_inside_a_block(path, which)) return path + " ends inside a block";
  }
  const std::string list = state_path(base, all_files);
  const std::string record = state_path(base, last_file);
  std::string last_listed, last_done, why;
  bool listed = false, done = false;
  if (!last_line_of(list, last_listed, listed, &why)) {
    if (!present(list)) return "the scan stopped before its file list was written";
    return "the file list " + why;
  }
  // An empty list is that of a tree without a file to scan, whose results
  // then name none.
  if (!listed) {
    // The last-file record is not consulted here, as there is no last path to compare it with.
    for (level which : {level::primary, level::secondary})
      if (names_a_file(results_path(base, which), which))
        return "the file list " + list + " is empty, yet " + results_path(base, which) + " names files";
    return {};
  }
  if (!last_line_of(record, last_done, done, &why)) return "the last-file record " + why;
  if (!done) return "the last-file record " + record + " names no file of the list " + list + " as scanned";
  if (last_done != last_listed)
    return "the last file scanned is " + last_done + " (" + record + "), not the last of the list " + list;
  return {};
}
}  // namespace

namespace {
/// The names -S learned, when the base has them.
bool read_learned(results_base& base, std::string* err) {
  // A missing names file is no error and also ends the search for locals, but one that is present
  // and unreadable fails the opening. Lines that do not parse are passed over.
  const std::string path = base_path(base, results_format::config_dir, results_format::learned_names);
  if (!present(path)) return true;
  std::vector<std::string> lines;
  if (!read_lines(path, lines, err)) return false;
  for (const std::string& line : lines)
    if (results_format::learned_entry entry; results_format::parse_learned_line(line, &entry))
      base.learned.push_back(std::move(entry));
  const std::string locals = base_path(base, results_format::config_dir, results_format::learned_locals);
  if (!present(locals)) return true;
  // read_lines appends, so the names' lines would otherwise be parsed again as locals.
  lines.clear();
  if (!read_lines(locals, lines, err)) return false;
  for (const std::string& line : lines)
    if (results_format::local_entry entry; results_format::parse_local_line(line, &entry))
      base.locals.push_back(std::move(entry));
  return true;
}
}  // namespace

// Expects a fresh base, because the lists are appended to.
bool open_results_base(const std::string& dir, results_base& base, std::string* err) {
  base.dir = dir;
  // Each results file starts with its preamble, which names the scan's root.
  for (level which : {level::primary, level::secondary}) {
    const std::string path = results_path(base, which);
    std::string why, root;
    FILE* in = open_state(path, &why);
    const bool has_preamble = in && results_format::read_preamble_root(in, &root);
    if (in) fclose(in);
    // After the fclose, in serves only to tell a file without a preamble from one that could not
    // be opened.
    if (!has_preamble) {
      *err = "no results of a scan in " + dir + " (" + (in ? path + " is not one" : why) + ")";
      return false;
    }
    // Both files need a readable preamble, but the root is taken from the primary one.
    if (which == level::primary) base.search_root = root;
  }
  base.incomplete = why_incomplete(base);
  // The chain stops at the first failure, so err describes that one and later lists stay unread.
  return read_lines(base_path(base, results_format::config_dir, results_format::config_names[::primary]),
                    base.primary_patterns, err) &&
         read_lines(base_path(base, results_format::config_dir, results_format::config_names[::secondary]),
                    base.secondary_patterns, err) &&
         read_lines(state_path(base, skipped_list), base.skipped, err) && read_learned(base, err);
}

scan_progress read_scan_progress(const results_base& base) {
  scan_progress progress;
  std::string why, last;
  if (FILE* record = open_state(state_path(base, last_file), &why)) {
    read_line(record, last);
    fclose(record);
  }
  const std::unordered_set<std::string> skipped(base.skipped.begin(), base.skipped.end());
  // Files after the last one handled are counted as listed only.
  long scanned_so_far = 0;
  // For a list a, b, c, d with b skipped and c recorded last, this gives listed 4, handled 3,
  // scanned 2, and complete stays false. Without a readable record, handled and scanned stay 0.
  progress.known = for_each_listed(base, [&](const std::string& path) {
    ++progress.listed;
    if (!skipped.contains(path)) ++scanned_so_far;
    if (!last.empty() && path == last) {
      progress.handled = progress.listed;
      progress.scanned = scanned_so_far;
    }
  });
  if (!progress.known) return {};
  progress.complete = progress.listed == 0 || (progress.handled == progress.listed && !last.empty());
  return progress;
}

bool for_each_listed(const results_base& base, const std::function<void(const std::string&)>& each) {
  std::string why;
  FILE* list = open_state(state_path(base, all_files), &why);
  if (!list) return false;
  // The string is reused for the next line, so a callback must copy a path it wants to keep.
  for (std::string path; read_line(list, path);) each(path);
  fclose(list);
  return true;
}

time_t last_written(const results_base& base) {
  time_t newest = 0;
  for (state_file which : {primary_results, secondary_results, last_file}) {
    struct stat st;
    // Files that cannot be looked at are left out, and a link counts with its own time, not its
    // target's.
    if (lstat(state_path(base, which).c_str(), &st) == 0) newest = std::max(newest, st.st_mtim.tv_sec);
  }
  return newest;
}

bool for_each_hit(const results_base& base, level which, const std::function<void(const hit&)>& each,
                  std::string* err) {
  FILE* in = open_state(results_path(base, which), err);
  if (!in) return false;
  // One object serves for every hit; the callback must copy what it keeps beyond the call.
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
