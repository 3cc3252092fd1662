#pragma once
// -c and -w: a private directory under TMPDIR (or /tmp) that holds the
// relay fifo for the length of the run. The launcher holds a lock on it
// while it lives, so that the next run of the same user can tell a dead
// run's directory (abihost killed) and remove it.
#include <string>

/// Removes what dead runs of this user left, then makes this run's
/// directory and locks it; empty when it cannot be made.
std::string make_run_directory();

/// Removes the run's directory, once the relay has gone.
void finish_run_directory(const std::string& dir);
