// The command line and the creation mode, through the real binary.
#include <gtest/gtest.h>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
const std::string config_prompt =
    "-c: Enter directory for configuration files (Press \"return\" to put the results in ./config):  ";
const std::string proceed = "Proceed?(y/n)y\b";

struct command_case {
  std::vector<std::string> args;
  std::string err;
  int status;
};

TEST(AddrsiftCommandLine, EndsWithTheRightTextAndStatus) {
  scratch_dir dir;
  write_file(dir / "a", "x\n");
  write_file(dir / "b", "y\n");
  const std::string mutual = "Options D and R are mutually exclusive.\n";
  const command_case cases[] = {
      {{"-h"}, usage_text, 0},
      {{"-D", "-help"}, usage_text, 0},
      {{"-f", "-h"}, usage_text, 0},
      {{"-k"}, usage_text, 2},
      {{"-k", "-h"}, usage_text, 0},
      {{"-z"}, usage_text, 2},
      {{"-Dz"}, usage_text, 2},
      {{"-c", "a", "-c", "b"}, repeated('c'), 2},
      {{"-c", "-c"}, repeated('c'), 2},
      {{"-c", "a", "-c", "b", "-h"}, usage_text, 0},
      {{"-D", "-R"}, mutual, 2},
      {{"-R", "-D"}, mutual, 2},
      {{"-DR"}, mutual, 2},
      {{"src"}, "Following arguments not processed:\n   src\n" + usage_text, 2},
      {{"-D", "src", "-x", "a b"}, "Following arguments not processed:\n   src\n   -x\n   a b\n" + usage_text, 2},
      {{"-p", "a", "-p", "b"}, repeated('p'), 2},
      {{"-sa", "-s", "b"}, repeated('s'), 2},
      {{"-i", "a", "-ib"}, repeated('i'), 2},
      {{"-x", "a", "-x", "b"}, repeated('x'), 2},
      {{"-t", "a", "-t", "b"}, repeated('t'), 2},
      {{"-f", ".", "-f", "a"}, repeated('f'), 2},
      {{"-r", "res", "-r", "res2"}, repeated('r'), 2},
  };
  for (const command_case& c : cases) {
    program_result r = addrsift(c.args, "", dir.path());
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.status, c.status) << line;
  }
}

TEST(AddrsiftCommandLine, MissingToolStopsBeforeEverythingElse) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"-c", "x"}, std::vector<std::string>{"-z"}}) {
    program_result r = run_program(addrsift_notools_bin, args);
    EXPECT_EQ(r.err, "\nCannot find /usr/bin/sed and/or /usr/ccs/lib/cpp -BP.\n Terminating...\n");
    EXPECT_EQ(r.status, 2);
  }
}

void expect_default_config(const fs::path& config_dir) {
  for (const std::string& name : config_names)
    EXPECT_EQ(read_file(config_dir / name), read_file(expected_dir / "config" / name)) << name;
}

TEST(AddrsiftCreationMode, WritesTheFiveDefaultFiles) {
  struct target_case {
    std::vector<std::string> args;
    std::string input, err, config_dir;
  };
  const target_case cases[] = {
      {{"-c"}, "\n", config_prompt + "Configuration files created in ./config.\n", "config"},
      {{"-c"}, "   \n", config_prompt + "Configuration files created in ./config.\n", "config"},
      {{"-c"}, "", config_prompt + "Configuration files created in ./config.\n", "config"},
      {{"-c", "out"}, "", "Configuration files created in out/config.\n", "out/config"},
      {{"-c", "out/"}, "", "Configuration files created in out/config.\n", "out/config"},
      {{"-c"}, "  out  extra\n", config_prompt + "Configuration files created in out/config.\n", "out/config"},
      {{"-c"}, "out", config_prompt + "Configuration files created in out/config.\n", "out/config"},
      {{"-c", "out", "-D"}, "", "Configuration files created in out/config.\nOther arguments not processed.\n",
       "out/config"},
      {{"-c", "-D"}, "out\n", config_prompt + "Configuration files created in out/config.\nOther arguments not processed.\n",
       "out/config"},
      {{"-c", "out", "-D", "-f"}, "",
       "Configuration files created in out/config.\nOther arguments not processed.\n", "out/config"},
      {{"-D", "-c", "out"}, "", "Configuration files created in out/config.\nOther arguments not processed.\n",
       "out/config"},
  };
  for (const target_case& c : cases) {
    scratch_dir dir;
    program_result r = addrsift(c.args, c.input, dir.path());
    EXPECT_EQ(r.err, c.err) << c.input;
    EXPECT_EQ(r.status, 0);
    expect_default_config(dir / c.config_dir);
  }
}

TEST(AddrsiftCreationMode, RefusesAFileAsTarget) {
  scratch_dir dir;
  write_file(dir / "plain", "x");
  program_result r = addrsift({"-c", "plain"}, "plain\nout\n", dir.path());
  const std::string refused = "-c:  plain is a file, directory name is required.\n-c:  Enter directory for "
                              "configuration files (Press \"return\" to put the results in ./config):  ";
  EXPECT_EQ(r.err, refused + refused + "Configuration files created in out/config.\n");
  EXPECT_EQ(r.status, 0);
  expect_default_config(dir / "out/config");
}

TEST(AddrsiftCreationMode, AsksBeforeOverwriting) {
  struct answer_case {
    std::string input;
    int askings;
    bool overwritten;
  };
  const answer_case cases[] = {
      {"\n", 1, true},      {"y\n", 1, true},         {"Y\n", 1, true},      {"   y\n", 1, true},
      {"y", 1, true},       {"n\n", 1, false},        {"N\n", 1, false},     {"  n\n", 1, false},
      {"", 1, false},       {"yes\nn\n", 2, false},   {"no\ny\n", 2, true},  {"y \nn\n", 2, false},
      {"x\ny\n", 2, true},  {"x\n", 2, false},        {"\ty\nY\n", 2, true}, {std::string(200, 'y') + "\nn\n", 4, false},
  };
  const std::string note =
      "To create default configuration files in out/config, all existing configuration files there will be "
      "overwritten.\n";
  for (const answer_case& c : cases) {
    scratch_dir dir;
    ASSERT_EQ(addrsift({"-c", "out"}, "", dir.path()).status, 0);
    write_file(dir / "out/config/primary_strings", "edited\n");
    program_result r = addrsift({"-c", "out"}, c.input, dir.path());
    std::string expected = note;
    for (int i = 0; i < c.askings; ++i) expected += proceed;
    if (c.overwritten) expected += "Configuration files created in out/config.\n";
    EXPECT_EQ(r.err, expected) << c.input;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "out/config/primary_strings"),
              c.overwritten ? read_file(expected_dir / "config/primary_strings") : "edited\n")
        << c.input;
  }
}

TEST(AddrsiftCreationMode, ReportsWhatCannotBeCreated) {
  scratch_dir dir;
  fs::create_directories(dir / "out/config/primary_strings");
  program_result r = addrsift({"-c", "out"}, "y\n", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("\nCannot create file out/config/primary_strings. Terminating...\n")) << r.err;

  write_file(dir / "file", "");
  r = addrsift({"-c", "file/sub"}, "", dir.path());
  EXPECT_EQ(r.err, "\nCannot access \"file/sub/config\". Terminating...\n");
  EXPECT_EQ(r.status, 2);
}

TEST(AddrsiftCreationMode, LongAnswersAndArgumentsAreSafe) {
  scratch_dir dir;
  std::string long_name(5000, 'x');
  program_result r = addrsift({"-c"}, long_name + "\n", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Cannot access"), std::string::npos);
  r = addrsift({"-c", long_name}, "", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "\nCannot access \"" + long_name + "/config\". Terminating...\n");
}
}  // namespace
