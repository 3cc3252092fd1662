#pragma once
// The launcher's side of the report stream: it checks the -o target once,
// before the program starts, and tells every process of the run how to
// reach it.
#include <string>

/// Checks and prepares the target (empty for standard error) and puts its
/// description in the environment; false, with the reason said, when the
/// program must not be started.
bool prepare_report_target(const std::string& path);

/// Writes the launcher's own text to the prepared target.
void write_to_report_target(const std::string& text);

/// A private directory where processes leave word of a failed write.
std::string make_run_directory();

/// Says once what kept reports from being written, then removes the run
/// directory.
void finish_run_directory(const std::string& dir, const std::string& target);
