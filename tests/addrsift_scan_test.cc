// Whole scans through the real binary, on small trees made in a scratch directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
// The backspace after the y leaves the cursor on it, so the prompt shows the answer that an empty
// line gives.
const std::string proceed = "Proceed?(y/n)y\b";
const std::string resume_question = "Do you want to resume the previous check?(y/n)y\b";
const std::string restart_question = "Do you want to restart instead of resume?(y/n)y\b";

/// The shared tree, with the texts a scan of it writes.
struct scan_fixture : addrsift_tree {
  // The results are read from disk at each call. A test that compares them across two scans must
  // keep a copy before the second one.
  std::string primary() const { return read_file(result("ipv6.primary.results")); }
  std::string secondary() const { return read_file(result("ipv6.secondary.results")); }
  std::vector<std::string> listed() const { return lines_of(read_file(result("ipv6.all_files"))); }
  // A set is used because the order of the skip list is not part of what the tests demand.
  std::set<std::string> skipped() const {
    auto lines = lines_of(read_file(result("ipv6.skipped")));
    return {lines.begin(), lines.end()};
  }
  std::string summary() const {
    return "Result are in: \n   " + result("ipv6.primary.results").string() + " \n   " +
           result("ipv6.secondary.results").string() + " \n";
  }
  // This is what a run says when no file is left to search. It differs from the full summary by
  // the word Done and by "Results" for "Result", and the tests compare both letter by letter.
  std::string short_summary() const {
    return "Done\nResults are in: \n   " + result("ipv6.primary.results").string() + " \n   " +
           result("ipv6.secondary.results").string() + " \n";
  }
  // The secondary file has one more blank than the primary one, before the comma after "line". The
  // scan must write it, since whole files are compared.
  std::string preamble(bool is_primary) const {
    std::string copy = (base / "config" / (is_primary ? "primary_strings" : "secondary_strings")).string();
    return "This file contains the results of searching through\n   " + src.string() + "\nfor patterns found in\n   " +
           copy + "\nminus patterns found in\n   " + (base / "config/ignore_strings").string() +
           "\n\n\nAll the files checked are listed.  If any matching patterns \nwere found, the entire line" +
           (is_primary ? "" : " ") + ", together with line number, is listed \nunder the file name.\n\n\n\n";
  }
};

std::string progress(int files) {
  std::string text = "\nStart searching " + std::to_string(files) + " files...\n";
  // Each count begins with a carriage return and so overwrites the one before; the blanks after it
  // wipe digits left from a longer number. For 2 files the counts shown are 2 and 1, then Done
  // with 54 blanks to clear the line.
  for (int i = files; i >= 1; --i) text += "\rFiles remaining = " + std::to_string(i) + "    ";
  return text + "\rDone" + std::string(54, ' ') + "\n";
}

// A primary header has two empty lines above it and a secondary one has none.
std::string primary_header(const fs::path& path) {
  return "\n\n****************************\n" + path.string() + "\n****************************\n";
}
std::string secondary_header(const fs::path& path) {
  return "****************************\n" + path.string() + "\n****************************\n";
}

TEST(AddrsiftScan, FirstRunWritesBothResultsFilesWhole) {
  scan_fixture t;
  t.add("net.c",
        "/* a comment with AF_INET\n   across lines */\n#include <netinet/in.h>\nint s = socket(AF_INET, 1, 0);\n"
        "struct sockaddr_in sin;\n#pragma once\n");
  t.add("sub/only_secondary.c", "int f(void) { return getsockopt(0, 0, 0, 0, 0); }\n\nint x;\n");
  t.add("sub/clean.c", "int main(void) { return 0; }\n");
  t.add("lib/thing.o", "AF_INET ");
  // The length is given because the bytes begin with a zero. Without it the string would end there
  // and the file would be empty.
  t.add("blob", std::string("\x00\x01\x02\xff\xfe\x80\x81\x90\x00\x13", 10));
  t.add("SCCS/s.net.c", "AF_INET \n");
  // Names that merely contain SCCS or a state file's name are sources like any other.
  t.add("tools/SCCS_notes.c", "int v = AF_INET;\n");
  t.add("ipv6_last.c", "int v = AF_INET;\n");

  program_result r = t.scan();
  EXPECT_EQ(r.status, 0);
  // Six files are counted: blob, ipv6_last.c, net.c, the two sources in sub and SCCS_notes.c. The
  // object file and the SCCS directory drop out before the count, while blob is counted and then
  // skipped for its contents.
  EXPECT_EQ(r.err, "Generating list of files...\n" + progress(6) + t.summary());
  std::vector<std::string> listed = t.listed();
  // The order of the list is not fixed, so a sorted copy is compared. The order as written is
  // still needed below, because the results follow it.
  std::vector<std::string> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{(t.src / "blob").string(), (t.src / "ipv6_last.c").string(),
                                              (t.src / "net.c").string(), (t.src / "sub/clean.c").string(),
                                              (t.src / "sub/only_secondary.c").string(),
                                              (t.src / "tools/SCCS_notes.c").string()}));
  EXPECT_EQ(t.skipped(), (std::set<std::string>{(t.src / "lib/thing.o").string(), (t.src / "blob").string()}));
  // After a whole run the record names the last file of the list, which is how a later resume
  // knows that nothing is left.
  EXPECT_EQ(read_file(t.result("ipv6.last")), listed.back() + "\n");

  // Both files list hits in list order; line numbers are those of the source.
  std::string primary = t.preamble(true), secondary = t.preamble(false);
  for (const std::string& path : listed) {
    if (path.ends_with("net.c")) {
      primary += primary_header(path) + "4:int s = socket(AF_INET, 1, 0);\n5:struct sockaddr_in sin;\n";
      secondary += secondary_header(path) + "4:int s = socket(AF_INET, 1, 0);\n";
    } else if (path.ends_with("only_secondary.c")) {
      // The file gets a header in the secondary results alone: without -v a file with no hit on a
      // level is not named there.
      secondary += secondary_header(path) + "1:int f(void) { return getsockopt(0, 0, 0, 0, 0); }\n";
    } else if (path.ends_with("_last.c") || path.ends_with("_notes.c")) {
      primary += primary_header(path) + "1:int v = AF_INET;\n";
    }
  }
  EXPECT_EQ(t.primary(), primary);
  EXPECT_EQ(t.secondary(), secondary);
  // The scratch directory carries the process id of the scan, so this looks for the one that this
  // very run would have left behind.
  EXPECT_FALSE(fs::exists("/tmp/.ipv6.dir.out." + std::to_string(r.pid)));
}

TEST(AddrsiftScan, LineNumbersAreSourceLineNumbers) {
  scan_fixture t;
  t.add("lines.c",
        "int first = AF_INET;\n"                                // 1: the first line is searched too
        "/* comment\n * spanning\n * lines */\n"                // 2-4
        "#define PORT 7\n"                                      // 5
        "// a line comment with AF_INET\n"                      // 6
        "int call = f(1,\n           2); int in = AF_INET;\n"   // 7-8
        "\n\n\n\n\n\n\n\n\n\n\n\n"                              // 9-20
        "#ifdef SOMETHING\n"                                    // 21
        "struct sockaddr_in after_blanks;\n"                    // 22
        "#endif\n"                                              // 23
        "int x = PORT; /* trailing */ int y = INADDR_ANY;\n");  // 24
  t.add("one.c", "int only = AF_INET;\n");
  ASSERT_EQ(t.scan().status, 0);
  std::string primary = t.primary();
  for (const char* line : {"1:int first = AF_INET;\n", "22:struct sockaddr_in after_blanks;\n",
                           "24:int x = 7; int y = INADDR_ANY;\n", "1:int only = AF_INET;\n"})
    EXPECT_NE(primary.find(line), std::string::npos) << line << primary;
  EXPECT_EQ(primary.find("6:"), std::string::npos) << primary;
  // The joined macro call stays on the line where it starts; what follows it keeps its number.
  EXPECT_NE(primary.find("8:"), std::string::npos) << primary;
}

TEST(AddrsiftScan, VerboseHeadersEveryScannedFile) {
  for (bool on : {false, true}) {
    scan_fixture t;
    t.add("clean.c", "int x;\n");
    t.add("data.bin", std::string("\x00\x01\x02\xff\xfe\x80\x81\x90\x00\x13", 10));
    // The option -v takes a value, so the x is there to be used up. data.bin gets no header even
    // then, because a skipped file is not a scanned one.
    ASSERT_EQ(t.scan(on ? std::vector<std::string>{"-v", "x"} : std::vector<std::string>{}).status, 0);
    fs::path clean = t.src / "clean.c";
    EXPECT_EQ(t.primary(), t.preamble(true) + (on ? primary_header(clean) : ""));
    EXPECT_EQ(t.secondary(), t.preamble(false) + (on ? secondary_header(clean) : ""));
  }
}

TEST(AddrsiftScan, SkipsByTheTypeOfTheContentsNotByTheName) {
  scan_fixture t;
  t.add("data/in_data_dir.c", "int a = AF_INET;\n");
  t.add("blob.c", std::string("\x00\x01\x02\xff\xfe\x80\x81\x90\x00\x13", 10));
  ASSERT_EQ(t.scan().status, 0);
  // The skip list holds just the binary file with the .c name. The source below a directory called
  // data is searched like any other.
  EXPECT_EQ(t.skipped(), std::set<std::string>{(t.src / "blob.c").string()});
  EXPECT_EQ(t.primary(), t.preamble(true) + primary_header(t.src / "data/in_data_dir.c") + "1:int a = AF_INET;\n");
}

TEST(AddrsiftScan, TreeOfObjectFilesEndsWithTheShortSummary) {
  scan_fixture t;
  t.add("a.o", "x");
  t.add("lib/b.so", "x");
  t.add("lib/c.a", "x");
  program_result r = t.scan();
  EXPECT_EQ(r.status, 0);
  // The three files are skipped by name, so nothing is left to search and the progress lines are
  // missing altogether.
  EXPECT_EQ(r.err, "Generating list of files...\n" + t.short_summary());
  EXPECT_FALSE(fs::exists("/tmp/.ipv6.dir.out." + std::to_string(r.pid)));
  EXPECT_EQ(t.skipped().size(), 3u);
  // The results file is written even when nothing was searched, with its opening text and no
  // header.
  EXPECT_EQ(t.primary(), t.preamble(true));
}

TEST(AddrsiftScan, ResumeQuestionAfterACompleteRun) {
  scan_fixture t;
  t.add("a.c", "int a = AF_INET;\n");
  t.add("b.c", "int b = socket(0, 0, 0);\n");
  ASSERT_EQ(t.scan().status, 0);
  const std::string primary = t.primary(), secondary = t.secondary();
  const std::string checked = "The directory \"" + t.src.string() + "\" has been checked before.\n";

  // At this question an empty line and the end of the input both count as yes. Resuming a finished
  // scan searches nothing, so the results must come out unchanged each time.
  for (const std::string yes : {"y\n", "\n", ""}) {
    program_result r = t.scan({}, yes);
    EXPECT_EQ(r.err, checked + resume_question + "Continuing from last file looked at...\rDone" + std::string(54, ' ') +
                         "\n" + t.summary());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(t.primary(), primary);
  }

  // -v takes -D as its value, so the question is still asked.
  program_result r = t.scan({"-v", "-D"}, "\n");
  EXPECT_TRUE(r.err.starts_with(checked + resume_question)) << r.err;

  // The two overwrite questions in the order in which they are asked, results first and
  // configuration second, each with its prompt.
  const std::string overwrite = "Result files in " + (t.base / "results").string() + " will be overwritten.\n" +
                                proceed + "Configuration files in " + (t.base / "config").string() +
                                " will be overwritten.\n" + proceed;
  // The n declines to resume, and the two yeses then allow the results and the configuration to be
  // overwritten.
  r = t.scan({}, "n\ny\ny\n");
  EXPECT_EQ(r.err, checked + resume_question + overwrite + "Generating list of files...\n" + progress(2) + t.summary());
  EXPECT_EQ(t.primary(), primary);
  EXPECT_EQ(t.secondary(), secondary);

  // -D never asks about resuming; a no to an overwrite question keeps what is left.
  r = t.scan({"-D", "-D"}, "n\n");
  // The expected text is cut just after the first prompt: a no there ends the run before the
  // second question is put. A deliberate no is not an error, so the status is 0.
  EXPECT_EQ(r.err, overwrite.substr(0, overwrite.find(proceed) + proceed.size()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(t.primary(), primary);
  // Both questions come before anything is removed.
  r = t.scan({"-D"}, "y\nn\n");
  EXPECT_EQ(r.err, overwrite);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(t.primary(), primary);
  EXPECT_TRUE(fs::exists(t.base / "config/primary_strings"));
}

/// Every file under dir with its contents: what a run may not change.
std::map<std::string, std::string> files_under(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // Comparing two such maps shows a file that was added, removed or altered. Directories are left
  // out.
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().string()] = read_file(entry.path());
  return files;
}

// At these questions the end of the input is not taken as yes, unlike at the resume question. It
// gives status 1, while a typed no gives 0, so a script can tell the two apart.
TEST(AddrsiftScan, InputThatEndsAtAnyQuestionLeavesTheBaseAsItWas) {
  scan_fixture t;
  t.add("a.c", "int a = AF_INET;\n");
  ASSERT_EQ(t.scan().status, 0);
  write_file(t.dir / "changed", "AF_INET\n");
  const struct {
    const char* what;
    std::vector<std::string> args;
    // Without -D the n is spent on the resume question, so the input ends at the first overwrite
    // question. One more y moves the end to the second.
    const char* answers;  // before the input ends
  } cases[] = {
      {"the first overwrite question", {}, "n\n"},
      {"the second overwrite question", {}, "n\ny\n"},
      {"the first overwrite question of -D", {"-D"}, ""},
      {"the second overwrite question of -D", {"-D"}, "y\n"},
      {"the restart question of a changed pattern file", {"-R", "-p", (t.dir / "changed").string()}, ""},
  };
  // The state is taken once and each case is compared with it, so a change made by an early case
  // would show up in the later ones too.
  const std::map<std::string, std::string> before = files_under(t.base);
  for (const auto& c : cases) {
    const program_result r = t.scan(c.args, c.answers);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_TRUE(r.err.ends_with("\nNo answer on standard input: nothing was done.\n")) << c.what << "\n" << r.err;
    EXPECT_EQ(files_under(t.base), before) << c.what;
  }
}

TEST(AddrsiftScan, ExplicitResume) {
  scan_fixture t;
  t.add("a.c", "int a = AF_INET;\n");
  const std::string unable = "Unable to resume checking " + t.src.string() + " -- files missing.\n";

  // No base exists yet, so there is nothing to resume and the restart question comes instead. The
  // no ends the run, but the empty config and results directories have been made by then.
  program_result r = t.scan({"-R"}, "n\n");
  EXPECT_EQ(r.err, unable + restart_question);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_empty(t.base / "config"));
  EXPECT_TRUE(fs::is_empty(t.base / "results"));

  // The base that run made holds no result: it stopped before its list, and
  // -R starts afresh without a question.
  r = t.scan({"-R"});
  EXPECT_EQ(r.err, "The last scan of " + t.src.string() +
                       " stopped before its file list was complete: starting afresh.\n"
                       "Generating list of files...\n" +
                       progress(1) + t.summary());

  r = t.scan({"-R"});
  EXPECT_EQ(r.err, "Continuing from last file looked at...\rDone" + std::string(54, ' ') + "\n" + t.summary());

  // Input that ends before an answer restarts nothing, and says so.
  fs::remove(t.base / "config/ignore_strings");
  r = t.scan({"-R"}, "");
  EXPECT_EQ(r.err, unable + restart_question + "\nNo answer on standard input: nothing was done.\n");
  EXPECT_EQ(r.status, 1);
  // The missing file would have been written again by a restart, so its absence shows that none
  // took place.
  EXPECT_FALSE(fs::exists(t.base / "config/ignore_strings"));
}

TEST(AddrsiftScan, ChangedPatternFiles) {
  scan_fixture t;
  t.add("a.c", "int a = AF_INET;\nint b = gethostbyname(x);\n");
  write_file(t.dir / "mine", "gethostbyname\n");
  ASSERT_EQ(t.scan({"-p", "mine"}).status, 0);
  EXPECT_EQ(t.primary(), t.preamble(true) + primary_header(t.src / "a.c") + "2:int b = gethostbyname(x);\n");
  const std::string checked = "The directory \"" + t.src.string() + "\" has been checked before.\n";

  program_result r = t.scan({"-p", "mine"}, "y\n");
  EXPECT_TRUE(r.err.starts_with(checked + resume_question)) << r.err;

  // The file keeps its name and changes its contents, so the scan must compare the text with the
  // copy in the base.
  write_file(t.dir / "mine", "AF_INET\n");
  r = t.scan({"-R", "-p", "mine"}, "n\n");
  EXPECT_EQ(r.err, "Configuration files have changed since last run.\n" + restart_question);

  // With changed patterns and no -R there is no resume question. Both yeses go to the overwrite
  // questions, and the new results have no trace of gethostbyname.
  r = t.scan({"-p", "mine"}, "y\ny\n");
  EXPECT_TRUE(r.err.starts_with("Result files in ")) << r.err;
  EXPECT_EQ(t.primary(), t.preamble(true) + primary_header(t.src / "a.c") + "1:int a = AF_INET;\n");
  EXPECT_EQ(read_file(t.base / "config/primary_strings"), "AF_INET\n");
}

// A scan that searched definitions as text is never continued by one that
// does not, nor the other way round: their results would mix.
TEST(AddrsiftScan, ChangedDefinitionsSetting) {
  scan_fixture t;
  t.add("a.c", "#define FAMILY AF_INET + 0\nint a = FAMILY;\n");
  t.add("b.c", "#define LOOPBACK INADDR_LOOPBACK\n");
  const std::string with_text = primary_header(t.src / "a.c") + "1:#define FAMILY AF_INET + 0\n2:int a = AF_INET + 0;\n" +
                                primary_header(t.src / "b.c") + "1:#define LOOPBACK INADDR_LOOPBACK\n";
  {
    // The setting is tied to this block, and the scans that follow it run without it.
    scoped_env setting("ADDRSIFT_DEFINITIONS", "text");
    ASSERT_EQ(t.scan().status, 0);
    EXPECT_EQ(t.primary(), t.preamble(true) + with_text);
    // Stopped after its first file.
    write_file(t.result("ipv6.last"), (t.src / "a.c").string() + "\n");
    const std::string first = t.primary();
    // The primary results are cut where the header of b.c begins. Together with the record naming
    // a.c, they look like those of a scan that stopped between the two files.
    write_file(t.result("ipv6.primary.results"), first.substr(0, first.find(primary_header(t.src / "b.c"))));
  }
  program_result r = t.scan({"-R"}, "n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "ADDRSIFT_DEFINITIONS has changed since last run.\n" + restart_question);

  // The scan goes straight to the overwrite questions, as with changed patterns. Only the use of
  // the macro in a.c is reported now, with its definition filled in, and b.c has no hit.
  r = t.scan({}, "y\ny\n");
  EXPECT_TRUE(r.err.starts_with("Result files in ")) << r.err;
  EXPECT_EQ(t.primary(), t.preamble(true) + primary_header(t.src / "a.c") + "2:int a = AF_INET + 0;\n");

  // Set again, the setting that made the base is the one a resumption needs.
  scoped_env setting("ADDRSIFT_DEFINITIONS", "text");
  r = t.scan({"-R"}, "n\n");
  EXPECT_EQ(r.err, "ADDRSIFT_DEFINITIONS has changed since last run.\n" + restart_question);
  // The first yes answers the restart question and the other two the overwrite questions.
  r = t.scan({"-R"}, "y\ny\ny\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(t.primary(), t.preamble(true) + with_text);
  // The record goes back to a.c while the results still hold the hits of b.c. The resumed scan
  // searches b.c again, and its hits must stand there once, not twice.
  write_file(t.result("ipv6.last"), (t.src / "a.c").string() + "\n");
  r = t.scan({"-R"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.primary(), t.preamble(true) + with_text);
}

TEST(AddrsiftScan, AnyOtherDefinitionsSettingIsRefused) {
  // The value must match exactly: an empty one, another case and two words at once are refused.
  // The base must not exist afterwards, so the check has to come before any directory is made.
  for (const char* value : {"", "Text", "expand text"}) {
    scan_fixture t;
    scoped_env setting("ADDRSIFT_DEFINITIONS", value);
    program_result r = t.scan();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ADDRSIFT_DEFINITIONS must be expand or text, not \"" + std::string(value) + "\".  Terminating...\n");
    EXPECT_FALSE(fs::exists(t.base));
  }
}

TEST(AddrsiftScan, SingleFileModeAlwaysStartsFresh) {
  scan_fixture t;
  t.add("prog.test.c", "int a = AF_INET;\n");
  // The target is named by hand here because the scan is of one file and not of the whole tree.
  std::vector<std::string> args = {"-f", (t.src / "prog.test.c").string(), "-r", t.base.string()};
  program_result r = addrsift(args, "", t.dir.path());
  EXPECT_EQ(r.err, progress(1) + t.summary());
  // The second run goes straight to the overwrite questions, with no offer to resume, and the two
  // empty lines accept them.
  r = addrsift(args, "\n\n", t.dir.path());
  EXPECT_TRUE(r.err.starts_with("Result files in ")) << r.err;
  // The opening text is the same as for a tree, except that the path searched is that of the file.
  EXPECT_EQ(t.primary(), t.preamble(true).replace(t.preamble(true).find(t.src.string()), t.src.string().size(),
                                                  (t.src / "prog.test.c").string()) +
                             primary_header(t.src / "prog.test.c") + "1:int a = AF_INET;\n");

  t.add("x.o", "x");
  // An object file is skipped even when it is named as the target, and the run ends as for a tree
  // with nothing to search.
  r = addrsift({"-f", (t.src / "x.o").string(), "-r", (t.dir / "base2").string()}, "", t.dir.path());
  EXPECT_EQ(r.err, "Done\nResults are in: \n   " + (t.dir / "base2/results/ipv6.primary.results").string() + " \n   " +
                       (t.dir / "base2/results/ipv6.secondary.results").string() + " \n");
}

TEST(AddrsiftScan, ResumeContinuesAfterTheRecordedFile) {
  scan_fixture t;
  for (char c = 'a'; c <= 'e'; ++c) t.add(std::string(1, c) + ".c", "int v = AF_INET;\n");
  ASSERT_EQ(t.scan().status, 0);
  std::vector<std::string> listed = t.listed();
  // The second of five files is recorded as the last one done, so the count starts at 3. The name
  // is taken from the list because its order need not follow the letters.
  write_file(t.result("ipv6.last"), listed[1] + "\n");
  program_result r = t.scan({"-R"});
  std::string expected = "Continuing from last file looked at...";
  for (int i = 3; i >= 1; --i) expected += "\rFiles remaining = " + std::to_string(i) + "    ";
  EXPECT_EQ(r.err, expected + "\rDone" + std::string(54, ' ') + "\n" + t.summary());

  // A recorded name that is not in the list leaves nothing to search, so the run ends with the
  // short summary and does not start over.
  write_file(t.result("ipv6.last"), "/no/such/file\n");
  r = t.scan({"-R"});
  EXPECT_EQ(r.err, "Continuing from last file looked at..." + t.short_summary());

  // A base whose lists were removed by hand is rebuilt and scanned again.
  fs::remove(t.result("ipv6.all_files"));
  fs::remove(t.result("ipv6.skipped"));
  r = t.scan({"-R"});
  EXPECT_EQ(r.err, "Generating list of files...\n" + progress(5) + t.summary());
}

TEST(AddrsiftScan, HostileNamesAreScannedUnderTheirRealNames) {
  scan_fixture t;
  // Several of these names would run touch PWNED if a shell ever read them. Others hold quotes, a
  // star, a leading dash or a backslash, which a command could take for something else.
  const std::vector<std::string> names = {"a b.c",           "it's.c",          "say \"hi\".c",    "$(touch PWNED).c",
                                          "`touch PWNED`.c", "x;touch PWNED.c", "p|touch PWNED.c", "star*.c",
                                          "-dash.c",         "back\\slash.c"};
  for (const std::string& name : names) t.add(name, "int v = AF_INET;\n");
  // This name is not among those looked up below: the lists hold one path on each line, and the
  // scan is merely required to end well with such a file in the tree.
  t.add("new\nline.c", "int v = AF_INET;\n");
  fs::path base_with_blank = t.dir / "my base";
  program_result r = addrsift({"-f", t.src.string(), "-r", base_with_blank.string()}, "", t.dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::string primary = read_file(base_with_blank / "results/ipv6.primary.results");
  for (const std::string& name : names)
    EXPECT_NE(primary.find(primary_header(t.src / name) + "1:int v = AF_INET;\n"), std::string::npos) << name;
  // The scratch directory is searched in full, and the next check covers the directory the test
  // itself runs in, so a touch started from either would be noticed.
  for (const auto& entry : fs::recursive_directory_iterator(t.dir.path())) EXPECT_NE(entry.path().filename(), "PWNED");
  EXPECT_FALSE(fs::exists("PWNED"));
}

TEST(AddrsiftScan, ReportsFailuresClearly) {
  for (const std::string name : {"ipv6.skipped", "ipv6.primary.results", "ipv6.secondary.results"}) {
    scan_fixture t;
    t.add("a.c", "int a;\n");
    ASSERT_EQ(t.scan().status, 0);
    fs::remove(t.result(name));
    // A directory under the file's name cannot be opened for writing even by root, whom file
    // permissions would not stop.
    fs::create_directory(t.result(name));
    program_result r = t.scan({"-R"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.ends_with("Error opening " + t.result(name).string() + " for appending.  Terminating...\n"))
        << r.err;
  }
  scan_fixture t;
  // A regular file stands where a directory is needed, so nothing can be made below it. The
  // message names config, the directory the run could not reach.
  write_file(t.dir / "plain", "");
  program_result r = addrsift({"-f", t.src.string(), "-r", (t.dir / "plain/sub").string()}, "", t.dir.path());
  EXPECT_EQ(r.err, "\nCannot access \"" + (t.dir / "plain/sub/config").string() + "\". Terminating...\n");
  EXPECT_EQ(r.status, 2);
}
}  // namespace
