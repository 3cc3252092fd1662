/*
 * Calls choose_search_root directly, without starting a scan, and checks the search root, run name
 * and single-file flag it leaves in a scan_run, first for a table of given targets and then with
 * none given.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "command_line.h"

namespace {
struct name_case {
  const char* target;
  const char* run_name;
  bool single_file;
};

TEST(AddrsiftRunName, ComesFromTheTargetsLastComponent) {
  // The name ends at the first dot, so prog.test.c gives prog and .profile gives an empty name. A
  // target that is not a directory counts as a single file, even a path that does not exist.
  const name_case cases[] = {
      {"/home/u/prog.test.c", "prog", true}, {"/home/u/.profile", "", true},  {"/", "", false}, {"/tmp", "tmp", false},
      {"/dev/null", "null", true},           {"/no/such/dir.d", "dir", true},
  };
  for (const name_case& c : cases) {
    scan_run run;
    run.search_target = c.target;
    run.search_target_given = 1;
    run_end end;
    ASSERT_TRUE(choose_search_root(run, &end));
    EXPECT_EQ(run.search_root, c.target);
    EXPECT_EQ(run.run_name, c.run_name) << c.target;
    EXPECT_EQ(run.single_file, c.single_file) << c.target;
  }
}

TEST(AddrsiftRunName, WithoutTargetTheCurrentDirectoryIsSearched) {
  scan_run run;
  run_end end;
  ASSERT_TRUE(choose_search_root(run, &end));
  EXPECT_EQ(run.search_root, std::filesystem::current_path().string());
  EXPECT_EQ(run.run_name, std::filesystem::current_path().filename().string());
  EXPECT_FALSE(run.single_file);
}
}  // namespace
