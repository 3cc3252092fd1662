// Batched preprocessing gives each file the work file text that the
// per-file command pipeline gives it.
#include <gtest/gtest.h>

#include "batch_fit.h"
#include "child_run.h"
#include "cpp_limits.h"
#include "engine_test.h"
#include "sed_stages.h"
#include "work_text.h"

namespace {
/// The pipeline's work file for one file, through the commands themselves.
std::string pipeline_work_text(const scratch_dir& dir, const std::string& path, definitions_mode mode) {
  const std::string work = (dir / "work").string();
  const std::string command =
      "/usr/bin/sed -e " + sh_quote(sed_stages::first_stage_script(mode)) + " " + sh_quote(path) +
      " | ADDRSIFT_DEFINITIONS=" + (mode == definitions_mode::text ? "text " : "expand ") + sh_quote(ADDRSIFT_CPP_BIN) +
      " -BP 2>&1 | /usr/bin/sed -e 's/_#_include/#include/' -e 's/_#_end/#end/' -e 's/_#_if/#if/' -e "
      "'s/_#_else/#else/' | /usr/bin/sed -e " +
      sh_quote("2,$w " + work) + " > /dev/null 2>&1";
  EXPECT_EQ(run_program("/bin/sh", {"-c", command}).status, 0);
  return read_file(work);
}

struct source {
  const char* name;
  std::string text;
};

void expect_same_as_pipeline(const std::vector<std::string>& paths, batch_counts* counts,
                             definitions_mode mode = definitions_mode::expand) {
  scratch_dir dir;
  std::vector<std::string> contents;
  for (const std::string& p : paths) contents.push_back(read_file(p));
  std::vector<std::string_view> views(contents.begin(), contents.end());
  batch_preprocessor cpp;
  std::vector<std::string> texts;
  std::vector<limit_hit> hits;
  std::vector<bool> failed;
  std::string err;
  ASSERT_TRUE(work_texts(cpp, views, environment_encoding(), mode, &texts, &hits, &failed, &err)) << err;
  for (size_t k = 0; k < paths.size(); ++k)
    EXPECT_EQ(texts[k], pipeline_work_text(dir, paths[k], mode))
        << paths[k] << (mode == definitions_mode::text ? " (definitions as text)" : "");
  *counts = cpp.counts();
}
}  // namespace

TEST(EngineBatch, AwkwardSourcesAsThePipeline) {
  const source sources[] = {
      {"plain.c", "#include <netinet/in.h>\nint s = socket(AF_INET, SOCK_STREAM, 0);\n"},
      {"defines.c", "#define AF 2\n#define F(a, b) a + b\nint x = F(AF, 1);\n"},
      {"redefines.c", "#define AF 99\nint y = AF; int z = F(1, 2);\n"},
      {"uses_other.c", "int w = AF;\n#undef AF\nint v = AF;\n"},
      {"unterminated_call.c", "#define G(a) a\nG(1,\n2\n"},
      {"after_unterminated.c", "int after = G(3);\nstruct sockaddr_in s;\n"},
      {"file_line.c", "const char* f = __FILE__; int l = __LINE__;\n\n\nint l2 = __LINE__;\n"},
      {"crlf.c", "#ifdef X\r\nint a = AF_INET;\r\n#endif\r\n#define C 1\r\nint c = C;\r\n"},
      {"invalid_utf8.c", "char* s = \"caf\xe9\"; /* \xff */\n#\xffinclude <x.h>\nint in_addr;\n"},
      {"long_line.c", "int a[] = {" + std::string(100000, '1') + "};\n#define L 5\nint l = L;\n"},
      {"no_newline.c", "#define N 1\nint n = N;"},
      {"unterminated_comment.c", "int a;\n/* open\nAF_INET\n"},
      {"continued.c", "#define M \\\n  7\nint m = M; \\\n#include <stdio.h>\n"},
      {"counter.c", "int c = __COUNTER__; int d = __COUNTER__;\n"},
      {"include_level.c", "int i = __INCLUDE_LEVEL__; const char* b = __BASE_FILE__;\n"},
      {"comment_directive.c", "/* x */ #define HIDDEN 1\nint h = HIDDEN;\n"},
      {"digraph.c", "%:define DG 3\nint dg = DG;\n"},
      {"marker_text.c", "#define MK # 1 __FILE__\nMK\nint after_marker;\n"},
      {"pragma_op.c", "_Pragma(\"push_macro(\\\"AF\\\")\") int p;\n"},
      {"empty.c", ""},
      {"one_line.c", "int only;\n"},
      {"paste.c", "#define CAT(a, b) a##b\nint q = CAT(__COUN, TER__);\n"},
      {"digraph_include.c", "%:include \"/dev/zero\"\n%:line 1000\nint z = AF_INET;\n"},
      {"comment_then_directive.c", "/**/ #line 1000\n/* x */#define D 4\nint d = D;\n"},
      {"lone_cr.c", "/* licence\r text */\nint a = 1;\rint b = AF_INET;\n#define R 2\rint r = R;\n"},
      {"call_never_ends.c", "#define H(a) a\n#define J(a) a\nint h = H(1,\nJ(2,\nint j = AF_INET + J(3);\n"},
      {"definition_text.c",
       "#define W 1 /* endian\n */ + 2\n#define V(x) \\\n  ((x) + W)\n#undef sendto\nint v = V(W);\n"},
  };
  scratch_dir dir;
  std::vector<std::string> paths;
  for (const source& s : sources) {
    paths.push_back((dir / s.name).string());
    write_file(paths.back(), s.text);
  }
  for (const char* locale : compared_locales) {
    scoped_lc_all lc(locale);
    batch_counts counts;
    expect_same_as_pipeline(paths, &counts);
    EXPECT_GE(counts.batch_runs, 1);
    // A line marker spelt by a macro would make a batch's reading
    // uncertain: that batch runs again file by file, with the same answer.
    EXPECT_LE(counts.failed_batches, 1);
  }
  scoped_lc_all lc("C");
  batch_counts counts;
  expect_same_as_pipeline(paths, &counts, definitions_mode::text);
}

TEST(EngineBatch, HeaderSampleAsThePipeline) {
  batch_counts counts;
  expect_same_as_pipeline(header_sample(150), &counts);
  EXPECT_EQ(counts.batch_runs, 1);
  EXPECT_EQ(counts.failed_batches, 0);
}

// Without the file whose text spells a line marker, the batch holds.
TEST(EngineBatch, AMarkerSpeltByAMacroIsTheOnlyFailure) {
  scratch_dir dir;
  std::vector<std::string> paths;
  const char* texts[] = {"#define AF 2\nint a = AF;\n", "#define G(a) a\nG(1,\n", "int b = AF; G(2);\n"};
  for (size_t k = 0; k < 3; ++k) {
    paths.push_back((dir / ("f" + std::to_string(k) + ".c")).string());
    write_file(paths.back(), texts[k]);
  }
  batch_counts counts;
  expect_same_as_pipeline(paths, &counts);
  EXPECT_EQ(counts.batch_runs, 1);
  EXPECT_EQ(counts.failed_batches, 0);
  // The call that never ends is read again on its own, so that the rest of its file is kept.
  EXPECT_EQ(counts.alone_runs, 1);
}

// The kernel counts a child's memory from ours until it execs, so that a
// large scan made every preprocessor run look large: a file whose run ends
// in an error of its source (__has_builtin tested with defined, as glibc's
// wchar.h does, reads as text once the condition is kept from cpp) was left
// out as past the memory limit, once the scan had grown, and only then.
// An error is no limit however large this process is; running out of
// memory still is, though the run stays smaller than this process.
TEST(EngineBatch, AnErrorInTheSourceIsNoLimitHoweverLargeTheScan) {
  setenv("ADDRSIFT_CPP_MEMORY", "64", 1);
  std::vector<char> ballast(192u << 20);
  for (size_t k = 0; k < ballast.size(); k += 4096) ballast[k] = 1;
  std::string bomb = "#define A0 x x x x x x x x x x\n";
  for (int k = 1; k < 10; ++k) {
    const std::string prev = "A" + std::to_string(k - 1) + " ";
    std::string body;
    for (int n = 0; n < 10; ++n) body += prev;
    bomb += "#define A" + std::to_string(k) + " " + body + "\n";
  }
  bomb += "#define S(x) #x\n#define T(x) S(x)\nconst char *s = T(A9 A9 A9 A9);\n";
  const std::string error = "#if defined __has_builtin\nint b;\n#endif\nint s = socket(AF_INET, 1, 0);\n";
  const std::vector<std::string_view> views = {error, bomb};
  batch_preprocessor cpp;
  std::vector<std::string> texts;
  std::vector<limit_hit> hits;
  std::vector<bool> failed;
  std::string err;
  const bool done =
      work_texts(cpp, views, environment_encoding(), definitions_mode::expand, &texts, &hits, &failed, &err);
  unsetenv("ADDRSIFT_CPP_MEMORY");
  ASSERT_TRUE(done) << err;
  EXPECT_EQ(hits[0], limit_hit::none) << "texts0=" << texts[0].size() << " err=" << err;
  EXPECT_FALSE(failed[0]);
  EXPECT_NE(texts[0].find("socket(AF_INET, 1, 0)"), std::string::npos) << texts[0];
  EXPECT_EQ(hits[1], limit_hit::memory);
  EXPECT_EQ(ballast[4096], 1);
}

// Only the run's own words say its memory ran out; the source's words in
// a diagnostic say nothing of it.
TEST(EngineBatch, TheMemoryLimitIsWhatThePreprocessorSaysOfItself) {
  const struct {
    const char* err;
    limit_hit hit;
  } cases[] = {
      {"virtual memory exhausted: Cannot allocate memory\n", limit_hit::memory},
      {"<stdin>:1:2: error: #if\ncc1: out of memory allocating 65536 bytes after a total of 9 bytes\n", limit_hit::memory},
      {"<stdin>:1:2: error: #error out of memory allocating buffers\n", limit_hit::none},
      {"<stdin>:4:2: error: #error virtual memory exhausted\n", limit_hit::none},
      {"", limit_hit::none},
  };
  for (const auto& c : cases) {
    child_result r;
    r.raw_status = 1 << 8;  // exited with status 1
    r.err_tail = c.err;
    EXPECT_EQ(limit_reached(r, limits_for(100)), c.hit) << c.err;
  }
}

// What sends a file to a run of its own.
TEST(EngineBatch, FitForBatch) {
  // As cpp -dM lists them: one predefined macro pastes an L onto its argument.
  const predefined_macros predefined = read_predefined(
      "#define __STDC__ 1\n#define __STDC_VERSION__ 201710L\n#define __FLT_MIN__ 1.17e-38F\n"
      "#define __INT64_C(c) c ## L\n");
  struct fit_case {
    std::string text;
    bool alone;
    std::vector<std::string> defined;
  };
  const fit_case cases[] = {
      {"#define A 1\n#  define B(x) x\n#undef C\nint a;\n", false, {"A", "B"}},
      {"x = \"#define S 1\"; /* #define T */\n// #define U\n", false, {}},
      {"#define L \\\n  1\n", false, {"L"}},
      {"int c = __COUNTER__;\n", true, {}},
      {"#define T __TIME__\n", true, {}},
      {"#undef __STDC__\n", true, {}},
      {"#define __LINE__ 3\n", true, {}},
      {"/* c */ #define X 1\n", true, {}},
      {"/* a\n b */ #define X 1\n", true, {}},
      {"%:define X 1\n", true, {}},
      {"#define CAT(a,b) a##b\nCAT(__COUN,TER__)\n", true, {}},
      {"#define CAT(p,q) p##q\nCAT(yy,zz)\n", false, {"CAT"}},
      // Pieces of names are common words; only pieces that spell one whole count.
      {"#define CAT(a,b) a##b\nint in, has, E; CAT(a,_)\n", false, {"CAT"}},
      {"#define CAT(a,b) a##b\nCAT(__INCLUDE_LEVE, L__)\n", true, {}},
      {"#define CAT(a,b) a##b\nCAT(CAT(__, TIME), __)\n", true, {}},
      // The L comes from the predefined macro's definition.
      {"#define C(a,b) a##b\n#define X(a,b) C(a,b)\nX(__INT64_C(__INCLUDE_LEVE), __)\n", true, {}},
      // Without a paste of its own, the predefined one only appends an L.
      {"int x = __INT64_C(__INCLUDE_LEVE);\n", false, {}},
      {"R\"(x)\"\n", true, {}},
      {"a\rb\n", true, {}},
      {"#define \\\nX 1\n", false, {"X"}},
  };
  for (const fit_case& c : cases) {
    const batch_fit fit = fit_for_batch(c.text, predefined);
    EXPECT_EQ(fit.alone, c.alone) << c.text << fit.why;
    EXPECT_EQ(fit.defined, c.defined) << c.text;
  }
}
