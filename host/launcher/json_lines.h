#pragma once
// --json: every process writes each report as one JSON object on a line;
// the launcher completes the call sites of those that pass through it (-w)
// and counts them (-c). A line that is no such object is passed on as it is.
#include <string>

/// The report with each call site's function, source file and line added.
std::string completed_json(const std::string& line);

/// What -c counts a report under: the report without its process id.
std::string json_count_key(const std::string& line);

/// A row of the -c table: the counted report with its count and its call
/// sites completed.
std::string json_count_row(const std::string& key, long count);
