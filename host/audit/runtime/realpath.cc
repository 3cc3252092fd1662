// realpath for the probes' path check when no descriptor is free for the
// kernel to resolve a path itself: each component is looked at with lstat,
// and a link's text is put in front of what remains.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// As many links as the C library follows before it gives up.
constexpr int most_links = 40;

char* failure(int error) {
  errno = error;
  return nullptr;
}
}  // namespace

extern "C" char* realpath(const char* path, char* resolved) noexcept {
  if (!path || !resolved) return failure(EINVAL);
  if (!*path) return failure(ENOENT);
  // What remains to resolve, at the end of its buffer: [at, PATH_MAX).
  char rest[PATH_MAX];
  const size_t n = strnlen(path, PATH_MAX);
  if (n == PATH_MAX) return failure(ENAMETOOLONG);
  size_t at = PATH_MAX - n;
  memcpy(rest + at, path, n);
  // The resolved part: "/" or "/a/b", never ending in a slash.
  size_t out = 1;
  resolved[0] = '/';
  if (path[0] != '/') {
    if (!getcwd(resolved, PATH_MAX)) return nullptr;
    out = strlen(resolved);
  }
  int links = 0;
  while (at < PATH_MAX) {
    while (at < PATH_MAX && rest[at] == '/') ++at;
    const size_t start = at;
    while (at < PATH_MAX && rest[at] != '/') ++at;
    const size_t length = at - start;
    if (length == 0 || (length == 1 && rest[start] == '.')) continue;
    if (length == 2 && rest[start] == '.' && rest[start + 1] == '.') {
      while (out > 1 && resolved[out - 1] != '/') --out;
      if (out > 1) --out;
      continue;
    }
    const size_t before = out;
    if (out + (out > 1) + length >= PATH_MAX) return failure(ENAMETOOLONG);
    if (out > 1) resolved[out++] = '/';
    memcpy(resolved + out, rest + start, length);
    out += length;
    resolved[out] = '\0';
    struct stat st;
    if (lstat(resolved, &st) != 0) return nullptr;
    if (S_ISLNK(st.st_mode)) {
      if (++links > most_links) return failure(ELOOP);
      const bool more = at < PATH_MAX;
      const ssize_t k = readlink(resolved, rest, at - more);
      if (k < 0) return nullptr;
      if (k == 0) return failure(ENOENT);
      if (static_cast<size_t>(k) >= at - more) return failure(ENAMETOOLONG);
      // The link's text, then what followed it.
      if (more) rest[at - 1] = '/';
      memmove(rest + at - more - k, rest, static_cast<size_t>(k));
      at -= more + static_cast<size_t>(k);
      out = rest[at] == '/' ? 1 : before;
      continue;
    }
    // A component with more behind it must be a directory.
    if (at < PATH_MAX && !S_ISDIR(st.st_mode)) return failure(ENOTDIR);
  }
  resolved[out] = '\0';
  return resolved;
}
