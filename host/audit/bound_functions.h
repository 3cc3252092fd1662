#pragma once
// The functions the host binds, each name once: the probed and the traced
// ones of the list (thr_create is both), those of the IPv4 watch (-4), and
// the two through which a program installs a seccomp filter. la_symbind meets every binding of
// every watched object, nearly all of functions nobody watches, so names
// are found through a hash index made while compiling: one hash and
// mostly no comparison at all.
#include <iterator>
#include <string_view>

#include "ipv4_watch.h"
#include "seccomp_gate.h"
#include "watched.h"

namespace watched_list {
struct line {
  const char* name;
  bool traced;
};

/// The list's lines, in its order.
constexpr line lines[] = {
#define PROBED(library, name) {#name, false},
#define TRACED(library, name, type) {#name, true},
#include "watched_functions.def"
#undef PROBED
#undef TRACED
};

constexpr int distinct_names() {
  int n = 0;
  for (size_t i = 0; i < std::size(lines); ++i) {
    size_t j = 0;
    while (j < i && std::string_view(lines[j].name) != lines[i].name) ++j;
    n += j == i;
  }
  return n;
}

/// The IPv4 watch's names that the list does not hold.
constexpr int ipv4_only_names() {
  int n = 0;
  for (const char* name : ipv4_watched_functions) {
    bool listed = false;
    for (const line& l : lines) listed = listed || std::string_view(l.name) == name;
    n += !listed;
  }
  return n;
}
}  // namespace watched_list

struct bound_function {
  const char* name;
  int probed;            // its place in probe_entries, or -1
  int traced;            // its place in trace_entries, or -1
  int ipv4;              // its place in the IPv4 watch, or -1
  bool installs_filter;  // prctl or syscall
};

constexpr int bound_function_count =
    watched_list::distinct_names() + watched_list::ipv4_only_names() + static_cast<int>(std::size(seccomp_functions));

/// Entry i, from 0 to bound_function_count - 1.
const bound_function& bound_function_at(int i);

/// The place of name among the entries, or -1.
int bound_function_index(const char* name);
