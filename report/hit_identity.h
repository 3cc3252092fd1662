#pragma once
// What makes two hits the same hit across scans: the file's path from the
// scanned root, the level, the rules and the text the scan matched with its
// blanks collapsed. Line numbers are left out, so lines that move keep their
// identity, and so are the roots, so another checkout of the tree does too.
// Equal hits of one file are told apart by their order.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "results_format.h"

struct rule;

/// FNV-1a: the same text gives the same hash on every machine.
uint64_t fnv1a(const std::string& text, uint64_t hash = 0xcbf29ce484222325ULL);

/// text with each run of blanks made one space, and none at either end.
std::string blanks_collapsed(const std::string& text);

/// The hash of a hit's identity; equal hits of a file share it.
uint64_t hit_identity(const std::string& relative, results_format::level where, const std::vector<const rule*>& rules,
                      const std::string& text);

/// Hits' identities in the order met, each with its occurrence: the first
/// hit of an identity is 1, the next equal one 2 ...
class occurrences {
 public:
  int next(uint64_t identity) { return ++seen_[identity]; }

 private:
  std::unordered_map<uint64_t, int> seen_;
};
