// What real trees and real machines throw at a scan: directives that move or
// stop the preprocessor, names that look like patterns or types, names that
// cannot be one line, files that vanish, bases that hold another tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "addrsift_test.h"
#include "program_path.h"

namespace fs = std::filesystem;

namespace {
/// The result lines listed under one file's header of a primary results
/// file's text, or "" when it has none.
std::string block_of(const std::string& results, const fs::path& file) {
  // Hits come back in the order the reader meets them, each as number, colon, text and newline, so
  // a test can compare a file's whole block as one string: an extra, missing or misplaced hit
  // shows as a difference.
  std::string block;
  // fmemopen takes a plain void pointer, hence the cast; mode "r" only reads, so the caller's
  // string is not changed. The string must outlive the stream, which uses its bytes in place.
  FILE* in = fmemopen(const_cast<char*>(results.data()), results.size(), "r");
  // A stream that does not open gives the same empty block as a file without hits.
  if (!in) return block;
  results_format::reader reader(in, results_format::level::primary);
  // The reader keeps the path of the header it is under, so the path test holds for each result on
  // its own. It compares the whole path as text, so a file must be named just as the scan listed
  // it.
  while (reader.next())
    if (reader.kind() == results_format::reader::item::result && reader.path() == file.string())
      block += std::to_string(reader.number()) + ":" + reader.text() + "\n";
  fclose(in);
  return block;
}

using tree = addrsift_tree;

// All cases lie in one tree and go through one scan, so a directive that shifted the line count or
// the current file would show in its own block or in a neighbour's.
TEST(AddrsiftHostile, EveryHitAtItsSourceLineWhateverTheDirectives) {
  struct line_case {
    const char* name;
    std::string text;
    std::string hits;
  };
  std::string long_file, long_hits;
  for (int line = 1; line <= 3000; ++line) {
    if (line == 1500) {
      long_file += "#error halfway\n";
    } else if (line % 100 == 0) {
      long_file += "int v" + std::to_string(line) + " = AF_INET;\n";
      long_hits += std::to_string(line) + ":int v" + std::to_string(line) + " = AF_INET;\n";
    } else {
      long_file += "int x" + std::to_string(line) + ";\n";
    }
  }
  const line_case cases[] = {
      {"error_first.c", "#error not configured\nint b;\nint a = AF_INET;\n", "3:int a = AF_INET;\n"},
      {"line_directive.c", "int a;\n#line 1 \"gram.y\"\nint b = AF_INET;\n", "3:int b = AF_INET;\n"},
      {"line_marker.c", "# 40 \"gram.y\"\nint b = AF_INET;\n", "2:int b = AF_INET;\n"},
      {"warning.c", "#warning AF_INET only\nint c;\n", "1:#warning AF_INET only\n"},
      {"pragma_ignored.c", "#pragma weak AF_INET x\nint d = AF_INET;\n", "2:int d = AF_INET;\n"},
      {"include_missing.c", "#include \"no/such.h\"\nint e = AF_INET;\n", "2:int e = AF_INET;\n"},
      {"open_comment.c", "int f = AF_INET;\n/* never closed\nint g = AF_INET;\n", "1:int f = AF_INET;\n"},
      {"long.c", long_file, long_hits},
  };
  tree t;
  for (const line_case& c : cases) t.add(c.name, c.text);
  ASSERT_EQ(t.scan().status, 0);
  const std::string first = t.results();
  for (const line_case& c : cases) EXPECT_EQ(block_of(first, t.src / c.name), c.hits) << c.name;

  // The two y lines answer the questions a fresh scan over an existing base asks; with no answer
  // the run would do nothing. The whole results text is then compared, so the order of files must
  // repeat as well.
  ASSERT_EQ(t.scan({"-D"}, "y\ny\n").status, 0);
  EXPECT_EQ(t.results(), first) << "a second scan differs";
}

// Each way of writing a directive, a lone carriage return, code lines that
// hold a '#', a macro call that never ends: in both engines every hit is at
// its line, nothing is read that is not the file, and the run ends. With
// definitions searched as text their lines are added, and nothing else
// changes.
TEST(AddrsiftHostile, EverySpellingOfADirectiveInBothEngines) {
  struct spelling_case {
    const char* name;
    std::string text;
    std::string hits;            // primary hits
    std::string hits_with_text = {};  // with ADDRSIFT_DEFINITIONS=text, when they differ
  };
  const spelling_case cases[] = {
      {"digraph_include.c", "int a;\n%:include \"/dev/zero\"\nint b = AF_INET;\n", "3:int b = AF_INET;\n"},
      {"digraph_line.c", "%:line 1000\nint b = AF_INET;\n", "2:int b = AF_INET;\n"},
      {"comment_then_line.c", "/**/ #line 1000\nint b = AF_INET;\n", "2:int b = AF_INET;\n"},
      {"comment_then_line_file.c", "int a;\n/* x */#line 5 \"other.c\"\nint b = AF_INET;\n", "3:int b = AF_INET;\n"},
      {"comment_then_include.c", "/* a\n b */ #include \"/dev/zero\"\nint b = AF_INET;\n", "3:int b = AF_INET;\n"},
      {"comment_then_define.c", "/* x */ #define FAMILY AF_INET + 0\nint f = FAMILY;\n", "2:int f = AF_INET + 0;\n",
       "1:/* x */ #define FAMILY AF_INET + 0\n2:int f = AF_INET + 0;\n"},
      {"call_never_ends.c", "#define F(a) a\nint x = F(AF_INET,\nint y = AF_INET;\nint z = F(AF_INET);\n",
       "2:int x = F(AF_INET,\n3:int y = AF_INET;\n4:int z = F(AF_INET);\n"},
      {"lone_cr_in_comment.c", "/* licence\r text */\nint b = AF_INET;\n", "2:int b = AF_INET;\n"},
      {"lone_cr_in_code.c", "int a = 1;\rint b = AF_INET;\nint c = AF_INET;\n",
       "1:int a = 1;\rint b = AF_INET;\n2:int c = AF_INET;\n"},
      {"lone_cr_then_include.c", "int a;\r#include \"/dev/zero\"\nint b = AF_INET;\n", "2:int b = AF_INET;\n"},
      {"hash_in_code.c", "if (*p == '#') sin->sin_family = AF_INET; /* comments end here */\n",
       "1:if (*p == '#') sin->sin_family = AF_INET;\n"},
      {"hash_in_string.c", "puts(\"# of sockets\"); fd = socket(AF_INET, SOCK_STREAM, 0); /* if any */\n",
       "1:puts(\"# of sockets\"); fd = socket(AF_INET, SOCK_STREAM, 0);\n"},
      {"definitions.c",
       "#define LOOPBACK INADDR_LOOPBACK\n#define FAMILY \\\n  (AF_INET)\nint f = FAMILY;\n#undef FAMILY\nint g = FAMILY;\n",
       "4:int f = (AF_INET);\n",
       "1:#define LOOPBACK INADDR_LOOPBACK\n3:  (AF_INET)\n4:int f = (AF_INET);\n"},
      // The first stage spoils a definition that holds "end": as text, it acts.
      {"sendto.c", "#define sendto(s, m, f, a) my_sendto(s, m, f, (struct sockaddr_in *)a)\nsendto(s, m, 0, a);\n",
       "1:#endto(s, m, f, (struct sockaddr_in *)a)\n",
       "1:#define sendto(s, m, f, a) my_sendto(s, m, f, (struct sockaddr_in *)a)\n"
       "2:my_sendto(s, m, 0, (struct sockaddr_in *)a);\n"},
  };
  tree t;
  for (const spelling_case& c : cases) t.add(c.name, c.text);
  for (const char* definitions : {"expand", "text"}) {
    scoped_env setting("ADDRSIFT_DEFINITIONS", definitions);
    // Emptied for each definitions setting, since the engines must agree with each other under one
    // setting, while the two settings rightly differ.
    std::string builtin_results;
    for (const char* engine : {"builtin", "commands"}) {
      scoped_env engine_setting("ADDRSIFT_ENGINE", engine);
      // Bounded, whatever a directive would make the preprocessor read.
      program_result r = run_program("/usr/bin/timeout", {"120", addrsift_bin, "-f", t.src.string(), "-r",
                                                          t.base.string(), "-D"},
                                     "y\ny\n", t.dir.path());
      // timeout ends with status 124 when the 120 seconds run out, so a run that hangs fails here.
      // The assertion stops the test at once, because the base is shared between runs and could
      // still hold the results of the one before.
      ASSERT_EQ(r.status, 0) << engine << " " << definitions << r.err;
      const std::string results = t.results();
      for (const spelling_case& c : cases) {
        // An empty hits_with_text means "the same as hits", so a case cannot use it to expect no
        // hits under text.
        const std::string& hits = std::string(definitions) == "text" && !c.hits_with_text.empty() ? c.hits_with_text : c.hits;
        EXPECT_EQ(block_of(results, t.src / c.name), hits) << c.name << ", " << engine << ", definitions " << definitions;
      }
      // The first engine fills the string and the second is held to it, over primary and secondary
      // results together. This catches differences outside the blocks checked above, such as
      // another order of files.
      if (builtin_results.empty())
        builtin_results = results + t.results("ipv6.secondary.results");
      else
        EXPECT_EQ(results + t.results("ipv6.secondary.results"), builtin_results) << definitions;
    }
  }
}

TEST(AddrsiftHostile, PathsAreDataNeverPatterns) {
  tree t;
  // Each file holds the same one-line hit, so only its name can make a difference. A name used as
  // a pattern, or matched against a type word or a state file's name, would cost that file its
  // block.
  const std::vector<std::string> names = {
      "database.c",        "executable_loader.c",
      "data/in_data.c",    "ELF_reader.c",
      "PostScript_out.c",  // type words
      "ipv6_last.c",       "ipv6.all_files.c",
      "primary_strings.c", "SCCS_tools.c",  // state names
      "br[acket.c",        "paren(.c",
      "plus+.c",           "dollar$.c",
      "caret^.c",  // pattern syntax
  };
  for (const std::string& name : names) t.add(name, "int v = AF_INET;\n");
  // The counterpart of SCCS_tools.c: here SCCS is a whole directory name. The file must be missing
  // from the results, and from the skip list too, which is expected to be empty.
  t.add("SCCS/s.old.c", "int v = AF_INET;\n");
  // The base's own path has an unclosed bracket, a space and parentheses, so it breaks if it is
  // used as a pattern or split into words by a shell.
  fs::path base = t.dir / "re[sults (1)";
  program_result r = addrsift({"-f", t.src.string(), "-r", base.string()}, "", t.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string primary = read_file(base / "results/ipv6.primary.results");
  for (const std::string& name : names) EXPECT_EQ(block_of(primary, t.src / name), "1:int v = AF_INET;\n") << name;
  EXPECT_EQ(primary.find("SCCS/s.old.c"), std::string::npos);
  EXPECT_EQ(read_file(base / "results/ipv6.skipped"), "");

  // One file, named like a pattern, in single-file mode.
  r = addrsift({"-f", (t.src / "br[acket.c").string(), "-r", (t.dir / "one").string()}, "", t.dir.path());
  EXPECT_EQ(block_of(read_file(t.dir / "one/results/ipv6.primary.results"), t.src / "br[acket.c"),
            "1:int v = AF_INET;\n");
}

TEST(AddrsiftHostile, ANameWithANewlineIsLeftOutAndSaidOnce) {
  tree t;
  fs::path secret = t.dir / "secret.c";
  write_file(secret, "int private_key = AF_INET;\n");
  // In a list with one path a line, this name would fall into two entries, and the second would be
  // the full path of secret.c, a real file outside the scanned tree. Its text would then turn up
  // in the results.
  t.add("x\n" + secret.string(), "int v = AF_INET;\n");
  t.add("ok.c", "int v = AF_INET;\n");
  program_result r = t.scan();
  ASSERT_EQ(r.status, 0);
  std::string warning =
      "Warning:  " + t.src.string() + "/x\\n" + secret.string() + " is left out: its name holds a newline.\n";
  // The first and the last place found are equal when the warning is there once, but also when it
  // is missing, so the next check is needed as well.
  EXPECT_EQ(r.err.find(warning), r.err.rfind(warning));
  EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
  EXPECT_EQ(t.results().find("private_key"), std::string::npos);
  EXPECT_EQ(read_file(t.base / "results/ipv6.all_files"), (t.src / "ok.c").string() + "\n");
}

TEST(AddrsiftHostile, ARootOrBaseWithANewlineIsRefusedAtTheStart) {
  tree t;
  const fs::path odd = t.dir / "a\nb";
  fs::create_directories(odd);
  write_file(odd / "x.c", "int v = AF_INET;\n");
  // The newline is tried in a directory to scan, in a single file's path and in the base; the last
  // field is the path that the message must name.
  const struct {
    fs::path target, base, refused;
  } cases[] = {
      {odd, t.dir / "base1", odd},
      {odd / "x.c", t.dir / "base2", odd / "x.c"},
      {t.src, t.dir / "ba\nse", t.dir / "ba\nse"},
  };
  for (const auto& c : cases) {
    program_result r = addrsift({"-f", c.target.string(), "-r", c.base.string()}, "", t.dir.path());
    EXPECT_EQ(r.status, 2) << c.refused;
    std::string shown = c.refused.string();
    // Only the first newline is replaced, which is enough because each refused path is given just
    // one. A path without a newline would make replace throw.
    shown.replace(shown.find('\n'), 1, "\\n");
    EXPECT_EQ(r.err, "The path " + shown + " holds a newline, which a list of files cannot hold.  Terminating...\n");
    // The refusal must come before the base is created, so a refused run leaves nothing behind.
    EXPECT_FALSE(fs::exists(c.base)) << c.refused;
  }
}

TEST(AddrsiftHostile, IgnorePatternsSeeTheLineText) {
  tree t;
  fs::path file = t.add("a.c", "static int a = AF_INET;\nint b = AF_INET;\n#pragma x AF_INET;\n42 + AF_INET;\n");
  write_file(t.dir / "ignore", "^static\n^[0-9]\n");
  ASSERT_EQ(t.scan({"-i", (t.dir / "ignore").string()}).status, 0);
  EXPECT_EQ(block_of(t.results(), file), "2:int b = AF_INET;\n3:#pragma x AF_INET;\n");
  ASSERT_EQ(t.scan({"-D"}, "y\ny\n").status, 0);
  EXPECT_EQ(block_of(t.results(), file), "1:static int a = AF_INET;\n2:int b = AF_INET;\n4:42 + AF_INET;\n");
}

TEST(AddrsiftHostile, FilesThatCannotBeReadAreListedAsSkipped) {
  tree t;
  fs::path gone = t.add("b_gone.c", "int v = AF_INET;\n");
  fs::path fifo = t.add("c_fifo.c", "int v = AF_INET;\n");
  fs::path kept = t.add("a_kept.c", "int v = AF_INET;\n");
  ASSERT_EQ(t.scan().status, 0);
  // The tree changes under a listed scan: one file goes, one becomes a fifo.
  fs::remove(gone);
  // mkfifo fails on a path that exists, so the regular file has to go first. Nothing ever writes
  // to the fifo, so a plain blocking open of it for reading would hang the run.
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The list is written anew to fix its order, and the last file handled is set back to a_kept.c.
  // A resumed scan then has just the missing file and the fifo ahead of it, in that order, which
  // the skip list must repeat.
  write_file(t.base / "results/ipv6.all_files", kept.string() + "\n" + gone.string() + "\n" + fifo.string() + "\n");
  write_file(t.base / "results/ipv6.last", kept.string() + "\n");
  program_result r = t.scan({"-R"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(
      r.err.find("\nWarning:  Cannot read " + gone.string() + ": No such file or directory.  Listed as skipped.\n"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\nWarning:  Cannot read " + fifo.string() + ": not a regular file.  Listed as skipped.\n"),
            std::string::npos);
  EXPECT_EQ(t.results("ipv6.skipped"), gone.string() + "\n" + fifo.string() + "\n");
}

TEST(AddrsiftHostile, ABaseOfAnotherTreeIsNeitherResumedNorOverwritten) {
  scratch_dir dir;
  fs::path base = dir / "base";
  // Both trees hold the same relative path with the same text, so only the root can tell the scans
  // apart.
  for (const char* root : {"a/src", "b/src"}) {
    fs::create_directories(dir / root);
    write_file(dir / root / "x.c", "int v = AF_INET;\n");
  }
  ASSERT_EQ(addrsift({"-f", (dir / "a/src").string(), "-r", base.string()}, "", dir.path()).status, 0);
  const std::string a_results = read_file(base / "results/ipv6.primary.results");
  // Three yes answers are offered to show that no consent gets past the refusal. The exact match
  // on standard error also shows that no question was asked, since the prompt would appear there.
  program_result r = addrsift({"-f", (dir / "b/src").string(), "-r", base.string()}, "y\ny\ny\n", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "The results base " + base.string() + " holds the scan of " + (dir / "a/src").string() +
                       ", not of " + (dir / "b/src").string() +
                       ".\nUse -D to scan afresh into it, or -r to choose another results base.  Terminating...\n");
  EXPECT_EQ(read_file(base / "results/ipv6.primary.results"), a_results);

  r = addrsift({"-D", "-f", (dir / "b/src").string(), "-r", base.string()}, "y\ny\n", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(read_file(base / "results/ipv6.primary.results").find((dir / "b/src/x.c").string()), std::string::npos);
}

TEST(AddrsiftHostile, NoAnswerMeansNothingRanAndSaysSo) {
  tree t;
  t.add("a.c", "int v = AF_INET;\n");
  ASSERT_EQ(t.scan().status, 0);
  const std::string before = t.results();
  // Empty input is an end of file, not an answer. The prompt already shows a y, but that must not
  // be taken as consent: the status is 1 and the old results stay.
  program_result r = t.scan({"-D"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("Proceed?(y/n)y\b\nNo answer on standard input: nothing was done.\n")) << r.err;
  EXPECT_EQ(t.results(), before);
  // A plain no is an answer, so the run ends with status 0, unlike the run that got none.
  r = t.scan({"-D"}, "n\n");
  EXPECT_EQ(r.status, 0);
}
}  // namespace

namespace {
// With few descriptors free, a run gives the results of an unlimited one or
// fails and says so. A preprocessor whose standard error could not be set
// up once ended before it ran, and its empty output read as a file with no
// hit, under status 0.
TEST(AddrsiftHostile, FewDescriptorsEndInTheWholeResultsOrASaidFailure) {
  scratch_dir dir;
  const fs::path src = dir / "src", base = dir / "base";
  fs::create_directories(src);
  for (int i = 0; i < 4; ++i)
    write_file(src / ("f" + std::to_string(i) + ".c"),
               "#include <netinet/in.h>\nint s" + std::to_string(i) + " = socket(AF_INET, 1, 0);\nstruct in_addr a;\n");
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-S"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-f", src.string(), "-r", base.string()});
    fs::remove_all(base);
    ASSERT_EQ(addrsift(args, "", dir.path()).status, 0);
    // The unlimited run is the measure for each limited one with the same options. The check that
    // it holds a hit matters, because an empty measure would equal the empty results this test is
    // meant to catch.
    const std::string whole = read_file(base / "results/ipv6.primary.results");
    ASSERT_NE(whole.find("socket(AF_INET"), std::string::npos);
    // The limit counts the three standard streams, so 8 leaves at most five descriptors for the
    // program's own use. Going up one at a time makes the shortage strike at a different open from
    // run to run.
    for (int free = 8; free <= 32; ++free) {
      // Removed before each run, so that results left by an earlier one cannot pass for this
      // one's.
      fs::remove_all(base);
      // The word sh becomes $0 and the limit $1; shift drops the limit, and exec replaces the
      // shell with the program, whose status is then the one seen. A plain ulimit -n lowers the
      // hard limit too, so the program cannot simply raise it again.
      std::vector<std::string> limited = {"-c", "ulimit -n \"$1\" && shift && exec \"$@\"", "sh", std::to_string(free),
                                          addrsift_bin};
      limited.insert(limited.end(), args.begin(), args.end());
      const program_result r = run_program("/bin/sh", limited, "", dir.path());
      // Status 0 promises the whole results, byte for byte. Any other status passes if there is
      // text on standard error or "Terminating" on standard output; only a silent failure is
      // refused.
      if (r.status == 0)
        EXPECT_EQ(read_file(base / "results/ipv6.primary.results"), whole) << free << " descriptors";
      else
        EXPECT_FALSE(r.err.empty() && r.out.find("Terminating") == std::string::npos) << free << " descriptors";
    }
  }
}

// A preprocessor that fails has written part of a file, or none of it:
// the run ends at that file and says so, in both engines, whatever way it
// failed, including a status that addrsift-cpp uses to name a limit. The
// built-in engine once searched what had been written and said "Done".
TEST(AddrsiftHostile, APreprocessorThatFailsEndsTheRunAtItsFile) {
  const char* path = getenv("PATH");
  ASSERT_NE(path, nullptr);
  // Looked up before the script below is put first in PATH, and written into it as a fixed path: a
  // call by the bare name cpp would find the script again and never end.
  const std::string real = program_path("cpp");
  ASSERT_FALSE(real.empty());
  struct failure {
    const char* how;
    const char* end;  // shell commands that end the run, after part of its output
  };
  // These commands run inside the shell function fail, in the script's own shell, so exit and the
  // signal to $$ end the whole script and not just the function. The core limit of 0 keeps the
  // signal from leaving a core file.
  const failure failures[] = {
      {"a signal", "ulimit -c 0; kill -SEGV $$"},
      {"GCC's internal error", "exit 4"},
      {"the status addrsift-cpp gives a time limit", "exit 11"},
  };
  for (const failure& f : failures) {
    tree t;
    t.add("a.c", "int a = AF_INET;\n");
    // The marker is in a comment, so it is in the preprocessor's input but adds no hit, and there
    // is a matching line on each side of it.
    t.add("b.c", "int b = AF_INET;\n/* FAIL_HERE */\nint c = AF_INET;\n");
    t.add("c.c", "int d = AF_INET;\n");
    // The system's cpp, but for a text that asks it to fail, read from
    // standard input or among a batch's files: then it writes the first
    // lines of its output, and fails.
    const fs::path bin = t.dir / "bin";
    fs::create_directories(bin);
    // A last argument of "-" means the text comes on standard input. It can be read only once, so
    // it is saved to a file named after the script and its process number, searched for the
    // marker, then fed to the real cpp. Otherwise the .c files beside the last argument are
    // searched, which covers a batch, and fail reads /dev/null as its input. Without the marker
    // the real cpp does the work and its status is passed on.
    write_file(bin / "cpp", std::string("#!/bin/sh\n") + "real='" + real +
                                "'\n"
                                "last=\n"
                                "for a in \"$@\"; do last=$a; done\n"
                                "fail() { \"$real\" \"$@\" <\"$in\" | head -n 3; " +
                                f.end +
                                "; }\n"
                                "if [ \"$last\" = - ]; then\n"
                                "  in=\"$0.in.$$\"\n"
                                "  cat >\"$in\"\n"
                                "  if grep -q FAIL_HERE \"$in\"; then fail \"$@\"; fi\n"
                                "  \"$real\" \"$@\" <\"$in\"; s=$?; rm -f \"$in\"; exit $s\n"
                                "fi\n"
                                "in=/dev/null\n"
                                "grep -qs FAIL_HERE \"$(dirname \"$last\")\"/*.c && fail \"$@\"\n"
                                "exec \"$real\" \"$@\"\n");
    fs::permissions(bin / "cpp", fs::perms::owner_all);
    std::vector<std::vector<std::pair<std::string, long>>> written;
    for (const std::string engine : {"builtin", "commands"}) {
      // The second engine must start from nothing, or it would meet the unfinished scan the first
      // one left in the same base.
      fs::remove_all(t.base);
      // The script's directory goes in front of the old PATH and does not replace it, as the
      // script itself needs grep, head, cat and dirname.
      const program_result r = run_program("/usr/bin/env",
                                           {"PATH=" + bin.string() + ":" + path, "ADDRSIFT_ENGINE=" + engine,
                                            addrsift_bin, "-f", t.src.string(), "-r", t.base.string()},
                                           "", t.dir.path());
      EXPECT_EQ(r.status, 2) << f.how << ", " << engine;
      EXPECT_NE(r.err.find("Cannot process file " + (t.src / "b.c").string() + "."), std::string::npos)
          << f.how << ", " << engine << ": " << r.err;
      written.push_back(hits_in(t.result("ipv6.primary.results"), results_format::level::primary));
      for (const auto& [file, line] : written.back()) EXPECT_NE(file, (t.src / "b.c").string()) << f.how << ", " << engine;
    }
    // The files listed before it, whichever they are.
    EXPECT_EQ(written[0], written[1]) << f.how;
  }
}
}  // namespace
