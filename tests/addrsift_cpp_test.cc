// addrsift-cpp keeps the line structure: one leading empty line, then one
// line per input line, whatever comments, directives and macro calls do.
#include <gtest/gtest.h>

#include "addrsift_test.h"

namespace {
// Runs the addrsift-cpp program on short texts and compares all of its output with a literal. A
// table row pairs an input with its exact output, and its name goes only into the failure message.
// Each expected text in the tables opens with one extra line end, so input line n is looked for at
// output line n + 1. Settings go through the environment, so a scoped_env has to be in place
// before the run that is to see it.
struct cpp_case {
  const char* name;
  std::string input;
  std::string output;
};

// The macro call across lines shows the rule at its hardest: the expansion 1 +2 stands where the
// call began, and the line ends inside the call follow it as empty lines, so x and y keep their
// places.
TEST(AddrsiftCpp, OneOutputLinePerInputLine) {
  // Twelve line ends make eleven blank lines between a and b. A preprocessor may shorten a long
  // blank run when it prints, so a run of two or three would not show that.
  const std::string twelve_blank(12, '\n');
  const cpp_case cases[] = {
      {"block comment across lines", "a /* x\ny\nz */ b\nc\n", "\na\n\n     b\nc\n"},
      {"definition becomes an empty line", "#define X 1\nint v = X;\n", "\n\nint v = 1;\n"},
      {"line comment", "a // c\nb\n", "\na\nb\n"},
      {"many blank lines in a row", "a" + twelve_blank + "b\n", "\na" + twelve_blank + "b\n"},
      {"macro call across lines", "#define F(a,b) a+b\nF(1,\n\n\n\n\n\n\n\n\n\n\n2) x\ny\n",
       "\n\n1 +2\n\n\n\n\n\n\n\n\n\n\n   x\ny\n"},
      {"system names are not macros", "linux unix i386\n", "\nlinux unix i386\n"},
      {"last line without line end", "no newline", "\nno newline\n"},
      {"empty input", "", "\n"},
  };
  for (const cpp_case& c : cases) {
    program_result r = run_program(addrsift_cpp_bin, {"-BP"}, c.input);
    EXPECT_EQ(r.out, c.output) << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

// ADDRSIFT_DEFINITIONS=text: a definition still acts, and its lines, with
// those a backslash or a comment adds to it, keep their text.
TEST(AddrsiftCpp, DefinitionsAsTextKeepTheirLines) {
  // Each input ends with a use of what it defines, which tells whether the macro is in force: B(2)
  // becomes (2 + 1), while F after its #undef and G defined inside a comment come out as written.
  const cpp_case cases[] = {
      {"one line", "#define A 1\nA\n", "\n#define A 1\n1\n"},
      {"continued", "#define B(x) \\\n  (x + 1)\nB(2)\n", "\n#define B(x) \\\n  (x + 1)\n(2 + 1)\n"},
      {"carried on by a comment", "#define C 3 /* a\n b */ + 4\nC\n", "\n#define C 3 /* a\n b */ + 4\n3 + 4\n"},
      {"digraph, after a comment", "%:define D 5\n/**/ #define E 6\nD E\n", "\n%:define D 5\n/**/ #define E 6\n5 6\n"},
      {"undef acts and leaves no text", "#define F 7\n#undef F\nF\n", "\n#define F 7\n\nF\n"},
      {"commented out", "/*\n#define G 8\n*/ G\n", "\n\n\n   G\n"},
      {"lone CR after a definition", "#define H 9\rH\n", "\n#define H 9\r9\n"},
  };
  scoped_env setting("ADDRSIFT_DEFINITIONS", "text");
  for (const cpp_case& c : cases) {
    program_result r = run_program(addrsift_cpp_bin, {"-BP"}, c.input);
    EXPECT_EQ(r.out, c.output) << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
  // "texts" begins with the valid word "text", so a check of the beginning alone would let it
  // pass. Locals end in reverse order, so this setting ends before the one it covers.
  scoped_env wrong("ADDRSIFT_DEFINITIONS", "texts");
  program_result r = run_program(addrsift_cpp_bin, {"-BP"}, "x\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "addrsift-cpp: ADDRSIFT_DEFINITIONS must be expand or text, not \"texts\".\n");
}

TEST(AddrsiftCpp, TakesOnlyBAndP) {
  // The first element spells out its type because the list's element type is deduced from it; bare
  // inner braces give nothing to deduce from.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-B", "-P"}, {"-PB"}})
    EXPECT_EQ(run_program(addrsift_cpp_bin, args, "x\n").out, "\nx\n");
  program_result r = run_program(addrsift_cpp_bin, {"-I/usr/include"}, "x\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("usage"), std::string::npos);
}

// Directives other than definitions would renumber, add or stop text; they
// stay as the text they are, and diagnostics never reach the line stream.
TEST(AddrsiftCpp, OtherDirectivesAreTextAndNothingIsDiagnosed) {
  const cpp_case cases[] = {
      {"#error on the first line", "#error stop AF_INET\nint a = AF_INET;\n",
       "\n#error stop AF_INET\nint a = AF_INET;\n"},
      {"#line", "#line 1 \"gram.y\"\nx\n", "\n#line 1 \"gram.y\"\nx\n"},
      {"line marker", "# 12 \"foo.c\" 2\ny\n", "\n# 12 \"foo.c\" 2\ny\n"},
      {"#warning with a quote", "#warning don't\nx\n", "\n#warning don't\nx\n"},
      {"#include is not read", "#include <stdio.h>\n", "\n#include <stdio.h>\n"},
      {"#pragma", "  #  pragma once\n", "\n  # pragma once\n"},
      {"conditionals", "#if 0\nhidden\n#endif\n", "\n#if 0\nhidden\n#endif\n"},
      {"#undef still acts", "#define A 1\n#undef A\nA\n", "\n\n\nA\n"},
      {"a continued line is no directive", "#define L \\\n  1\nL\n", "\n\n\n1\n"},
      {"unterminated comment", "x\n/* open\nAF_INET\n", "\nx\n\n\n"},
      {"unterminated macro call", "#define F(a) a\nF(1,\n2\n", "\n\nF(1,\n2\n"},
      {"digraph directives", "%:include \"/dev/zero\"\n  %: line 9\n%:define D 1\nD\n",
       "\n%:include \"/dev/zero\"\n  %: line 9\n\n1\n"},
      {"digraph across a backslash-newline", "%\\\n:include \"/dev/zero\"\nx\n",
       "\n%:include\n         \"/dev/zero\"\nx\n"},
      {"directive after comments", "/**/ #line 1000\n/* a\n b */ #include \"/dev/zero\"\nx\n",
       "\n     #line 1000\n\n      #include \"/dev/zero\"\nx\n"},
      {"directive after a NUL", std::string("\0#include \"/dev/zero\"\nx\n", 24), "\n #include \"/dev/zero\"\nx\n"},
      {"directive after a lone CR", "a\r#line 1000\nx\n", "\na\r#line 1000\nx\n"},
      {"lone CR in a comment", "/* a\r b */ x\ny\n", "\n      x\ny\n"},
      {"directive in a raw string", "R\"(\n#define R 1\n/*)\"\n#line 1000\nR */\n",
       "\nR\"(\n#define R 1\n/*)\"\n#line 1000\nR */\n"},
      {"not a directive after code", "x; /* a\n */ #define N 1\nN\n", "\nx;\n    #define N 1\nN\n"},
      {"calls that never end, of two macros", "#define F(a) a\n#define G(a) a\nF(1,\nG(2,\nF(3) G(4)\n",
       "\n\n\nF(1,\nG(2,\nF(3) G(4)\n"},
      {"a call that never ends, then a comment that never ends", "#define F(a) a\nF(1,\nint y;\n/* open\nz\n",
       "\n\nF(1,\nint y;\n\n\n"},
      {"a raw string that never ends", "int a; R\"(\n#include \"/dev/zero\"\n", "\nint a;\n\n"},
      {"a call that never ends, spelt by a macro", "#define F(a) a\n#define H F(\nint h = H 1,\nint k = F(2);\n",
       "\n\n\nint h = F( 1,\nint k = F(2);\n"},
  };
  for (const cpp_case& c : cases) {
    program_result r = run_program(addrsift_cpp_bin, {"-BP"}, c.input);
    EXPECT_EQ(r.out, c.output) << c.name;
    // Holds even for #error and for a comment left open, about which a C preprocessor normally
    // complains.
    EXPECT_EQ(r.err, "") << c.name;
  }
}
}  // namespace
