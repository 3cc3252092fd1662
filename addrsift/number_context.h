#pragma once
// Under -S a rule about numbers alone (an octet checked against 255, a
// prefix length against 32, a shift by 24) counts only in a file that some
// other primary hit ties to IPv4: in a compression library "val > 255" is
// a byte, not an octet. Both engines ask this of a file's primary hits
// before the ignore search.
#include <memory>
#include <string>

#include "egrep_match.h"
#include "run_end.h"
#include "scan_run.h"

class number_context {
 public:
  /// Reads the base's named patterns and the learned ones; a base without
  /// them (scanned before they were kept) keeps every hit.
  bool load(const scan_run& run, run_end* end);
  /// Whether the primary hits found (egrep -n's lines) stand: some line is
  /// tied by a name, or there is no line at all.
  bool keeps(const std::string& found) const;

 private:
  std::unique_ptr<egrep_patterns> named_;
};
