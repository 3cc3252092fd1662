#pragma once
// The prohibited rows that are symbolic links here, worked out once per run
// so that no process of the run has to look at every row itself.

/// Puts the list in the environment of the run.
void announce_linked_rows();
