/*
 * Walks the hits of one results base and finds for each the rules that match it and its path from
 * the scanned root. The constructor fills one rule set per level, and ruled() picks between them
 * by the hit's own level.
 */
#include "base_hits.h"

std::string relative_to(const std::string& root, const std::string& path) {
  // The slash test keeps siblings out: under /src/app, /src/app/a/x.c gives a/x.c, but
  // /src/app2/a/x.c falls through to x.c.
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
    return path.substr(root.size() + 1);
  if (root == "/" && path.starts_with("/")) return path.substr(1);
  return path.substr(path.rfind('/') + 1);  // the scanned file itself
}

std::string top_directory(const std::string& relative) {
  const size_t slash = relative.find('/');
  return slash == std::string::npos ? "." : relative.substr(0, slash);
}

base_hits::base_hits(const results_base& base)
    : base_(base), primary_(base.primary_patterns), secondary_(base.secondary_patterns) {
  primary_.add_learned(base.learned);
  secondary_.add_locals(base.locals);
}

ruled_hit base_hits::ruled(const hit& found) const {
  const rule_set& rules = found.where == level::primary ? primary_ : secondary_;
  std::string relative = relative_to(base_.search_root, found.path);
  std::vector<const rule*> matching = rules.matching(found.preprocessed, relative, found.line);
  // The result refers to found, which must outlive it.
  return ruled_hit{found, std::move(matching), std::move(relative)};
}

bool base_hits::each(const std::function<void(const ruled_hit&)>& each, std::string* err) const {
  return each_bare([&](const hit& found) { each(ruled(found)); }, err);
}

bool base_hits::each_bare(const std::function<void(const hit&)>& each, std::string* err) const {
  return for_each_hit(base_, level::primary, each, err) && for_each_hit(base_, level::secondary, each, err);
}
