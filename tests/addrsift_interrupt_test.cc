// A scan stopped at any moment (a kill, Ctrl-C, a hang-up) and resumed ends
// with exactly the results of an uninterrupted scan: nothing lost, nothing
// twice. And one results base serves one run at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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

  /// Starts a run, waits until its results have grown so often, and holds
  /// it stopped there, so that the signal sent next finds it running (a
  /// SIGCONT lets it take one that it handles). A run that ended first, as
  /// a resumed one with few files left may on a loaded machine, is started
  /// again on a fresh base; -1 when none could be held.
  pid_t start_held(int growths) const {
    for (int tries = 0; tries < 10; ++tries) {
      const pid_t pid = start();
      wait_for_growth(growths);
      kill(pid, SIGSTOP);
      int status;
      if (waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) return pid;
      fs::remove_all(base);
    }
    return -1;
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

/// The batch directories of a run, under the TMPDIR a test gives it.
std::vector<fs::path> batch_directories_of(pid_t pid, const fs::path& tmpdir) {
  std::vector<fs::path> found;
  const std::string name = "addrsift-cpp." + std::to_string(pid) + ".";
  for (const auto& entry : fs::directory_iterator(tmpdir))
    if (entry.path().filename().string().starts_with(name)) found.push_back(entry.path());
  return found;
}

/// The files with a part in a results file, in the order written.
std::vector<std::string> files_written(const fs::path& results, results_format::level which) {
  std::vector<std::string> files;
  FILE* in = fopen(results.c_str(), "re");
  if (!in) return files;
  results_format::reader reader(in, which);
  while (reader.next())
    if (reader.kind() == results_format::reader::item::header) files.push_back(reader.path());
  fclose(in);
  return files;
}

/// A moment of a run, told by what its base holds.
struct kill_moment {
  const char* name;
  bool (*reached)(const fs::path& base);
};

bool contains(const fs::path& file, const std::string& text) {
  return fs::exists(file) && read_file(file).find(text) != std::string::npos;
}

const kill_moment kill_moments[] = {
    {"before the first byte", [](const fs::path&) { return true; }},
    {"the base made", [](const fs::path& base) { return fs::exists(base / "config"); }},
    {"the pattern copies written", [](const fs::path& base) { return fs::exists(base / "config/ignore_strings"); }},
    {"the record of no file yet", [](const fs::path& base) { return fs::exists(base / "results/ipv6.last"); }},
    {"the file list written", [](const fs::path& base) { return fs::exists(base / "results/ipv6.all_files"); }},
    {"the first results", [](const fs::path& base) { return contains(base / "results/ipv6.primary.results", "\n*"); }},
    {"a file recorded",
     [](const fs::path& base) {
       std::error_code error;
       return fs::file_size(base / "results/ipv6.last", error) > 0 && !error;
     }},
    {"the run's end", [](const fs::path&) { return false; }},
};

TEST(AddrsiftInterrupt, KilledWhenResultsGrowResumesToTheSameResults) {
  interrupt_fixture t(files_for_a_long_run(40));
  std::vector<pid_t> killed;
  for (int kill_number = 1; kill_number <= 6; ++kill_number) {
    const pid_t pid = t.start_held(kill_number % 3 + 1);
    ASSERT_GT(pid, 0);
    kill(-pid, SIGKILL);
    EXPECT_EQ(t.finish(pid), 128 + SIGKILL);
    killed.push_back(pid);
  }
  program_result r = addrsift(t.args, "", t.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.state(), t.reference);
  // The next run removes what a killed one could not.
  for (pid_t pid : killed) EXPECT_EQ(work_files_of(pid), std::vector<fs::path>{});
}

TEST(AddrsiftInterrupt, StoppedAtEveryMomentResumesWithoutAQuestionToTheSameResults) {
  // Files enough that the built-in engine writes more than one batch.
  interrupt_fixture t(commands_engine_chosen() ? 12 : 1100);
  const scratch_dir tmp;
  const scoped_env tmpdir("TMPDIR", tmp.path().c_str());
  for (const char* jobs : {"1", "2"}) {
    const scoped_env job_count("ADDRSIFT_JOBS", jobs);
    for (const kill_moment& moment : kill_moments) {
      for (int sig : {SIGKILL, SIGTERM}) {
        const std::string what = std::string(moment.name) + ", " + strsignal(sig) + ", " + jobs + " jobs";
        fs::remove_all(t.base);
        const pid_t pid = t.start();
        int status = -1;
        while (!moment.reached(t.base) && waitpid(pid, &status, WNOHANG) == 0)
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (status == -1) {
          kill(sig == SIGKILL ? -pid : pid, sig);
          status = t.finish(pid);
        } else {
          status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ASSERT_TRUE(status == 0 || status == 128 + sig) << what << ": " << status;
        if (sig == SIGTERM) {
          // Every work file is gone, and the record names the last file
          // whose results are wholly written: only the file in hand, whose
          // parts were being written, may have one past it.
          EXPECT_EQ(work_files_of(pid), std::vector<fs::path>{}) << what;
          EXPECT_EQ(batch_directories_of(pid, tmp.path()), std::vector<fs::path>{}) << what;
          if (fs::exists(t.base / "results")) {
            for (const auto& entry : fs::directory_iterator(t.base / "results"))
              EXPECT_NE(entry.path().extension(), ".new") << what;
          }
          const std::vector<std::string> list = lines_of(read_file(t.base / "results/ipv6.all_files"));
          const std::string record = read_file(t.base / "results/ipv6.last");
          const auto at = [&](const std::string& path) {
            return std::find(list.begin(), list.end(), path) - list.begin();
          };
          const long recorded = record.empty() ? -1 : at(record.substr(0, record.find('\n')));
          for (auto [results, which] : {std::pair{"ipv6.primary.results", results_format::level::primary},
                                        std::pair{"ipv6.secondary.results", results_format::level::secondary}})
            for (const std::string& file : files_written(t.base / "results" / results, which))
              EXPECT_LE(at(file), recorded + 1) << what << ": " << file << " written after the record " << record;
        }
        // A base that exists is resumed without a question.
        const bool base_made = fs::exists(t.base);
        program_result r = addrsift(t.args, base_made ? "" : "y\n", t.dir.path());
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        if (base_made) {
          EXPECT_EQ(r.err.find("(y/n)"), std::string::npos) << what << "\n" << r.err;
        }
        EXPECT_EQ(t.state(), t.reference) << what;
        EXPECT_EQ(work_files_of(pid), std::vector<fs::path>{}) << what;
        EXPECT_EQ(batch_directories_of(pid, tmp.path()), std::vector<fs::path>{}) << what;
      }
    }
  }
}

TEST(AddrsiftInterrupt, SignalsEndTheRunReadyForResume) {
  interrupt_fixture t(files_for_a_long_run(25));
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t pid = t.start_held(2);
    ASSERT_GT(pid, 0) << strsignal(sig);
    // Ctrl-C reaches the whole foreground group; the others come to addrsift alone.
    kill(sig == SIGINT ? -pid : pid, sig);
    kill(pid, SIGCONT);
    EXPECT_EQ(t.finish(pid), 128 + sig) << strsignal(sig);
    EXPECT_EQ(work_files_of(pid), std::vector<fs::path>{}) << strsignal(sig);
    EXPECT_FALSE(fs::exists(t.base / "results/ipv6.last.new")) << strsignal(sig);
  }
  program_result r = addrsift(t.args, "", t.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.state(), t.reference);
}

/// Whether the process took a lock that /proc/locks lists.
bool holds_a_lock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  const std::string taker = " " + std::to_string(pid) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find(" FLOCK ") != std::string::npos && line.find(taker) != std::string::npos) return true;
  return false;
}

TEST(AddrsiftInterrupt, OneRunPerResultsBase) {
  // The first run is held stopped, with the base locked, while the second
  // starts: a run may otherwise be done a moment later.
  interrupt_fixture t(450);
  pid_t first = t.start();
  for (int polls = 0; polls < 200000 && !holds_a_lock(first); ++polls)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  kill(first, SIGSTOP);
  int stopped;
  ASSERT_EQ(waitpid(first, &stopped, WUNTRACED), first);
  ASSERT_TRUE(WIFSTOPPED(stopped));
  program_result second = addrsift(t.args, "y\ny\ny\n", t.dir.path());
  kill(first, SIGCONT);
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, "Another addrsift run is using the results base " + t.base.string() + ".  Terminating...\n");
  EXPECT_EQ(t.finish(first), 0);
  EXPECT_EQ(t.state(), t.reference);

  // A killed run leaves nothing that blocks the next.
  fs::remove_all(t.base);
  const pid_t killed = t.start_held(1);
  ASSERT_GT(killed, 0);
  kill(-killed, SIGKILL);
  EXPECT_EQ(t.finish(killed), 128 + SIGKILL);
  EXPECT_EQ(addrsift(t.args, "", t.dir.path()).status, 0);
  EXPECT_EQ(t.state(), t.reference);
  EXPECT_EQ(work_files_of(killed), std::vector<fs::path>{});
}

/// Whether the process has the directory open.
bool has_open(pid_t pid, const fs::path& directory) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (fs::read_symlink(entry.path(), error) == directory) return true;
  return false;
}

// A killed run's command that had not yet started its program holds the
// base's lock until the run's keeper kills it: the next run waits for such
// a lock, whose taker is gone, instead of refusing the base.
TEST(AddrsiftInterrupt, ALockThatOutlivesItsRunIsWaitedFor) {
  interrupt_fixture t(files_for_a_long_run(40));
  fs::create_directories(t.base);
  int go[2];
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  const pid_t taker = fork();
  if (taker == 0) {
    const int fd = open(t.base.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    if (fork() == 0) {
      char c;
      close(go[1]);
      _exit(read(go[0], &c, 1) < 0 ? 1 : 0);
    }
    _exit(0);
  }
  close(go[0]);
  int status;
  ASSERT_EQ(waitpid(taker, &status, 0), taker);
  ASSERT_EQ(status, 0);
  const pid_t run = t.start();
  for (int polls = 0; polls < 200000 && !has_open(run, t.base); ++polls)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  close(go[1]);
  EXPECT_EQ(t.finish(run), 0);
  EXPECT_EQ(t.state(), t.reference);
}
}  // namespace
