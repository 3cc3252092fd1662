// A scan killed at any moment and resumed with -R ends with the results of an
// uninterrupted scan; only the file in progress at a kill may show twice.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
const std::string stars = "****************************";

struct block {
  std::string path;
  std::vector<std::string> lines;
};

/// Splits what follows the preamble into one block per header.
std::vector<block> blocks_of(const std::string& results, const std::string& preamble_end) {
  std::vector<block> blocks;
  std::istringstream in(results.substr(results.find(preamble_end) + preamble_end.size()));
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line == stars) {
      block b;
      std::getline(in, b.path);
      std::getline(in, line);
      blocks.push_back(b);
    } else if (!blocks.empty()) {
      blocks.back().lines.push_back(line);
    } else {
      ADD_FAILURE() << "line outside any block: " << line;
    }
  }
  return blocks;
}

/// Checks blocks against the expected lines of each file: the last block of a
/// file is whole, earlier ones are cut-off copies, and at most `kills` files repeat.
void expect_blocks(const std::vector<block>& blocks, const std::map<std::string, std::vector<std::string>>& expected,
                   int kills) {
  std::map<std::string, int> seen;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const block& b = blocks[i];
    auto want = expected.find(b.path);
    ASSERT_NE(want, expected.end()) << b.path;
    ++seen[b.path];
    bool last_of_file = true;
    for (size_t j = i + 1; j < blocks.size(); ++j) last_of_file = last_of_file && blocks[j].path != b.path;
    if (last_of_file) {
      EXPECT_EQ(b.lines, want->second) << b.path;
    } else {
      ASSERT_LE(b.lines.size(), want->second.size());
      EXPECT_TRUE(std::equal(b.lines.begin(), b.lines.end(), want->second.begin())) << b.path;
    }
  }
  int repeated = 0;
  for (const auto& [path, count] : seen) repeated += count - 1;
  EXPECT_LE(repeated, kills);
  EXPECT_EQ(seen.size(), expected.size());
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& input) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int in = open(input.c_str(), O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(addrsift_bin.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(addrsift_bin.c_str(), argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

TEST(AddrsiftInterrupt, KilledScansResumeToTheSameResults) {
  scratch_dir dir;
  fs::path src = dir / "src", base = dir / "base";
  fs::create_directories(src);
  std::map<std::string, std::vector<std::string>> primary, secondary;
  for (int i = 1; i <= 200; ++i) {
    std::string n = std::to_string(i);
    fs::path file = src / ("f" + n + ".c");
    write_file(file, "/* file " + n + " */\n#include <netinet/in.h>\nint s" + n + " = socket(AF_INET, 1, 0);\n" +
                         "struct sockaddr_in a" + n + ";\n");
    primary[file] = {"3:int s" + n + " = socket(AF_INET, 1, 0);", "4:struct sockaddr_in a" + n + ";"};
    secondary[file] = {"3:int s" + n + " = socket(AF_INET, 1, 0);"};
  }
  write_file(dir / "yes", "y\ny\ny\n");
  const std::vector<std::string> args = {"-R", "-f", src.string(), "-r", base.string()};
  const fs::path last = base / "results/ipv6.last";

  int kills = 0;
  for (int delay_ms : {30, 400, 1500, 3000, 700}) {
    pid_t pid = spawn(args, dir / "yes");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(-pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    ++kills;
    if (fs::exists(last)) {
      std::string record = read_file(last);
      EXPECT_TRUE(!record.empty() && record.back() == '\n') << "after a kill at " << delay_ms << " ms";
    }
  }
  program_result r = addrsift(args, "y\ny\ny\n", dir.path());
  ASSERT_EQ(r.status, 0);
  ASSERT_NE(r.err.find("\rDone"), std::string::npos) << r.err;

  const std::string end = "ipv6.primary.results\n", end2 = "ipv6.secondary.results\n";
  expect_blocks(blocks_of(read_file(base / "results/ipv6.primary.results"), end), primary, kills);
  expect_blocks(blocks_of(read_file(base / "results/ipv6.secondary.results"), end2), secondary, kills);
}
}  // namespace
