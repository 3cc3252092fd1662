#pragma once
// The bounds a preprocessor run works within: memory, CPU time (and a wall
// time for one that waits on something) and output, each a base plus a
// share that grows with the text it reads. The defaults lie far above what
// real code needs (bench/cpp_limits measures it); a hostile macro reaches
// one within seconds, and its file is then left out of the scan.
#include <cstddef>

#include "child_run.h"

enum class limit_hit { none, memory, time, output };

/// The name a warning gives each limit, and the exit status of addrsift-cpp
/// when its run reached it.
struct limit_row {
  limit_hit hit;
  const char* text;
  int exit_status;
};
inline constexpr limit_row limit_rows[] = {
    {limit_hit::memory, "its memory limit", 10},
    {limit_hit::time, "its time limit", 11},
    {limit_hit::output, "its output limit", 12},
};
const limit_row* row_of(limit_hit hit);
/// The limit an exit status of addrsift-cpp says was reached, or none.
limit_hit hit_of_status(int status);

/// The limits of a run that reads input_bytes of text; ADDRSIFT_CPP_MEMORY
/// (MiB), ADDRSIFT_CPP_SECONDS and ADDRSIFT_CPP_OUTPUT (MiB) set the bases.
child_limits limits_for(size_t input_bytes);

/// The limit a run reached, if any.
limit_hit limit_reached(const child_result& result, const child_limits& limits);
