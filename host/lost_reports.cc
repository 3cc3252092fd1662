/*
 * Counts reports that were lost, and the run's processes, in a page shared with the launcher.
 * Until map_run_counters succeeds the pointer stays null and each counting call does nothing.
 * Updates are single atomic operations, so processes need no lock between them.
 */
#include "lost_reports.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
run_protocol::run_counters* counters;
}  // namespace

void map_run_counters(const char* given) {
  // "PATH DEV:INO": the page is the launcher's only while the identity
  // matches; a process that outlived the launcher may find another file
  // under the same path.
  char path[96];
  unsigned long long dev, ino;
  if (!given || sscanf(given, "%95s %llu:%llu", path, &dev, &ino) != 3) return;
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != dev || st.st_ino != ino) {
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
    // Zero stands for no error yet: after ENOSPC is stored, a later EIO leaves it in place and
    // only raises the count.
    __atomic_compare_exchange_n(&counters->first_write_error, &none, error, false, __ATOMIC_RELAXED,
                                __ATOMIC_RELAXED);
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
  if (counters) __atomic_fetch_add(&counters->forks_in_flight, 1, __ATOMIC_RELAXED);
}

void note_forked_process(int pid) {
  note_run_process(pid);
  // Release order, after the pid is stored: whoever reads the lowered count with acquire also sees
  // the new process in the page.
  if (counters) __atomic_fetch_sub(&counters->forks_in_flight, 1, __ATOMIC_RELEASE);
}

void note_run_process(int pid) {
  if (!counters) return;
  // The count goes on past the array's end: a process beyond the last slot is counted, but its pid
  // is not kept.
  const unsigned int slot = __atomic_fetch_add(&counters->processes, 1, __ATOMIC_RELAXED);
  constexpr unsigned int slots = sizeof counters->process_ids / sizeof counters->process_ids[0];
  if (slot < slots) __atomic_store_n(&counters->process_ids[slot], pid, __ATOMIC_RELAXED);
}
