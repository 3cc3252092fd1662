/*
 * Compares a new scan with an earlier one by counting hit identities. open() reads the earlier
 * base and records each hit's identity, pair() then uses up those counts as the new hits arrive,
 * and each_fixed() reads the base again to report what was left unpaired. The calls must come in
 * that order, since each_fixed() relies on the final paired counts.
 */
#include "baseline.h"

#include <unordered_set>

#include "hit_identity.h"

const char* baseline_name(baseline_state state) {
  // Indexed by the enum's value, so the order must follow baseline_state; added is shown as "new".
  constexpr const char* names[] = {"", "new", "unchanged", "fixed"};
  return names[static_cast<int>(state)];
}

namespace {
std::string last_part(const std::string& path) {
  const std::string trimmed = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
  return trimmed.substr(trimmed.rfind('/') + 1);
}
}  // namespace

bool baseline::open(const std::string& dir, std::string* err) {
  if (!open_results_base(dir, base_, err)) return false;
  if (!base_.incomplete.empty()) {
    *err = "the scan of " + dir + " is unfinished (" + base_.incomplete + ")";
    return false;
  }
  reader_ = std::make_unique<base_hits>(base_);
  return reader_->each(
      [&](const ruled_hit& h) {
        const uint64_t identity = hit_identity(h.relative, h.found.where, h.rules, h.found.preprocessed);
        ++index_[identity].held;
        identities_.push_back(identity);
        ++hits_;
      },
      err);
}

bool baseline::same_tree(const results_base& now, std::string* why) const {
  // An equal root name settles it without listing any files.
  if (last_part(now.search_root) == last_part(base_.search_root)) return true;
  std::unordered_set<uint64_t> listed;
  for_each_listed(base_, [&](const std::string& path) { listed.insert(fnv1a(relative_to(base_.search_root, path))); });
  bool shared = false;
  for_each_listed(now, [&](const std::string& path) {
    shared = shared || listed.contains(fnv1a(relative_to(now.search_root, path)));
  });
  if (!shared)
    *why = "the baseline " + base_.dir + " is a scan of " + base_.search_root + ", which shares no file with " +
           now.search_root;
  return shared;
}

baseline_state baseline::pair(uint64_t identity) {
  const auto found = index_.find(identity);
  // Each earlier hit pairs once: with two held, a third equal hit is new.
  if (found == index_.end() || found->second.paired == found->second.held) return baseline_state::added;
  ++found->second.paired;
  return baseline_state::unchanged;
}

bool baseline::each_fixed(const std::function<void(const ruled_hit&)>& fixed, std::string* err) {
  size_t read = 0;
  const bool whole = reader_->each_bare(
      [&](const hit& found) {
        if (read++ >= identities_.size()) return;
        counts& c = index_[identities_[read - 1]];
        // With held 3 and paired 2, the first two met are passed over and the third is fixed. met
        // is not reset, so call this once.
        if (++c.met > c.paired) fixed(reader_->ruled(found));
      },
      err);
  // A base rewritten between the two reads would pair hits it never counted.
  if (whole && read != identities_.size()) *err = "the baseline " + base_.dir + " changed while it was read";
  return whole && read == identities_.size();
}
