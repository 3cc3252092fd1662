#include "run_counters.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

run_protocol::run_counters* make_run_counters() {
  const int fd = memfd_create("abihost-counters", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  void* page = MAP_FAILED;
  if (ftruncate(fd, run_protocol::run_counters_size) == 0 && fstat(fd, &st) == 0)
    page = mmap(nullptr, run_protocol::run_counters_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  // The descriptor stays open, unseen by the program (close-on-exec), for
  // the processes of the run to open through /proc.
  char where[128];
  snprintf(where, sizeof where, "/proc/%d/fd/%d %llu:%llu", getpid(), fd, static_cast<unsigned long long>(st.st_dev),
           static_cast<unsigned long long>(st.st_ino));
  setenv(run_protocol::counters_variable, where, 1);
  return static_cast<run_protocol::run_counters*>(page);
}

namespace {
const char* reports(unsigned long n) { return n == 1 ? "report" : "reports"; }

/// Alive, not a zombie waiting for its parent.
bool running(int pid) {
  char path[64], text[256];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* stat = fopen(path, "re");
  if (!stat) return false;
  const size_t n = fread(text, 1, sizeof text - 1, stat);
  fclose(stat);
  text[n] = '\0';
  const char* end_of_name = strrchr(text, ')');
  return end_of_name && end_of_name[1] == ' ' && end_of_name[2] != 'Z' && end_of_name[2] != 'X';
}
}  // namespace

void say_lost_reports(const run_protocol::run_counters& counters, const std::string& target) {
  using namespace run_protocol;
  const unsigned long seccomp = __atomic_load_n(&counters.lost[lost_seccomp], __ATOMIC_RELAXED);
  if (seccomp)
    fprintf(stderr, "abihost: %lu %s could not be made: the program's seccomp filter\n", seccomp, reports(seccomp));
  // A failed write's text is looked up only when there is one: the message
  // catalogue costs a run that lost nothing a dozen page faults.
  const struct {
    lost_reason reason;
    const char* why;  // null: the first failed write's errno says
  } reasons[] = {
      {lost_no_descriptor, "no descriptor was free"},
      {lost_write_failed, nullptr},
      {lost_reader_gone, "its reader went away"},
  };
  for (const auto& [reason, why] : reasons)
    if (const unsigned long n = __atomic_load_n(&counters.lost[reason], __ATOMIC_RELAXED))
      fprintf(stderr, "abihost: %lu %s could not be written to %s: %s\n", n, reports(n), target.c_str(),
              why ? why : strerror(__atomic_load_n(&counters.first_write_error, __ATOMIC_RELAXED)));
}

int processes_still_running(const run_protocol::run_counters& counters, int child) {
  // A child forked in the program's last moment notes itself a moment later
  // (a fork that failed leaves the count up: the wait is short).
  for (int i = 0; i < 100 && __atomic_load_n(&counters.forks_in_flight, __ATOMIC_ACQUIRE) > 0; ++i) usleep(1000);
  const unsigned int noted = __atomic_load_n(&counters.processes, __ATOMIC_RELAXED);
  constexpr unsigned int slots = sizeof counters.process_ids / sizeof counters.process_ids[0];
  std::set<int> alive;
  for (unsigned int i = 0; i < noted && i < slots; ++i) {
    const int pid = __atomic_load_n(&counters.process_ids[i], __ATOMIC_RELAXED);
    if (pid > 0 && pid != child && pid != getpid() && running(pid)) alive.insert(pid);
  }
  return static_cast<int>(alive.size());
}
