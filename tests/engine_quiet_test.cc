// What -S leaves unsearched: dead conditional blocks and the words of
// literals, with every line end kept in place.
#include <gtest/gtest.h>

#include <string>

#include "quiet_text.h"

namespace {
// Checks quiet_text by running it over short C fragments and comparing the whole result with text
// written out by hand. Each table row pairs an input with its expected output, and one loop feeds
// the rows through. Blanked characters become spaces one for one, so what survives keeps its line
// and column. A second test builds its input in code, because it needs conditionals nested far
// deeper than a table row could show.
struct quiet_case {
  const char* name;
  std::string text;
  std::string quiet;
};

const quiet_case quiet_cases[] = {
    {"dead block", "a\n#if 0\nAF_INET\n#endif\nb\n", "a\n#if 0\n       \n#endif\nb\n"},
    {"the else of if 0 lives", "#if 0\nx\n#else\ny\n#endif\n", "#if 0\n \n#else\ny\n#endif\n"},
    {"the else of if 1 is dead", "#if 1\nx\n#else\ny\n#endif\n", "#if 1\nx\n#else\n \n#endif\n"},
    {"elif after if 1 is dead", "#if 1\nx\n#elif X\ny\n#endif\n", "#if 1\nx\n#elif X\n \n#endif\n"},
    {"elif after if 0 is unknown", "#if 0\nx\n#elif X\ny\n#else\nz\n#endif\n",
     "#if 0\n \n#elif X\ny\n#else\nz\n#endif\n"},
    {"nested blocks", "#if 0\n#if 1\nx\n#else\ny\n#endif\n#endif\nz\n",
     "#if 0\n     \n \n     \n \n      \n#endif\nz\n"},
    {"an unknown condition lives", "#ifdef X\nx\n#else\ny\n#endif\n", "#ifdef X\nx\n#else\ny\n#endif\n"},
    {"notdef", "#ifdef notdef\nx\n#endif\n", "#ifdef notdef\n \n#endif\n"},
    {"condition in parentheses, comment after", "# if (0) /* off */\nx\n#endif\n", "# if (0) /*     */\n \n#endif\n"},
    {"a directive's comments are blanked, a definition's and code's are not",
     "#ifdef A /* don't build if */ && B // end\n#define C 1 /* if */\nx; /* if */\n#if D /* a\nif */\n#endif // \\\n",
     "#ifdef A /*                */ && B //    \n#define C 1 /* if */\nx; /* if */\n#if D /*  \nif */\n#endif // \\\n"},
    {"digraph and blanks", " %: if 0\nx\n %:endif\n", " %: if 0\n \n %:endif\n"},
    {"dead continuation lines", "#if 0\na \\\nb\n#endif\n", "#if 0\n   \n \n#endif\n"},
    {"line ends kept", "#if 0\r\nx\r\n#endif\r\ny\rz\n", "#if 0\r\n \r\n#endif\r\ny\rz\n"},
    {"a directive in a comment is none", "/*\n#if 0\n*/\nx\n", "/*\n#if 0\n*/\nx\n"},
    {"message words", "puts(\"gethostbyname failed\");\n", "puts(\"                    \");\n"},
    {"conversions and escapes stay", "printf(\"%s AF_INET %lu %-08x\\n\\x41\");\n",
     "printf(\"%s         %lu %-08x\\n\\x41\");\n"},
    {"address text stays", "a = \"127.0.0.1\"; f(\"%u.%u.%u.%u\");\n", "a = \"127.0.0.1\"; f(\"%u.%u.%u.%u\");\n"},
    {"char literals and escaped quotes", "c = 'x'; s = \"a\\\"b\" AF_INET;\n", "c = ' '; s = \" \\\" \" AF_INET;\n"},
    {"words after an escape", "s = \"\\nAF_INET\\x41g\\101x\";\n", "s = \"\\n       \\x41 \\101 \";\n"},
    {"prefixed literal", "w = L\"AF_INET\"; u8\"x\";\n", "w = L\"       \"; u8\" \";\n"},
    {"quotes in comments", "// don't\nAF_INET /* \" */ x\n", "// don't\nAF_INET /* \" */ x\n"},
    {"an unended literal ends with its line", "s = \"AF_INET\nAF_INET\n", "s = \"       \nAF_INET\n"},
    {"a raw string's words are blanked over every line it runs to, its delimiters kept",
     "s = R\"x(AF_INET %u\nip$ipv4 \"q\" AF_INET)x\"; AF_INET\n",
     "s = R\"x(        %u\n        \" \"        )x\"; AF_INET\n"},
    {"a directive in a raw string is none", "R\"x(\n#if 0\n)x\"\nAF_INET\n#endif\n",
     "R\"x(\n#   0\n)x\"\nAF_INET\n#endif\n"},
    {"a raw string that never closes, or has no delimiter, is read as any literal",
     "t = R\"(AF_INET\nAF_INET\nv = R\"bad delim(AF_INET\" AF_INET\n",
     "t = R\"(       \nAF_INET\nv = R\"         (       \" AF_INET\n"},
    {"blanks may stand between a joining backslash and its line end",
     "s = \"a AF_INET \\ \n AF_INET\"; AF_INET // c \\ \n\" AF_INET\n",
     "s = \"          \\ \n        \"; AF_INET // c \\ \n\" AF_INET\n"},
    {"a raw string in a directive ends with its line", "#define S R\"x(AF_INET\nint s = AF_INET; // )x\"\n",
     "#define S R\" (       \nint s = AF_INET; // )x\"\n"},
    {"an escape's backslash is joined to the next line first", "s = \"a\\\\\nAF_INET\"; AF_INET\n",
     "s = \" \\\\\nA      \"; AF_INET\n"},
    {"a backslash carries a literal or a comment on to the next line",
     "s = \"a AF_INET\\\nip$ipv4 <x$y>\"; AF_INET // c '\\\n\" AF_INET\n",
     "s = \"         \\\n        <   >\"; AF_INET // c '\\\n\" AF_INET\n"},
    {"stray endif", "#endif\nx\n", "#endif\nx\n"},
    {"a sockaddr beside an IPv6 member holds any family",
     "union u {\n  struct sockaddr sa;\n  struct sockaddr_in sin;\n  struct sockaddr_in6 sin6;\n};\n",
     "union u {\n  struct          sa;\n  struct sockaddr_in sin;\n  struct sockaddr_in6 sin6;\n};\n"},
    {"a sockaddr alone, in a function or by pointer stays",
     "struct a { struct sockaddr sa; int n; };\nvoid f(void) { struct sockaddr sa; struct in6_addr b; }\n"
     "typedef union { struct sockaddr *p; struct sockaddr_storage ss; } c;\n",
     "struct a { struct sockaddr sa; int n; };\nvoid f(void) { struct sockaddr sa; struct in6_addr b; }\n"
     "typedef union { struct sockaddr *p; struct sockaddr_storage ss; } c;\n"},
};

TEST(EngineQuiet, DeadCodeLiteralsWordsAndGenericMembersAreBlanked) {
  // Expecting rather than asserting lets the remaining rows run after a mismatch. Comparing whole
  // strings catches text blanked by mistake as well as text missed.
  for (const quiet_case& c : quiet_cases) EXPECT_EQ(quiet_text(c.text), c.quiet) << c.name;
}
}  // namespace

namespace {
// Nesting far deeper than code goes costs each line nothing more.
TEST(EngineQuiet, DeepNestingIsReadInOnePass) {
  // Rescanning the open conditionals at each line would take over a billion steps at this depth.
  // No time is asserted, so such a cost would show as a slow run, not as a failed expectation.
  constexpr int depth = 50000;
  std::string text = "#if 0\n";
  // An #ifdef X on its own is unknown and would leave its block live, so only the outer #if 0
  // makes the innermost line dead.
  for (int i = 0; i < depth; ++i) text += "#ifdef X\n";
  text += "AF_INET\n";
  // These close the #ifdef levels alone; the #endif added after the loop closes the outer #if 0.
  for (int i = 0; i < depth; ++i) text += "#endif\n";
  text += "#endif\nlive\n";
  const std::string quiet = quiet_text(text);
  EXPECT_EQ(quiet.find("AF_INET"), std::string::npos);
  // The outer #endif and the line after it must survive, which fails if the nesting count is still
  // above zero at the end.
  EXPECT_TRUE(quiet.ends_with("#endif\nlive\n"));
}
}  // namespace
