#pragma once
// SIGINT, SIGTERM and SIGHUP end a run at once: the commands in progress are
// killed, the run's temporary files are removed, and the exit status is
// 128 + the signal. The last-file record names the last file wholly
// written, so that a resume goes on right after it.
#include <csignal>
#include <string>

namespace interrupt {
/// Installs the handlers, except for signals the run was started ignoring,
/// and ignores SIGXFSZ.
void install();
/// Kills the commands in progress (the run's child group) when an error
/// ends the run.
void end_commands();
/// Records a temporary file to remove when a signal ends the run; the text
/// must live until it is forgotten.
void add_temporary(const char* path);
void remove_temporary(const char* path);
/// A function the handler calls before the run ends (only async-signal-safe
/// calls in it), for temporary files that are not known by name in advance.
void set_cleanup(void (*cleanup)());
/// The last-file record and the file it is replaced through; the texts
/// must live as long as the run. The handler then writes the path last
/// published into it, as the writer would have.
void set_record(const char* record, const char* replacement);
/// A file whose results are wholly written. Only the thread the handler
/// runs on (the one that installed it) may publish.
void publish_last(const std::string& path);
/// The handled signals' mask in the threads and commands started while
/// it lives: only the thread that installed the handler takes them.
class signals_held {
 public:
  signals_held();
  ~signals_held();
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t old_;
};
/// The handled signals, which a command gets back unblocked.
sigset_t handled_signals();
}  // namespace interrupt
