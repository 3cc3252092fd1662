// The built-in engine's preprocessor stage: one preprocessor run per batch
// against one per file, and the in-process search, on a sample of the
// system's headers. Run with the machine otherwise idle for figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "egrep_match.h"
#include "work_text.h"

namespace {
// Reads up to count headers from the top level of /usr/include, without descending into its
// subdirectories.
std::vector<std::string> sample_contents(size_t count) {
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::directory_iterator("/usr/include"))
    if (e.is_regular_file() && e.path().extension() == ".h") paths.push_back(e.path().string());
  // Directory order is unspecified, so sorting before the cut makes each call pick the same files
  // while the directory stays unchanged.
  std::sort(paths.begin(), paths.end());
  if (paths.size() > count) paths.resize(count);
  std::vector<std::string> contents;
  for (const std::string& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    contents.push_back(text.str());
  }
  return contents;
}

// Times work_texts over the sample in slices of batch files. With 100 files, a batch of 1 makes
// 100 calls and a batch of 200 makes one. Reading the files and constructing cpp stay outside the
// timed loop.
void preprocess(benchmark::State& state, size_t batch) {
  const std::vector<std::string> contents = sample_contents(static_cast<size_t>(state.range(0)));
  batch_preprocessor cpp;
  std::string err;
  for (auto _ : state) {
    for (size_t at = 0; at < contents.size(); at += batch) {
      // The end is clamped because the last slice may be short: 100 files at a batch of 200 give
      // the range 0 to 100.
      std::vector<std::string_view> views(contents.begin() + static_cast<long>(at),
                                          contents.begin() + static_cast<long>(std::min(at + batch, contents.size())));
      std::vector<std::string> texts;
      std::vector<limit_hit> hits;
      std::vector<bool> failed;
      if (!work_texts(cpp, views, text_encoding::bytes, definitions_mode::expand, &texts, &hits, &failed, &err))
        state.SkipWithError(err.c_str());
      else if (std::find(failed.begin(), failed.end(), true) != failed.end())
        state.SkipWithError("a preprocessor run failed");
    }
  }
  state.counters["files"] = static_cast<double>(contents.size());
}

void BM_OneCppPerFile(benchmark::State& state) { preprocess(state, 1); }
void BM_BatchedCpp(benchmark::State& state) { preprocess(state, 200); }

// Searches the sample joined into one text. The patterns are built before the loop, so only
// matching is timed.
void BM_SearchInProcess(benchmark::State& state) {
  std::string text;
  for (const std::string& c : sample_contents(200)) text += c;
  egrep_patterns patterns("AF_INET[^6]\nsockaddr_in[^6]\nin_addr\ngethostbyname\nsocket\n", text_encoding::bytes);
  std::vector<long> numbers;
  for (auto _ : state) benchmark::DoNotOptimize(patterns.matching_lines(text, &numbers));
  // Total bytes over all iterations, from which the library reports throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
}  // namespace

// Side by side in one run, in wall-clock time: the preprocessor's start-up is what batching saves.
BENCHMARK(BM_OneCppPerFile)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchedCpp)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Takes no Arg because the sample size is fixed in the function, and leaves the iteration count to
// the library.
BENCHMARK(BM_SearchInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
