#include "interrupt.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include "child_group.h"

namespace interrupt {
namespace {
constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};

// Fixed slots: the handler may read them at any moment and must not
// allocate. Several threads may make temporary files at once: a slot is
// claimed by one atomic exchange, which the handler can also use.
std::atomic<const char*> temporaries[1024];
static_assert(std::atomic<const char*>::is_always_lock_free);
void (*volatile cleanup_function)() = nullptr;

// Only async-signal-safe calls: the run may be anywhere.
void kill_commands() {
  if (child_group::id() > 0) kill(-child_group::id(), SIGKILL);
}

void end_run(int sig) {
  kill_commands();
  for (const char* path : temporaries)
    if (path) unlink(path);
  if (cleanup_function) cleanup_function();
  _exit(128 + sig);
}

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : handled) sigaddset(&set, sig);
  return set;
}

template <typename T, typename V>
void put(T& slots, V from, V to) {
  for (auto& slot : slots) {
    V expected = from;
    if (slot.compare_exchange_strong(expected, to)) return;
  }
}
}  // namespace

void install() {
  for (int sig : handled) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A run started in the background by a shell keeps ignoring its SIGINT.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = end_run;
    action.sa_mask = handled_set();
    sigaction(sig, &action, nullptr);
  }
  // Past a file size limit a write then fails with EFBIG, which the run
  // reports, instead of the process dying without a word.
  signal(SIGXFSZ, SIG_IGN);
}

void end_commands() { kill_commands(); }
void add_temporary(const char* path) { put(temporaries, static_cast<const char*>(nullptr), path); }
void remove_temporary(const char* path) { put(temporaries, path, static_cast<const char*>(nullptr)); }
void set_cleanup(void (*cleanup)()) { cleanup_function = cleanup; }
}  // namespace interrupt
