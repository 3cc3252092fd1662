// The command line and the creation mode, through the real binary.
#include <gtest/gtest.h>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
// The tests compare standard error exactly, so the two spaces at the end matter.
const std::string config_prompt =
    "-c: Enter directory for configuration files (Press \"return\" to put the results in ./config):  ";
// The y is the answer already on offer, and the backspace puts the cursor back on it, so that
// Return alone accepts it.
const std::string proceed = "Proceed?(y/n)y\b";

// One run with empty input: its arguments, all it must write to standard error, and its exit
// status.
struct command_case {
  std::vector<std::string> args;
  std::string err;
  int status;
};

// The rows fix which rule wins when several apply. A -h gives the usage text with status 0 even
// after an unknown option or a repeated one, which alone end with 2. An option letter after -c or
// -f is not taken as its value, so "-c -c" is a repetition. From the first stray argument on,
// everything is listed as not processed, options included.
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
    // The arguments joined by spaces name the failing row in the message.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.status, c.status) << line;
  }
}

// The check for the tools comes before the options are judged: even -h, which otherwise ends with
// 0, gives this error and status 2.
TEST(AddrsiftCommandLine, MissingToolStopsBeforeEverythingElse) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"-c", "x"}, std::vector<std::string>{"-z"}}) {
    program_result r = run_program(addrsift_notools_bin, args);
    EXPECT_EQ(r.err, "\nCannot find /usr/bin/sed and/or /usr/ccs/lib/cpp -BP.\n Terminating...\n");
    EXPECT_EQ(r.status, 2);
  }
}

// Compares each default file with its expected copy. A mismatch is recorded without stopping, so
// one run names every file that differs.
void expect_default_config(const fs::path& config_dir) {
  for (const std::string& name : config_names)
    EXPECT_EQ(read_file(config_dir / name), read_file(expected_dir / "config" / name)) << name;
}

// A blank line, spaces or the end of input choose ./config. Otherwise the first word of the answer
// is the directory, with or without a newline after it: "  out  extra" gives out/config. Other
// options on the command line do not stop the files from being created; they only add the closing
// remark.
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
      {{"-c", "out", "-D"},
       "",
       "Configuration files created in out/config.\nOther arguments not processed.\n",
       "out/config"},
      {{"-c", "-D"},
       "out\n",
       config_prompt + "Configuration files created in out/config.\nOther arguments not processed.\n",
       "out/config"},
      {{"-c", "out", "-D", "-f"},
       "",
       "Configuration files created in out/config.\nOther arguments not processed.\n",
       "out/config"},
      {{"-D", "-c", "out"},
       "",
       "Configuration files created in out/config.\nOther arguments not processed.\n",
       "out/config"},
  };
  for (const target_case& c : cases) {
    // Each row needs a fresh directory: files left by an earlier row would bring up the question
    // about overwriting.
    scratch_dir dir;
    program_result r = addrsift(c.args, c.input, dir.path());
    EXPECT_EQ(r.err, c.err) << c.input;
    EXPECT_EQ(r.status, 0);
    expect_default_config(dir / c.config_dir);
  }
}

// The name is refused twice, once as the argument and once as the first line of input; the second
// line, out, is then accepted. An answer is thus checked in the same way as the argument.
TEST(AddrsiftCreationMode, RefusesAFileAsTarget) {
  scratch_dir dir;
  write_file(dir / "plain", "x");
  program_result r = addrsift({"-c", "plain"}, "plain\nout\n", dir.path());
  const std::string refused =
      "-c:  plain is a file, directory name is required.\n-c:  Enter directory for "
      "configuration files (Press \"return\" to put the results in ./config):  ";
  EXPECT_EQ(r.err, refused + refused + "Configuration files created in out/config.\n");
  EXPECT_EQ(r.status, 0);
  expect_default_config(dir / "out/config");
}

TEST(AddrsiftCreationMode, AsksBeforeOverwriting) {
  // A typed no ends with status 0; input that ends before any answer with 1.
  enum outcome { overwritten, declined, unanswered };
  // askings is how often the question must appear, counting the repeats after answers that are not
  // understood.
  struct answer_case {
    std::string input;
    int askings;
    outcome result;
  };
  // Spaces before the letter are skipped, but a tab before it or anything after it makes the
  // answer invalid: "yes" and "y " are both asked again. The 200 letters y are never taken as
  // consent; they use up three askings, and the n is read at the fourth.
  const answer_case cases[] = {
      {"\n", 1, overwritten},       {"y\n", 1, overwritten},
      {"Y\n", 1, overwritten},      {"   y\n", 1, overwritten},
      {"y", 1, overwritten},        {"n\n", 1, declined},
      {"N\n", 1, declined},         {"  n\n", 1, declined},
      {"", 1, unanswered},          {"yes\nn\n", 2, declined},
      {"no\ny\n", 2, overwritten},  {"y \nn\n", 2, declined},
      {"x\ny\n", 2, overwritten},   {"x\n", 2, unanswered},
      {"\ty\nY\n", 2, overwritten}, {std::string(200, 'y') + "\nn\n", 4, declined},
  };
  const std::string note =
      "To create default configuration files in out/config, all existing configuration files there will be "
      "overwritten.\n";
  for (const answer_case& c : cases) {
    scratch_dir dir;
    // The first run creates the files, so that the second has something to overwrite. The edited
    // line then shows whether the file was replaced or left alone.
    ASSERT_EQ(addrsift({"-c", "out"}, "", dir.path()).status, 0);
    write_file(dir / "out/config/primary_strings", "edited\n");
    program_result r = addrsift({"-c", "out"}, c.input, dir.path());
    std::string expected = note;
    for (int i = 0; i < c.askings; ++i) expected += proceed;
    if (c.result == overwritten) expected += "Configuration files created in out/config.\n";
    if (c.result == unanswered) expected += "\nNo answer on standard input: nothing was done.\n";
    EXPECT_EQ(r.err, expected) << c.input;
    EXPECT_EQ(r.status, c.result == unanswered ? 1 : 0) << c.input;
    EXPECT_EQ(read_file(dir / "out/config/primary_strings"),
              c.result == overwritten ? read_file(expected_dir / "config/primary_strings") : "edited\n")
        << c.input;
  }
}

TEST(AddrsiftCreationMode, ReportsWhatCannotBeCreated) {
  scratch_dir dir;
  // A directory with the name of a configuration file cannot be opened for writing, so creation
  // fails after the question was answered with y. The question comes first in the output, which is
  // why only its end is compared.
  fs::create_directories(dir / "out/config/primary_strings");
  program_result r = addrsift({"-c", "out"}, "y\n", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("\nCannot create file out/config/primary_strings. Terminating...\n")) << r.err;

  // Here a plain file stands where a parent directory is needed, so the target itself cannot be
  // made: status 2, against 1 for a single file that fails.
  write_file(dir / "file", "");
  r = addrsift({"-c", "file/sub"}, "", dir.path());
  EXPECT_EQ(r.err, "\nCannot access \"file/sub/config\". Terminating...\n");
  EXPECT_EQ(r.status, 2);
}

// A name of 5000 characters is longer than Linux file systems accept, so both runs must end with
// an ordinary error and status 2. The typed name is checked by a fragment of the message only, the
// argument by the whole text with the name uncut.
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

namespace {
/// Runs a scan of an empty tree after the given prompts and checks what was
/// asked before the scan began.
struct prompt_case {
  std::vector<std::string> args;
  std::string input;
  std::string prompts;
  std::string base = "res";  // relative to the scratch directory
};

// The program runs in the empty src directory, so ../plain and ../res lie beside it. A value that
// is missing or unsuitable brings up a prompt, and Return or the end of input takes the default.
// Leading spaces in an answer are skipped, but a leading tab stays part of the name, which is then
// not found.
TEST(AddrsiftPrompts, AskForMissingOrUnsuitableValues) {
  scratch_dir dir;
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "adir");
  write_file(dir / "plain", "AF_INET\n");
  const std::string res = (dir / "res").string();
  const std::string f_prompt =
      "-f: Enter file/directory for ipv6 check (Press \"return\" to check the current directory):  ";
  const std::string p_prompt = "-p: Enter file containing primary strings (Press \"return\" to create default):  ";
  // The start is left out because it differs: "-r: Enter" at first, but "-r:  Enter" with two
  // spaces after a refusal.
  const std::string r_prompt = "directory for results (Press \"return\" for default location):  ";
  const std::string long_arg(5000, 'q');
  const prompt_case cases[] = {
      {{"-f", "-r", res}, "\n", f_prompt},
      {{"-r", res, "-f"}, "   \n", f_prompt},
      {{"-f", "nope", "-r", res}, "\n", "nope doesn't exist.\n" + f_prompt},
      {{"-f", "nope", "-r", res}, "", "nope doesn't exist.\n" + f_prompt},
      {{"-f-x", "-r", res}, "\n", "-x doesn't exist.\n" + f_prompt},
      {{"-f", long_arg, "-r", res}, "", long_arg + " doesn't exist.\n" + f_prompt},
      // A long answer is read in pieces of 1023 characters, each its own answer.
      {{"-f", "-r", res},
       long_arg + "\n\n",
       f_prompt +
           [&] {
             std::string asked;
             // 5000 characters make four pieces of 1023 and one of 908, so five refusals, each
             // followed by the prompt again. The empty line at the end of the input then takes the
             // default.
             for (size_t left = long_arg.size(); left > 0; left -= std::min<size_t>(left, 1023))
               asked += std::string(std::min<size_t>(left, 1023), 'q') + " doesn't exist.\n" + f_prompt;
             return asked;
           }()},
      {{"-p", "-r", res}, "\n", p_prompt},
      {{"-p", "adir", "-r", res}, "\n", "adir doesn't exist.\n" + p_prompt},
      {{"-p", "-r", res}, "\t../plain\n", p_prompt + "\t../plain doesn't exist.\n" + p_prompt},
      {{"-p", "-p", "../plain", "-r", res}, "\n", p_prompt},
      {{"-p", "-r", res}, "  ../plain  extra\n", p_prompt},
      {{"-r", "../plain"},
       "../res\n",
       "-r:  ../plain is a file, directory name is required.\n-r:  Enter " + r_prompt,
       "src/../res"},
      // A relative results directory that does not exist yet is joined to the current directory.
      {{"-r"}, "  ../res  extra\n", "-r: Enter " + r_prompt, "src/../res"},
      {{"-r", "-v", "x"}, "../res\n", "-r: Enter " + r_prompt, "src/../res"},
      {{"-r", "../adir"}, "", "", "adir"},
  };
  for (const prompt_case& c : cases) {
    // The rows share one scratch directory, and those that expect src/../res in the output need
    // res not to exist yet.
    fs::remove_all(res);
    program_result r = addrsift(c.args, c.input, dir / "src");
    const std::string base = (dir / c.base).string();
    // With no files to scan, this is all that may follow the prompts, so an extra question or
    // message fails the comparison.
    const std::string tail = "Generating list of files...\nDone\nResults are in: \n   " + base +
                             "/results/ipv6.primary.results \n   " + base + "/results/ipv6.secondary.results \n";
    EXPECT_EQ(r.err, c.prompts + tail) << c.args[0] << " " << c.input.substr(0, 40);
    EXPECT_EQ(r.status, 0);
  }
}
}  // namespace
