#include "linked_rows.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "row_links.h"
#include "run_protocol.h"
#include "validpath.h"

namespace {
void add_linked(std::string& list, const invalid_path_t* table) {
  for (; table->prefix; ++table) {
    // The list's separator cannot be part of a row in it.
    if (strchr(table->prefix, ':') || !probes::row_passes_through_link(table->prefix)) continue;
    if (probes::row_listed(list.c_str(), table->prefix, table->length)) continue;
    if (!list.empty()) list += ':';
    list += table->prefix;
  }
}
}  // namespace

void announce_linked_rows() {
  std::string list;
  add_linked(list, invalid_open_paths);
  add_linked(list, invalid_exec_paths);
  setenv(run_protocol::linked_rows_variable, list.c_str(), 1);
}
