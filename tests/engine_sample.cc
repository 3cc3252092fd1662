/*
 * Lists the regular files under /usr/include, without symbolic links, and returns an evenly spaced
 * selection.
 */
#include <algorithm>
#include <filesystem>

#include "engine_test.h"

std::vector<std::string> header_sample(size_t step) {
  std::vector<std::string> all;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/include", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) all.push_back(it->path().string());
  std::sort(all.begin(), all.end());
  std::vector<std::string> sample;
  // A step of 150 takes indexes 0, 150, 300; zero would never advance.
  for (size_t i = 0; i < all.size(); i += step) sample.push_back(all[i]);
  return sample;
}
