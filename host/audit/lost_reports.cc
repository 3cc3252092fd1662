/*
 * Keeps a run's tallies in a page shared with the launcher, updated atomically because several
 * processes may write at once. map_run_counters has to succeed first: until then the pointer is
 * null and the other functions change nothing. A failed write is sorted by its errno into a
 * reason, and process ids go into a fixed table.
 */
#include "lost_reports.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output_target.h"

namespace {
run_protocol::run_counters* counters;
bool noting_processes;
}  // namespace

void map_run_counters(const char* given, bool note_processes) {
  noting_processes = note_processes;
  // "PATH DEV:INO": the page is the launcher's only while the identity
  // matches; a process that outlived the launcher may find another file
  // under the same path.
  char path[96];
  const char* space = given ? strchr(given, ' ') : nullptr;
  output_identity id;
  // At most 95 characters of path fit beside the closing null; 96 are refused.
  if (!space || static_cast<size_t>(space - given) >= sizeof path || !parse_output_identity(space + 1, id)) return;
  memcpy(path, given, static_cast<size_t>(space - given));
  path[space - given] = '\0';
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  if (!(output_identity_of(fd) == id)) {
    close(fd);
    return;
  }
  void* page = mmap(nullptr, run_protocol::run_counters_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (page != MAP_FAILED) counters = static_cast<run_protocol::run_counters*>(page);
}

void count_lost_report(run_protocol::lost_reason reason, int error) {
  if (!counters) return;
  if (reason == run_protocol::lost_write_failed) {
    int none = 0;
    // Swaps only while the field is still 0, so the first errno stays and later failures just
    // raise the count.
    __atomic_compare_exchange_n(&counters->first_write_error, &none, error, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
  }
  __atomic_fetch_add(&counters->lost[reason], 1, __ATOMIC_RELAXED);
}

void count_failed_write(int error) {
  using namespace run_protocol;
  if (error == EMFILE || error == ENFILE)
    count_lost_report(lost_no_descriptor);
  else if (error == EPIPE || error == ENXIO)
    count_lost_report(lost_reader_gone);
  else
    count_lost_report(lost_write_failed, error);
}

void note_fork_coming() {
  if (counters && noting_processes) __atomic_fetch_add(&counters->forks_in_flight, 1, __ATOMIC_RELAXED);
}

void note_forked_process(int pid) {
  note_run_process(pid);
  // Lowered after the pid is stored, with release order, so that a reader who acquires the lowered
  // count also sees the pid.
  if (counters && noting_processes) __atomic_fetch_sub(&counters->forks_in_flight, 1, __ATOMIC_RELEASE);
}

void note_run_process(int pid) {
  if (!counters || !noting_processes) return;
  // The count runs on past the table's end, so it may exceed the ids stored.
  const unsigned int slot = __atomic_fetch_add(&counters->processes, 1, __ATOMIC_RELAXED);
  constexpr unsigned int slots = sizeof counters->process_ids / sizeof counters->process_ids[0];
  if (slot < slots) __atomic_store_n(&counters->process_ids[slot], pid, __ATOMIC_RELAXED);
}
