#pragma once
// The launcher's side of the report stream: it checks the -o target once,
// before the program starts, and tells every process of the run how to
// reach it.
#include <string>

#include "run_protocol.h"

/// Checks and prepares the target (empty for standard error) and puts its
/// description in the environment; false, with the reason said, when the
/// program must not be started.
bool prepare_report_target(const std::string& path);

/// Writes the launcher's own text, of so many report lines, to the prepared
/// target; lines that could not be written are counted in counters.
void write_to_report_target(const std::string& text, int lines = 0, run_protocol::run_counters* counters = nullptr);
