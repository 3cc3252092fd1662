#pragma once
// What the scan of one listed file came to: the value either engine hands
// to the results writer, which writes it the same whichever made it.
#include <string>

#include "results_format.h"

struct file_outcome {
  enum class state {
    searched,
    skipped_for_type,
    unreadable,
    over_limit,  // the preprocessor reached one of its limits
    type_test_failed,
    not_preprocessed,
    search_not_started,
    search_failed
  };

  std::string path;
  state at = state::searched;
  /// Why the file is left out: why it cannot be read, or the limit its
  /// preprocessing reached.
  std::string reason;
  /// What each search found: egrep -n lines for the primary and secondary
  /// sets, the numbered lines to drop for the ignore set.
  std::string found[pattern_set_count];
  /// Or, where set, the file that holds it (a search file of the commands,
  /// left as it is until the outcome is written): the writer reads it as
  /// it writes, so that a huge file's hits never sit in memory.
  std::string found_in[pattern_set_count];
  /// For a type test or search that failed: the command and its status
  /// (-1: it could not be started).
  std::string failed_command;
  int failed_status = 0;
};
