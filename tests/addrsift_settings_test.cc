/*
 * Checks wrong_setting(), which reads ADDRSIFT_ variables from the environment and returns an
 * empty string or a message that begins with the variable's name. One test runs single values from
 * a table through it; the other sets two bad values at once to see which is reported. Both change
 * the test process's own environment, so the variables are unset again after use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "settings.h"

namespace {
struct setting_case {
  const char* variable;
  const char* value;
  bool accepted;
};

// A number is digits alone; a word is one of its setting's words, exactly.
constexpr setting_case setting_cases[] = {
    {"ADDRSIFT_JOBS", "2", true},
    {"ADDRSIFT_JOBS", "128", true},
    {"ADDRSIFT_JOBS", " 2", false},
    {"ADDRSIFT_JOBS", "2 ", false},
    {"ADDRSIFT_JOBS", "+2", false},
    {"ADDRSIFT_JOBS", "0", false},
    {"ADDRSIFT_JOBS", "129", false},
    {"ADDRSIFT_JOBS", "18446744073709551617", false},
    {"ADDRSIFT_CPP_SECONDS", "86400", true},
    {"ADDRSIFT_CPP_SECONDS", "86401", false},
    {"ADDRSIFT_CPP_MEMORY", "\t64", false},
    {"ADDRSIFT_CPP_OUTPUT", "", false},
    {"ADDRSIFT_ENGINE", "commands", true},
    {"ADDRSIFT_ENGINE", " builtin", false},
    {"ADDRSIFT_DEFINITIONS", "text", true},
    {"ADDRSIFT_DEFINITIONS", "Text", false},
};

TEST(AddrsiftSettings, OnlyDigitsOrOneOfTheWordsAreTaken) {
  for (const setting_case& c : setting_cases) {
    setenv(c.variable, c.value, 1);
    const std::string wrong = wrong_setting();
    unsetenv(c.variable);
    // Searching backwards from position 0 can match only at the start, so the second check is a
    // prefix test.
    if (c.accepted)
      EXPECT_EQ(wrong, "") << c.variable << "=" << c.value;
    else
      EXPECT_EQ(wrong.rfind(std::string(c.variable) + " must be ", 0), 0u) << c.variable << "=\"" << c.value << "\"";
  }
}

TEST(AddrsiftSettings, TheFirstWrongSettingInTheTablesOrderIsNamed) {
  setenv("ADDRSIFT_DEFINITIONS", "none", 1);
  setenv("ADDRSIFT_CPP_OUTPUT", "x", 1);
  EXPECT_EQ(wrong_setting(), "ADDRSIFT_CPP_OUTPUT must be a whole number of MiB from 1 to 1048576, not \"x\"");
  // With a list given, the bad ADDRSIFT_CPP_OUTPUT is passed over.
  EXPECT_EQ(wrong_setting({setting::definitions}), "ADDRSIFT_DEFINITIONS must be expand or text, not \"none\"");
  unsetenv("ADDRSIFT_DEFINITIONS");
  unsetenv("ADDRSIFT_CPP_OUTPUT");
}
}  // namespace
