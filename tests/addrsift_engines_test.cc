// The built-in engine against the command pipeline it replaces: every
// message and every state file of a run, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
// Scans the same target with ADDRSIFT_ENGINE set to commands and then to builtin, and demands
// equal results. run_with turns one run into a list of texts, and expect_same_runs compares two
// such lists entry by entry, so a new kind of result is covered once run_with adds it. The tests
// differ in the target, the pattern options and whether a verbose pass is made. Both runs of a
// pair use the same base path, one after the other, so that a path named in a message cannot make
// them differ.
const fs::path sharp = SHARP_PATTERNS;

/// Sets ADDRSIFT_ENGINE for the runs made while it lives.
struct engine_setting : scoped_env {
  explicit engine_setting(const char* value) : scoped_env("ADDRSIFT_ENGINE", value) {}
};

/// What a run leaves: its status and messages, then its state files.
std::vector<std::string> run_with(const char* engine, const fs::path& target, const fs::path& base,
                                  const std::vector<std::string>& more, const fs::path& cwd) {
  // Has to be a named local: an unnamed temporary would end at the semicolon, before addrsift
  // starts.
  engine_setting setting(engine);
  // Clears what the previous run left. A base that holds a finished scan would lead to a resume or
  // a question instead of a fresh scan.
  fs::remove_all(base);
  std::vector<std::string> args = {"-f", target.string(), "-r", base.string()};
  args.insert(args.end(), more.begin(), more.end());
  program_result r = addrsift(args, "", cwd);
  // These three come first and in this order; expect_same_runs names entries 0 to 2 by position
  // and takes the rest from state_files.
  std::vector<std::string> texts = {std::to_string(r.status), r.out, r.err};
  for (const std::string& name : state_files) texts.push_back(read_file(base / "results" / name));
  return texts;
}

/// Both engines on target, plain and verbose, with the pattern options given.
void expect_same_runs(const fs::path& target, const std::vector<std::string>& patterns, const std::string& what,
                      bool verbose_too = true) {
  // The base gets a scratch directory of its own, outside the target, so that state files do not
  // become sources of the next scan.
  scratch_dir dir;
  // One call makes four scans, two engines each plain and verbose; with verbose_too false it stops
  // after the first two.
  for (bool verbose : {false, true}) {
    if (verbose && !verbose_too) break;
    std::vector<std::string> more = patterns;
    if (verbose) more.insert(more.end(), {"-v", "x"});
    const std::vector<std::string> commands = run_with("commands", target, dir / "base", more, dir.path());
    const std::vector<std::string> builtin = run_with("builtin", target, dir / "base", more, dir.path());
    // Guards the indexing below. A failed ASSERT returns from this helper only, and the calling
    // test goes on.
    ASSERT_EQ(commands.size(), builtin.size());
    static const char* const names[] = {"status", "output", "messages"};
    // Entry 4, for example, is reported as state_files[1]. Only the first 4000 characters of each
    // text are printed, so a difference further on fails the check without appearing in the
    // message.
    for (size_t i = 0; i < commands.size(); ++i) {
      // Compared whole; long texts are printed only when they differ.
      EXPECT_TRUE(commands[i] == builtin[i])
          << what << ", verbose " << verbose << ": " << (i < 3 ? names[i] : state_files[i - 3]) << "\ncommands:\n"
          << commands[i].substr(0, 4000) << "\nbuiltin:\n"
          << builtin[i].substr(0, 4000);
    }
  }
}

// All three pattern files come from one directory. Callers that pass an empty list instead leave
// the patterns to the program.
std::vector<std::string> sharp_options() {
  return {"-p", (sharp / "primary_strings").string(), "-s", (sharp / "secondary_strings").string(), "-i",
          (sharp / "ignore_strings").string()};
}

TEST(AddrsiftEngines, SameBytesOnTheFixturesAndExamples) {
  for (const fs::path& target : {fs::path(FIXTURE_DIR), fs::path(EXAMPLES_DIR)}) {
    expect_same_runs(target, {}, target.string());
    expect_same_runs(target, sharp_options(), target.string() + " (sharp patterns)");
  }
}

TEST(AddrsiftEngines, SameBytesWithDefinitionsAsText) {
  // Covers both runs of each pair, since run_with sets nothing but the engine.
  scoped_env setting("ADDRSIFT_DEFINITIONS", "text");
  for (const fs::path& target : {fs::path(FIXTURE_DIR "/netcode"), fs::path(FIXTURE_DIR "/corpus/code/nginx"),
                                 fs::path(EXAMPLES_DIR)})
    expect_same_runs(target, sharp_options(), target.string() + " (sharp patterns, definitions as text)", false);
}

TEST(AddrsiftEngines, SameBytesOnASampleOfTheSystemHeaders) {
  // Every 600th file, copied with its path, so that one run scans them all;
  // bench/scan compares the engines on all of them.
  std::vector<fs::path> all;
  // With an error code the walk does not throw: on a failure the loop ends with the files found so
  // far, and the count check below catches a walk that found next to nothing.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator("/usr/include", ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) all.push_back(it->path());
  // Directory order is unspecified, so without sorting the sample could change from run to run. Of
  // 1500 files the loop below takes numbers 0, 600 and 1200.
  std::sort(all.begin(), all.end());
  ASSERT_GT(all.size(), 100u);
  scratch_dir dir;
  for (size_t i = 0; i < all.size(); i += 600) {
    // relative_path drops the leading slash. Joining an absolute path would replace the left side,
    // and the copy would aim at the original file instead of one under src/usr/include.
    const fs::path to = dir / "src" / all[i].relative_path();
    fs::create_directories(to.parent_path());
    fs::copy_file(all[i], to);
  }
  expect_same_runs(dir / "src", {}, "/usr/include sample");
  expect_same_runs(dir / "src", sharp_options(), "/usr/include sample (sharp patterns)", false);
}

// One run scans all the files in name order, so what one file leaves behind would show in the
// next: a08 ends inside a macro call and a09 follows it, a12 undefines AF_INET and a13 uses it.
TEST(AddrsiftEngines, SameBytesOnAwkwardSourcesAndPatterns) {
  scratch_dir dir;
  const fs::path src = dir / "src";
  std::string long_line = "int x = ";
  // 5000 times ten characters, so with its start and end the one line holds 50,011 bytes.
  for (int i = 0; i < 5000; ++i) long_line += "AF_INET + ";
  long_line += "0;\n";
  // Each file is its own case; the file names are in list order.
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"a01_anchors.c", "AF_INET at the start\n  indented AF_INET\nends with AF_INET\n"},
      {"a02_brackets.c", "x[AF_INET] = y[0];\nsockaddr_in sin; in_addr_t a;\n"},
      {"a03_words.c", "inet_addr(x); my_inet_addr(y); inet_address z;\n"},
      {"a04_backref.c", "abab AF_INET AF_INET\nnoneofit\n"},
      {"a05_invalid_utf8.c", std::string("int \xff\xfe s = socket(AF_INET, 1, 0);\n\xc3\x28 AF_INET\n")},
      {"a06_crlf.c", "int s = socket(AF_INET, 1, 0);\r\n#include <netinet/in.h>\r\nAF_INET\r\n"},
      {"a07_long.c", long_line},
      {"a08_unterminated.c", "#define CALL(x) x\nCALL(AF_INET\nint after = AF_INET;\n"},
      {"a09_after_unterminated.c", "int s = socket(AF_INET, SOCK_STREAM, 0);\n"},
      {"a10_file_line.c", "const char* f = __FILE__; int l = __LINE__; /* AF_INET */ int v = AF_INET;\n"},
      {"a11_defines.c", "#define FAMILY AF_INET\nint a = FAMILY;\n"},
      {"a12_redefines.c", "#define FAMILY PF_INET\nint b = FAMILY;\n#undef AF_INET\nint c = AF_INET;\n"},
      {"a13_counter.c", "int n = __COUNTER__; int m = AF_INET;\n"},
      {"a14_no_newline.c", "int last = AF_INET;"},
      {"a15_empty.c", ""},
      {"a16_directives.c", "#if AF_INET\n#pragma AF_INET\n#error AF_INET\n#endif\nint x = 1; // # if not\n"},
      {"a17_nul.c", std::string("int a = AF_INET;\n\0\nint b = AF_INET;\n", 36)},
      {"a18_script", "#!/bin/sh\necho AF_INET\n"},
  };
  // a17_nul.c gives its length, 36 = 17 + 1 + 1 + 17, because a string made from a plain literal
  // would stop at the NUL and lose the second hit.
  for (const auto& [name, text] : sources) write_file(src / name, text);
  expect_same_runs(src, {}, "awkward sources");

  // Pattern sets: anchors, brackets, word ends, a back-reference, an empty
  // line (matches every line), one egrep rejects.
  const std::vector<std::string> primaries = {
      "^AF_INET\nAF_INET$\n[[:space:]]+indented\n", "\\<inet_addr\\>\nsockaddr_in|in_addr_t\n",
      "(ab)\\1\n", "AF_INET\n\nnothing\n", "AF_INET[\n", "[^a-z]INET\n"};
  int n = 0;
  // Status and messages are compared as well, so the set that egrep rejects has to fail in the
  // same way under both engines.
  for (const std::string& primary : primaries) {
    const fs::path file = dir / ("primary" + std::to_string(n++));
    write_file(file, primary);
    write_file(dir / "secondary", "socket\n");
    // Takes a hit away: "ends with AF_INET" in a01_anchors.c matches AF_INET$ of the first set and
    // this pattern too.
    write_file(dir / "ignore", "^ends\n");
    expect_same_runs(src,
                     {"-p", file.string(), "-s", (dir / "secondary").string(), "-i", (dir / "ignore").string()},
                     "primary patterns \"" + primary + "\"", false);
  }
}

TEST(AddrsiftEngines, AnyOtherEngineIsRefused) {
  scratch_dir dir;
  engine_setting setting("fast");
  program_result r = addrsift({"-f", dir.path().string(), "-r", (dir / "base").string()}, "", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ADDRSIFT_ENGINE must be builtin or commands, not \"fast\".  Terminating...\n");
  // The setting has to be checked before anything is written, so not even the base directory may
  // appear.
  EXPECT_FALSE(fs::exists(dir / "base"));
}
}  // namespace
