#pragma once
// One live run per results base, by a lock the kernel releases with the run.
// A run that was killed can leave its lock behind for a moment: a command it
// had started but not yet turned into its program holds the run's
// descriptors until the run's keeper kills it. Such a lock has no live run
// behind it, and the next run waits for it instead of refusing.

/// Takes the lock on the open base directory fd; false when a live run
/// holds it.
bool lock_results_base(int fd);
