#pragma once
// Exactly once across a resume: a run stopped in the middle of a file (or
// after its results and before its last-file record) has written part of
// what the resumed run will write again.
#include <cstdio>

#include "scan_run.h"

/// Cuts from both results files and the skip list everything written for
/// the files from the list's current position on. The list stays where it is.
void drop_unfinished(const scan_run& run, FILE* list);
