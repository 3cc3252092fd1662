#pragma once
// Exactly once across a resume: a run stopped in the middle of a file (or
// after its results and before its last-file record) has written part of
// what the resumed run will write again.
#include <cstdio>

#include "run_end.h"
#include "scan_run.h"

/// Cuts from both results files and the skip list everything written for
/// the files from the list's current position on. The list stays where it
/// is. False when a file cannot be cut: a resume would then double it.
bool drop_unfinished(const scan_run& run, FILE* list, run_end* end);
