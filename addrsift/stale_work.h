#pragma once
// A run that was killed cannot remove its work files and batch directory
// from the shared /tmp. The next run of the same user removes them, once
// the run they name by its process id is surely gone: never a live run's,
// never another user's, never through a link.

/// Removes what dead runs of this user left behind.
void remove_stale_work();
