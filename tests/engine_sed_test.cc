// The sed stages and the UTF-8 reading they rest on, against /usr/bin/sed
// and glibc's mbrtowc.
#include <gtest/gtest.h>

#include "engine_test.h"
#include "sed_stages.h"
#include "text_locale.h"

namespace {
// No expression has a g flag, so each restores just the first match of its kind on a line: "_#_if
// _#_if" becomes "#if _#_if".
const std::vector<std::string> third_stage_args = {"-e", "s/_#_include/#include/", "-e", "s/_#_end/#end/",
                                                   "-e", "s/_#_if/#if/",           "-e", "s/_#_else/#else/"};

// Inputs where a built-in reader and sed could part: ill-formed UTF-8 between the # and a keyword,
// an embedded NUL (hence the explicit length), a missing last newline, very long lines, and
// #defineif, which only starts like a definition.
const std::vector<std::string> awkward_texts = {
    "",
    "#include <stdio.h>\n",
    "  #  include \"a.h\" // include\n",
    "#ifdef X\n#else\n#endif\n#if 1\n#elif 2\n",
    "int a; # not a directive but it has include\n",
    "x # y include z include w\n",
    "#ifndef A_INCLUDED_H /* end */ else\n",
    "a#b#c include d\n",
    "no hash include here\n",
    "#include <x.h>",  // no newline at the end
    "#include <x.h>\r\n#endif\r\n",
    "#a\xff" "include x\n",
    "#ainclude\xff" "y\n",
    "x#\xff#include\n",
    "#\xc3\xa9include \xc3\xa9 if\n",
    "#\xe2\x82include\n",
    "#\xed\xa0\x80include surrogate\n",
    "#\xf4\x90\x80\x80include beyond\n",
    "#\xc0\xafinclude overlong\n",
    std::string("#a\0include\n", 11),
    "#" + std::string(100000, 'x') + "include" + std::string(100000, 'y') + "if\n",
    "_#_include _#_include _#_end _#_if _#_else _#_if\n",
    "#include\n#include\n\n\n#endif",
    // Only directive lines are rewritten: code lines holding a '#' keep their text.
    "if (*p == '#') sin->sin_family = AF_INET; /* comments end here */\n",
    "puts(\"# of sockets\"); fd = socket(AF_INET, 1, 0); /* if any */\n",
    " \t\f\v#  include <a.h>\n\v%:if X\n  %: else\n\r#endif\n%#include\n%%:include\n",
    "/**/ #include <a.h>\n\\\n#endif\n",
    // Definitions, which a definitions-as-text scan leaves alone.
    "#define send_all(x) x /* endian */\n  #  undef sendto\n%:define ifr_name if\n",
    "#defineif\n# undefined_if_any\n#\tdefine\tend\n#includes_define\n",
};

std::string sed(const std::vector<std::string>& args, const std::string& input) {
  program_result r = run_program("/usr/bin/sed", args, input);
  EXPECT_EQ(r.status, 0);
  return r.out;
}
}  // namespace

TEST(EngineSed, FirstAndThirdStageAreSed) {
  for (const char* locale : compared_locales) {
    scoped_lc_all lc(locale);
    const text_encoding encoding = environment_encoding();
    for (const std::string& text : awkward_texts) {
      for (definitions_mode mode : {definitions_mode::expand, definitions_mode::text}) {
        EXPECT_EQ(sed_stages::hide_directives(text, encoding, mode),
                  sed({"-e", sed_stages::first_stage_script(mode)}, text))
            << locale << ", definitions " << (mode == definitions_mode::text) << ": " << text.substr(0, 60);
      }
      // sed itself makes the input for the third stage, so an error in hide_directives cannot
      // spill into this check.
      const std::string hidden = sed({"-e", sed_stages::first_stage_script(definitions_mode::expand)}, text);
      EXPECT_EQ(sed_stages::restore_directives(hidden), sed(third_stage_args, hidden))
          << locale << ": " << text.substr(0, 60);
      // Raw text goes through as well, since a source may already hold markers such as _#_include.
      EXPECT_EQ(sed_stages::restore_directives(text), sed(third_stage_args, text)) << locale;
    }
  }
}

// The first stage hides include and conditional lines; a code line that
// holds a '#' keeps its text, and so does a definition when definitions are
// searched as text.
TEST(EngineSed, FirstStageTouchesDirectiveLinesOnly) {
  constexpr definitions_mode expand = definitions_mode::expand, text = definitions_mode::text;
  struct stage_case {
    std::string line;
    definitions_mode mode;
    std::string hidden;
  };
  const std::string code_hash = "if (*p == '#') sin->sin_family = AF_INET; /* comments end here */";
  const std::string code_string = "puts(\"# of sockets\"); fd = socket(AF_INET, 1, 0); /* if any */";
  // The match runs from the # to the last keyword it can reach, even inside a word, and drops what
  // lies between. In expand mode "#define sendto my_sendto" loses everything up to the "end" of
  // my_sendto and becomes "_#_endto"; in text mode the definition is left whole. A line opened by
  // %: counts as a directive line, but only a # on it is rewritten.
  const stage_case cases[] = {
      {code_hash, expand, code_hash},
      {code_string, expand, code_string},
      {code_string, text, code_string},
      {"  #  include <netinet/in.h>", expand, "  _#_include <netinet/in.h>"},
      {"\t#else /* if */", text, "\t_#_if */"},
      {"%: if X // #else", expand, "%: if X // _#_else"},
      {"#define sendto my_sendto", expand, "_#_endto"},
      {"#define sendto my_sendto", text, "#define sendto my_sendto"},
      {"  %:  undef ifr_name", text, "  %:  undef ifr_name"},
      {"#ifdef send", text, "_#_end"},
  };
  scoped_lc_all lc("C");
  for (const stage_case& c : cases) {
    const std::string mode = c.mode == text ? "text: " : "expand: ";
    EXPECT_EQ(sed_stages::hide_directives(c.line + "\n", text_encoding::bytes, c.mode), c.hidden + "\n")
        << mode << c.line;
    // Holding sed to the same expected string proves the table too, not just the agreement of the
    // two.
    EXPECT_EQ(sed({"-e", sed_stages::first_stage_script(c.mode)}, c.line + "\n"), c.hidden + "\n") << mode << c.line;
  }
}

TEST(EngineSed, FromSecondLineIsWhatSedWrites) {
  scratch_dir dir;
  const std::string out = (dir / "out").string();
  for (const std::string& text : {std::string(""), std::string("one"), std::string("one\n"), std::string("\n\n"),
                                  std::string("a\nb"), std::string("a\nb\nc\n")}) {
    // The w command empties its file even when no line is selected, so a text of one line or none
    // cannot leave the previous round's output behind.
    run_program("/usr/bin/sed", {"-e", "2,$w " + out}, text);
    EXPECT_EQ(sed_stages::from_second_line(text), read_file(out)) << text;
  }
}

TEST(EngineSed, EncodingFollowsTheEnvironment) {
  {
    scoped_lc_all lc("C");
    EXPECT_EQ(environment_encoding(), text_encoding::bytes);
  }
  {
    scoped_lc_all lc("C.UTF-8");
    EXPECT_EQ(environment_encoding(), text_encoding::utf8);
  }
  {
    // A locale that cannot be loaded leaves programs in the C locale, which reads bytes.
    scoped_lc_all lc("no_such_locale");
    EXPECT_EQ(environment_encoding(), text_encoding::bytes);
  }
}

// Which byte sequences are one character: as grep's '.' (and sed's) decide,
// on every sequence of up to four bytes on the boundaries of UTF-8's ranges.
TEST(EngineSed, Utf8LengthIsWhatGrepReads) {
  scoped_lc_all lc("C.UTF-8");
  // Leads lie on both sides of the range edges: c1 and c2 around the first valid two-byte lead, f4
  // and f5 around the last four-byte one. The tails split at 8f/90 and 9f/a0 because e0, ed, f0
  // and f4 each narrow the range of their second byte.
  const unsigned char leads[] = {0x41, 0x7f, 0x80, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1,
                                 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xf8, 0xfc, 0xff};
  const unsigned char tails[] = {0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf};
  // Each of the 20 leads gives 1 + 6 + 36 + 216 sequences, 5180 in all.
  std::vector<std::string> sequences;
  for (unsigned char a : leads) {
    sequences.push_back(std::string(1, static_cast<char>(a)));
    for (unsigned char b : tails) {
      const std::string two = {static_cast<char>(a), static_cast<char>(b)};
      sequences.push_back(two);
      for (unsigned char c : tails) {
        sequences.push_back(two + static_cast<char>(c));
        for (unsigned char d : tails) sequences.push_back(two + static_cast<char>(c) + static_cast<char>(d));
      }
    }
  }
  std::string input, expected;
  for (size_t i = 0; i < sequences.size(); ++i) {
    input += "a" + sequences[i] + "b\n";
    // One character must span the whole sequence: 41 80 starts with a valid character but has a
    // byte left over, so it is not expected. The index is raised by one because grep counts lines
    // from 1.
    if (utf8_char_length(sequences[i], 0) == sequences[i].size()) expected += std::to_string(i + 1) + "\n";
  }
  // The anchors and the a and b around each sequence make the dot take all of it or fail; cut then
  // keeps just the line numbers.
  program_result r = run_program("/bin/sh", {"-c", "/usr/bin/grep -n '^a.b$' | /usr/bin/cut -d: -f1"}, input);
  EXPECT_EQ(r.out, expected);
}
