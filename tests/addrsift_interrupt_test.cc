// A scan stopped at any moment (a kill, Ctrl-C, a hang-up) and resumed ends
// with exactly the results of an uninterrupted scan: nothing lost, nothing
// twice. And one results base serves one run at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
/// A tree with hits in both sets, files without hits, and files skipped for
/// their type, and the state an uninterrupted scan of it leaves.
struct interrupt_fixture : addrsift_tree {
  std::vector<std::string> args = {"-R", "-f", src.string(), "-r", base.string()};
  std::vector<std::string> reference;

  explicit interrupt_fixture(int files) {
    for (int i = 1; i <= files; ++i) {
      std::string n = std::to_string(i);
      std::string text = "/* file " + n + " */\n#include <netinet/in.h>\nint s" + n + " = socket(AF_INET, 1, 0);\n";
      if (i % 5 == 0) text = "int quiet" + n + ";\n";
      if (i % 7 == 0) text = std::string("\x00\x01\x02\xff\xfe\x80\x81\x90\x00\x13", 10);
      write_file(src / ("f" + n + ".c"), text);
    }
    write_file(dir / "answers", "y\ny\ny\n");
    EXPECT_EQ(addrsift(args, "y\n", dir.path()).status, 0);
    reference = state();
    fs::remove_all(base);
  }

  std::vector<std::string> state() const {
    std::vector<std::string> texts;
    for (const std::string& name : state_files) texts.push_back(read_file(base / "results" / name));
    return texts;
  }

  /// Starts addrsift in a process group of its own, as a shell would.
  pid_t start() const {
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      int in = open((dir / "answers").c_str(), O_RDONLY);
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

  /// Waits until the primary results grow past their preamble and grow
  /// again: the moment a file's lines are written and before its record.
  void wait_for_growth(int growths) const {
    fs::path results = base / "results/ipv6.primary.results";
    off_t seen = -1;
    for (int polls = 0; growths > 0 && polls < 200000; ++polls) {
      struct stat st;
      off_t size = stat(results.c_str(), &st) == 0 ? st.st_size : -1;
      if (size > seen && seen > 0) --growths;
      seen = size;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  int finish(pid_t pid) const {
    int status;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

/// Enough files that a run is still writing results some time after it
/// starts: the commands take a file at a time, while the built-in engine
/// writes a batch of files in one burst once the batch is done.
int files_for_a_long_run(int with_commands) { return commands_engine_chosen() ? with_commands : 1500; }

/// The work files of a run of addrsift, whatever its number of jobs.
std::vector<fs::path> work_files_of(pid_t pid) {
  std::vector<fs::path> found;
  const std::string name = ".ipv6.dir.out." + std::to_string(pid);
  for (const auto& entry : fs::directory_iterator("/tmp")) {
    const std::string file = entry.path().filename().string();
    if (file == name || file.starts_with(name + ".")) found.push_back(entry.path());
  }
  return found;
}

/// A killed run cannot remove its work files; its commands end by themselves.
void remove_work_files_of_killed(pid_t pid) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const fs::path& file : work_files_of(pid)) fs::remove(file);
}

TEST(AddrsiftInterrupt, KilledWhenResultsGrowResumesToTheSameResults) {
  interrupt_fixture t(files_for_a_long_run(40));
  for (int kill_number = 1; kill_number <= 6; ++kill_number) {
    pid_t pid = t.start();
    t.wait_for_growth(kill_number % 3 + 1);
    kill(-pid, SIGKILL);
    EXPECT_EQ(t.finish(pid), 128 + SIGKILL);
    remove_work_files_of_killed(pid);
  }
  program_result r = addrsift(t.args, "y\ny\n", t.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.state(), t.reference);
}

TEST(AddrsiftInterrupt, KilledAtRandomMomentsWithFourJobsResumesToTheSameResults) {
  scoped_env jobs("ADDRSIFT_JOBS", "4");
  interrupt_fixture t(files_for_a_long_run(40));
  const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(20, 1500);
  for (int kill_number = 1; kill_number <= 6; ++kill_number) {
    pid_t pid = t.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    kill(-pid, SIGKILL);
    t.finish(pid);
    remove_work_files_of_killed(pid);
  }
  program_result r = addrsift(t.args, "y\ny\ny\n", t.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.state(), t.reference) << "random seed " << seed;
}

TEST(AddrsiftInterrupt, SignalsEndTheRunReadyForResume) {
  interrupt_fixture t(files_for_a_long_run(25));
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    pid_t pid = t.start();
    t.wait_for_growth(2);
    // Ctrl-C reaches the whole foreground group; the others come to addrsift alone.
    kill(sig == SIGINT ? -pid : pid, sig);
    EXPECT_EQ(t.finish(pid), 128 + sig) << strsignal(sig);
    EXPECT_EQ(work_files_of(pid), std::vector<fs::path>{}) << strsignal(sig);
    EXPECT_FALSE(fs::exists(t.base / "results/ipv6.last.new")) << strsignal(sig);
  }
  program_result r = addrsift(t.args, "", t.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.state(), t.reference);
}

TEST(AddrsiftInterrupt, OneRunPerResultsBase) {
  // More files than a batch of the built-in engine, so that the first run
  // is still preprocessing when the second starts.
  interrupt_fixture t(450);
  pid_t first = t.start();
  t.wait_for_growth(1);
  program_result second = addrsift(t.args, "y\ny\ny\n", t.dir.path());
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, "Another addrsift run is using the results base " + t.base.string() + ".  Terminating...\n");
  EXPECT_EQ(t.finish(first), 0);
  EXPECT_EQ(t.state(), t.reference);

  // A killed run leaves nothing that blocks the next.
  fs::remove_all(t.base);
  pid_t killed = t.start();
  t.wait_for_growth(1);
  kill(-killed, SIGKILL);
  t.finish(killed);
  remove_work_files_of_killed(killed);
  EXPECT_EQ(addrsift(t.args, "y\ny\ny\n", t.dir.path()).status, 0);
  EXPECT_EQ(t.state(), t.reference);
}
}  // namespace
