#pragma once
// The preprocessor stage for many files in one preprocessor run, with the
// same output for each file as cpp_layer::preprocess gives it alone.
//
// Each file's text, with its directives hidden, is written to a private
// directory and brought in by #include from a batch file; the macros a
// file defines are #undef'ined before the next file, __FILE__ is mapped to
// the "<stdin>" a run of its own sees, and the line markers tell which
// output line belongs to which file and line. A file that batch_fit sends
// alone, or every file of a batch whose run went wrong, runs on its own.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "batch_fit.h"
#include "cpp_limits.h"
#include "cpp_lines.h"
#include "definitions.h"

/// Where batch directories are made: TMPDIR when it is a plain path, or
/// /tmp. A directory's name is the prefix, the process id of the run that
/// made it, a dot and six random characters, so that a later run can tell
/// one that a dead run left.
std::string batch_directory_base();
inline constexpr std::string_view batch_directory_prefix = "addrsift-cpp.";

struct batch_slot;

struct batch_counts {
  long batch_runs = 0;  // preprocessor runs that served a batch
  long alone_runs = 0;  // preprocessor runs for one file
  long failed_batches = 0;
};

class batch_preprocessor {
 public:
  batch_preprocessor() = default;
  ~batch_preprocessor();
  batch_preprocessor(const batch_preprocessor&) = delete;
  batch_preprocessor& operator=(const batch_preprocessor&) = delete;

  /// Makes the private directory and learns what the preprocessor
  /// predefines, or takes that from another that has learned it; false
  /// with err set when either fails.
  bool open(std::string* err, const batch_preprocessor* learned = nullptr);

  /// For each text (the first sed stage's output for a file), what
  /// addrsift-cpp writes for it with the same setting, or the limit its
  /// run reached. A batch run that reaches one is run again file by file,
  /// so that only the file that reaches it alone is named; a text whose own
  /// run failed otherwise (a signal, a status above the 1 of an error in
  /// the source), where addrsift-cpp fails too, is marked in failed. False
  /// with err set when the preprocessor cannot be run at all.
  bool preprocess(const std::vector<std::string_view>& texts, definitions_mode mode, std::vector<std::string>* outputs,
                  std::vector<limit_hit>* hits, std::vector<bool>* failed, std::string* err);

  const batch_counts& counts() const { return counts_; }
  /// The private directory (empty before open). While a batch runs it holds
  /// "batch.c" and the members "f000000000.c" onwards, one per file.
  const std::string& directory() const { return dir_; }

 private:
  /// True when the batch ran; a member whose end cpp never reached (a macro
  /// call that never ends) is left to a run of its own, in unfinished.
  bool run_batch(const std::vector<std::string_view>& texts, const std::vector<cpp_lines::reading>& readings,
                 const std::vector<std::string_view>& hidden, const std::vector<size_t>& members,
                 const std::vector<std::vector<std::string>>& defined, definitions_mode mode,
                 std::vector<std::string>* outputs, std::vector<size_t>* unfinished, std::string* err);
  std::string member_path(size_t k) const;

  std::string dir_;
  batch_slot* slot_ = nullptr;  // where a signal's cleanup finds dir_
  predefined_macros predefined_;
  batch_counts counts_;
};
