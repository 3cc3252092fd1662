// How far real code stays below the preprocessor's limits: every file of the
// system's headers and of the tests' corpus of real networking code is run
// through cpp as the scan runs it, without limits, and the largest share of
// its limit that any file takes (memory, CPU time, output) is reported, with
// the file. A limit that real code comes near would leave real files out.
// Other work on the machine moves the CPU figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_run.h"
#include "cpp_layer.h"
#include "cpp_limits.h"
#include "sed_stages.h"

namespace {
namespace fs = std::filesystem;

struct usage_peak {
  double share = 0;
  double value = 0;
  std::string file;
  void note(double used, double limit, const std::string& path) {
    if (used / limit > share) share = used / limit, value = used, file = path;
  }
};

void real_code_against_limits(benchmark::State& state, const std::string& root) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) paths.push_back(it->path().string());
  std::sort(paths.begin(), paths.end());
  usage_peak memory, cpu, output;
  double largest_output = 0;
  for (auto _ : state) {
    for (const std::string& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      // The text addrsift-cpp reads, and what it gives cpp.
      const std::string text =
          sed_stages::hide_directives(content.str(), text_encoding::bytes, definitions_mode::expand);
      std::vector<std::string> command = cpp_layer::cpp_command();
      command.push_back("-");
      child_result r;
      std::string err;
      if (!run_child(command, cpp_layer::text_for_cpp(text, cpp_lines::read(text), false), &r, &err)) {
        state.SkipWithError(err.c_str());
        return;
      }
      const child_limits limits = limits_for(text.size());
      memory.note(static_cast<double>(r.max_rss_bytes), static_cast<double>(limits.memory_bytes), path);
      cpu.note(r.cpu_seconds, static_cast<double>(limits.cpu_seconds), path);
      output.note(static_cast<double>(r.out.size()), static_cast<double>(limits.output_bytes), path);
      largest_output = std::max(largest_output, static_cast<double>(r.out.size()));
    }
  }
  state.counters["files"] = static_cast<double>(paths.size());
  state.counters["memory_peak_MiB"] = memory.value / (1 << 20);
  state.counters["memory_share"] = memory.share;
  state.counters["cpu_peak_s"] = cpu.value;
  state.counters["cpu_share"] = cpu.share;
  state.counters["output_peak_MiB"] = output.value / (1 << 20);
  state.counters["output_share"] = output.share;
  state.counters["largest_output_MiB"] = largest_output / (1 << 20);
  state.SetLabel("memory: " + memory.file + "; cpu: " + cpu.file + "; output: " + output.file);
}
}  // namespace

// One pass each: the figures are maxima, not times.
BENCHMARK_CAPTURE(real_code_against_limits, system_headers, std::string("/usr/include"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(real_code_against_limits, corpus, std::string(CORPUS_DIR))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
