#pragma once
// Reading the line-oriented files of a scan (lists, records, results) one
// whole line at a time, whatever its length.
#include <cstdio>
#include <string>

/// Reads one whole line without its line end; false at the end.
bool read_line(FILE* stream, std::string& line, bool* had_line_end = nullptr);
