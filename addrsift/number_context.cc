/*
 * Compiles the named and learned patterns into one matcher and tests a file's primary hits against
 * it until one line matches. A null matcher turns the filter off.
 */
#include "number_context.h"

#include <cerrno>

#include "read_line.h"
#include "results_format.h"
#include "text_locale.h"
#include "vocabulary.h"
#include "whole_file.h"

bool number_context::load(const scan_run& run, run_end* end) {
  const std::string named_path = named_patterns_path(run);
  std::string named, learned;
  if (!read_whole_file(named_path, named)) return errno == ENOENT || cannot_access(end, named_path);
  // Once the named patterns exist the learned ones are required: here even a missing file is an
  // error.
  if (!read_whole_file(learned_patterns_path(run), learned)) return cannot_access(end, learned_patterns_path(run));
  const text_encoding encoding = environment_encoding();
  // Where the built-in matcher cannot promise grep's answer, neither engine
  // filters: both write the same bytes.
  if (encoding == text_encoding::unsupported) return true;
  auto patterns = std::make_unique<egrep_patterns>(named + learned, encoding);
  if (patterns->usable()) named_ = std::move(patterns);
  return true;
}

bool number_context::keeps(const std::string& found) const {
  if (!named_ || found.empty()) return true;
  const locale_scope locale;
  for (std::string_view rest = found; !rest.empty();) {
    const std::string_view line = results_format::result_text(take_line(rest));
    // A line the matcher cannot search counts as tied, so doubt keeps the hits.
    if (!named_->searchable(line) || named_->matches(line)) return true;
  }
  return false;
}
