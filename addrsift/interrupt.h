#pragma once
// SIGINT, SIGTERM and SIGHUP end a run at once: the commands in progress are
// killed, the run's temporary files are removed, and the exit status is
// 128 + the signal. Everything a resume needs is already on disk by then.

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
}  // namespace interrupt
