#include "interrupt.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "child_group.h"
#include "whole_file.h"

namespace interrupt {
namespace {
constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};

// Fixed slots: the handler may read them at any moment and must not
// allocate. Several threads may make temporary files at once: a slot is
// claimed by one atomic exchange, which the handler can also use.
std::atomic<const char*> temporaries[1024];
static_assert(std::atomic<const char*>::is_always_lock_free);
void (*volatile cleanup_function)() = nullptr;

// The record's two copies: the handler reads the one published while the
// next is written. A path too long for them publishes none.
const char* volatile record_path = nullptr;
const char* volatile replacement_path = nullptr;
char last_written[2][8192];
size_t last_length[2];
volatile sig_atomic_t published = -1;

/// Replaces the record in one step, as the writer does.
void write_record() {
  const int slot = published;
  const char* record = record_path;
  const char* replacement = replacement_path;
  if (slot >= 0 && record && replacement)
    replace_in_one_step(record, replacement, std::string_view(last_written[slot], last_length[slot]));
}

// Only async-signal-safe calls: the run may be anywhere.
void kill_commands() {
  if (child_group::id() > 0) kill(-child_group::id(), SIGKILL);
}

void end_run(int sig) {
  kill_commands();
  write_record();
  for (const char* path : temporaries)
    if (path) unlink(path);
  if (cleanup_function) cleanup_function();
  _exit(128 + sig);
}


template <typename T, typename V>
void put(T& slots, V from, V to) {
  for (auto& slot : slots) {
    V expected = from;
    if (slot.compare_exchange_strong(expected, to)) return;
  }
}
}  // namespace

sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : handled) sigaddset(&set, sig);
  return set;
}

void install() {
  for (int sig : handled) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A run started in the background by a shell keeps ignoring its SIGINT.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = end_run;
    action.sa_mask = handled_signals();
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

void set_record(const char* record, const char* replacement) {
  record_path = record;
  replacement_path = replacement;
}

void publish_last(const std::string& path) {
  const int next = published == 0 ? 1 : 0;
  if (path.size() + 1 > sizeof last_written[next]) {
    published = -1;
    return;
  }
  memcpy(last_written[next], path.data(), path.size());
  last_written[next][path.size()] = '\n';
  last_length[next] = path.size() + 1;
  std::atomic_signal_fence(std::memory_order_release);
  published = next;
}

signals_held::signals_held() {
  const sigset_t set = handled_signals();
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

signals_held::~signals_held() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
}  // namespace interrupt
