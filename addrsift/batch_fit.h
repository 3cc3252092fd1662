#pragma once
// Whether a file's text, as the preprocessor sees it, can share a
// preprocessor run with other files and give the same output as alone,
// and which macros it leaves defined for the next file.
//
// Sharing is safe when the only state a file leaves behind is its own
// definitions. The reading here is conservative: whatever it cannot place
// with certainty (a directive after a comment, a digraph, a raw string, a
// built-in whose value depends on the run) sends the file to a run of its own.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct batch_fit {
  bool alone = false;
  std::string why;                   // when alone
  std::vector<std::string> defined;  // the names its #define lines name
};

/// What the preprocessor defines before reading anything: the names, and
/// the identifiers in their definitions that are part of a run-dependent
/// built-in's name, which a file's token paste could use.
struct predefined_macros {
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> fragments;
};

/// Reads the preprocessor's list of its definitions (cpp -dM).
predefined_macros read_predefined(std::string_view dump);

/// Reads text (what the preprocessor will read for the file).
batch_fit fit_for_batch(std::string_view text, const predefined_macros& predefined);

/// The names the preprocessor treats specially whatever it predefines.
const std::vector<std::string_view>& builtin_macro_names();
