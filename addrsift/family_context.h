#pragma once
// Under -S a rule of the set's family_lines (a hostent's addresses,
// h_addr_list[i]) counts as primary only in a file that handles no IPv6
// address: a resolver that also names AF_INET6 or in6_addr fills its
// hostents with either family. There the line stays a secondary hit, and
// a line another primary pattern finds stays primary. Both engines ask
// this of a file's primary hits after the numbers' test.
#include <memory>
#include <string>
#include <string_view>

#include "egrep_match.h"
#include "run_end.h"
#include "scan_run.h"

class family_context {
 public:
  /// Reads the base's family patterns, its primary copy and the learned
  /// patterns; a base without the family patterns (scanned before they
  /// were kept) keeps every hit.
  bool load(const scan_run& run, run_end* end);
  /// Moves each primary hit (egrep -n's lines) that only the family
  /// patterns find to the secondary hits, where text names IPv6.
  void settle(std::string_view text, std::string* primary, std::string* secondary) const;

 private:
  std::unique_ptr<egrep_patterns> family_, others_, ipv6_;
};
