#pragma once
// Every child of a run, and every process its children start, lives in one
// process group whose leader is a keeper process: the keeper waits for the
// run to go, however it goes (a kill -9 included), and then kills the whole
// group, so no command outlives the run that started it.
#include <sys/types.h>

namespace child_group {
/// Starts the keeper; false with errno set when it cannot be started.
bool start();
/// The group children join, or 0 when there is none (each child then gets
/// a group of its own, as before).
pid_t id();
}  // namespace child_group
