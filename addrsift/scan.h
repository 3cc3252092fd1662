#pragma once
// The per-file scan: type test, preprocessing, the two searches, results.
#include <cstdio>
#include <string>

#include "file_list.h"
#include "scan_run.h"

/// Preprocesses one file into the work file and searches it twice; returns 0
/// when it was searched, 1 when the preprocessing failed.
int check_file(const std::string& path, const std::string& ignore_patterns, const std::string& primary_patterns,
               const std::string& secondary_patterns, FILE* primary_out, FILE* secondary_out,
               const std::string& work_file);

/// Scans every listed file, then writes the closing summary; returns 0.
int scan_files(const scan_run& run, file_list list);
