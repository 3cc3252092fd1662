#pragma once
// A source tree scanned by addrsift into a results base, for the tests that
// hand addrsift-report's output to real readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

struct report_tree {
  scratch_dir dir;
  std::filesystem::path src = dir / "src";
  report_tree() { std::filesystem::create_directories(src); }

  std::filesystem::path add(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((src / name).parent_path());
    write_file(src / name, text);
    return src / name;
  }

  /// Scans root (the tree's own by default) into the base of that name.
  std::filesystem::path scan(const std::string& base, std::vector<std::string> args = {},
                             const std::filesystem::path& root = {}) {
    const std::filesystem::path where = dir / base;
    args.insert(args.begin(), {"-f", (root.empty() ? src : root).string(), "-r", where.string()});
    program_result r = run_program(ADDRSIFT_BIN, args, "y\ny\n", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return where;
  }

  /// The report in one format, written to a file of the scratch directory.
  std::filesystem::path report(const std::filesystem::path& base, const std::string& format, const std::string& file,
                               std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--format", format});
    args.push_back(base.string());
    program_result r = run_program(ADDRSIFT_REPORT_BIN, args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    write_file(dir / file, r.out);
    return dir / file;
  }
};

/// File names that break naive quoting in shells, URIs, HTML and JSON.
inline const std::vector<std::string> hostile_names = {
    "plain.c",
    "sp ace/\xc3\xbc \xc3\xa9.c",
    "<script>alert(1)<!--&amp;.c",
    "quote\"d 'single'.c",
    "$(touch pwned)`id`;|.c",
    "latin\xe9.c",
    "hash#frag?query%41.c",
    "back\\slash.c",
    "[brackets]{braces}*.c",
    "-dash.c",
    "tab\there.c",
    "dir.with.dots/..hidden.c",
};
