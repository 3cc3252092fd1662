// What a scan reads and starts, when the tree changes under it and its files
// are hostile: each listed file is opened once, through no link, and only as
// a regular file, so a file that changed after the list was made is listed
// as skipped, never followed or hung on; the preprocessor works within
// limits, and a file that reaches one is left out while the scan goes on; a
// run killed with -9 leaves no process behind, and the next run removes its
// work files. Every case in both engines, which must agree byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
// Long enough for any case on a loaded machine; a hang fails, never blocks.
constexpr int scan_timeout = 180;

const char* const engines[] = {"commands", "builtin"};

/// Sets environment variables for the runs made while it lives.
class environment_setting {
 public:
  explicit environment_setting(std::vector<std::pair<std::string, std::string>> values) : values_(std::move(values)) {
    for (const auto& [name, value] : values_) setenv(name.c_str(), value.c_str(), 1);
  }
  environment_setting(const std::string& name, const std::string& value)
      : environment_setting(std::vector<std::pair<std::string, std::string>>{{name, value}}) {}
  ~environment_setting() {
    for (const auto& [name, value] : values_) unsetenv(name.c_str());
  }
  environment_setting(const environment_setting&) = delete;
  environment_setting& operator=(const environment_setting&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

/// What a run leaves: its status and messages, then its state files.
struct run_record {
  std::vector<std::string> texts;
  const std::string& err() const { return texts[1]; }
  const std::string& state(const std::string& name) const {
    for (size_t i = 0; i < state_files.size(); ++i)
      if (state_files[i] == name) return texts[2 + i];
    return texts[0];
  }
};

run_record record(const program_result& r, const fs::path& base) {
  run_record rec;
  rec.texts = {std::to_string(r.status) + (r.timed_out ? " (timed out)" : ""), r.err};
  for (const std::string& name : state_files) rec.texts.push_back(read_file(base / "results" / name));
  return rec;
}

void expect_same(const run_record& commands, const run_record& builtin, const std::string& what) {
  static const char* const names[] = {"status", "messages"};
  // Compared whole; long texts are printed only in part.
  for (size_t i = 0; i < commands.texts.size(); ++i)
    EXPECT_TRUE(commands.texts[i] == builtin.texts[i])
        << what << ": " << (i < 2 ? names[i] : state_files[i - 2]) << "\ncommands:\n"
        << commands.texts[i].substr(0, 3000) << "\nbuiltin:\n"
        << builtin.texts[i].substr(0, 3000);
}

/// The numbered lines of a primary results file's text, under any header
/// (each cut short: a hostile file's line may be long).
std::string hit_lines(const std::string& results) {
  std::string lines;
  for (const std::string& line : lines_of(results))
    if (!line.empty() && isdigit(static_cast<unsigned char>(line[0]))) lines += line.substr(0, 200) + "\n";
  return lines;
}

// ---------------------------------------------------------------------------
// Files that change between the listing and the scan.

/// An unprivileged user for root's runs: as root every file is readable.
constexpr uid_t nobody = 65534;

void chown_tree(const fs::path& root, uid_t uid) {
  EXPECT_EQ(lchown(root.c_str(), uid, uid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    EXPECT_EQ(lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
}

struct change_case {
  const char* name;  // the listed file's path under src
  std::function<void(const fs::path& listed, const fs::path& outside)> change;
  std::string reason;  // in the warning
};

const change_case changes[] = {
    {"b_fifo.c",
     [](const fs::path& p, const fs::path&) {
       fs::remove(p);
       ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
     },
     "not a regular file"},
    {"c_private_link.c",
     [](const fs::path& p, const fs::path& outside) {
       fs::remove(p);
       fs::create_symlink(outside / "private.c", p);
     },
     "a symbolic link, not followed"},
    {"d_dir/linked.c",
     [](const fs::path& p, const fs::path& outside) {
       fs::remove_all(p.parent_path());
       fs::create_directory_symlink(outside / "dir", p.parent_path());
     },
     "a symbolic link on its path, not followed"},
    {"e_deleted.c", [](const fs::path& p, const fs::path&) { fs::remove(p); }, "No such file or directory"},
    {"f_dir_now_file/x.c",
     [](const fs::path& p, const fs::path&) {
       fs::remove_all(p.parent_path());
       write_file(p.parent_path(), "int v = AF_INET;\n");
     },
     "Not a directory"},
    {"g_unreadable.c",
     [](const fs::path& p, const fs::path&) {
       // Root's runs are made as nobody: the file is root's own.
       if (geteuid() == 0) {
         ASSERT_EQ(chown(p.c_str(), 0, 0), 0);
       }
       ASSERT_EQ(chmod(p.c_str(), geteuid() == 0 ? 0600 : 0), 0);
     },
     "Permission denied"},
};

/// Lists a tree, changes it as each case says, and resumes the scan in one
/// engine, as the user who can read the tree.
run_record scan_changed_tree(const char* engine, const scratch_dir& dir) {
  const fs::path src = dir / "src", outside = dir / "outside", base = dir / "base";
  fs::remove_all(src);
  fs::remove_all(outside);
  fs::remove_all(base);
  fs::create_directories(outside / "dir");
  write_file(outside / "private.c", "int secret = AF_INET;\n");
  chmod((outside / "private.c").c_str(), 0600);
  write_file(outside / "dir/linked.c", "int secret_too = AF_INET;\n");
  write_file(src / "a_first.c", "int first = AF_INET;\n");
  for (const change_case& c : changes) {
    fs::create_directories((src / c.name).parent_path());
    write_file(src / c.name, "int v = AF_INET;\n");
  }
  const bool as_nobody = geteuid() == 0;
  // nobody may not reach the build tree (a clone in a private directory):
  // the run is made with copies of the programs in its own scratch tree,
  // made once: the keeper of the last run, a copy of its program, may still
  // be running it for a moment, and a copy over it would find it busy.
  std::string program = addrsift_bin;
  if (as_nobody) {
    fs::create_directories(dir / "bin");
    for (const std::string& from : {addrsift_bin, addrsift_cpp_bin})
      fs::copy_file(from, dir / "bin" / fs::path(from).filename(), fs::copy_options::skip_existing);
    program = (dir / "bin" / fs::path(addrsift_bin).filename()).string();
    chown_tree(dir.path(), nobody);
  }
  environment_setting setting("ADDRSIFT_ENGINE", engine);
  auto scan = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"-f", src.string(), "-r", base.string()};
    args.insert(args.end(), more.begin(), more.end());
    if (!as_nobody) return run_program(addrsift_bin, args, "", dir.path(), scan_timeout);
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program});
    return run_program("/usr/bin/setpriv", args, "", dir.path(), scan_timeout);
  };
  EXPECT_EQ(scan({}).status, 0);
  // The list stands; then the tree changes, and the scan resumes after the
  // first file.
  std::string list = (src / "a_first.c").string() + "\n";
  for (const change_case& c : changes) {
    c.change(src / c.name, outside);
    list += (src / c.name).string() + "\n";
  }
  write_file(base / "results/ipv6.all_files", list);
  write_file(base / "results/ipv6.last", (src / "a_first.c").string() + "\n");
  write_file(base / "results/ipv6.skipped", "");
  return record(scan({"-R"}), base);
}

TEST(AddrsiftSourceFiles, FilesChangedAfterListingAreSkippedNeverFollowed) {
  scratch_dir dir;
  std::vector<run_record> runs;
  for (const char* engine : engines) runs.push_back(scan_changed_tree(engine, dir));
  expect_same(runs[0], runs[1], "a tree changed after listing");
  const run_record& r = runs[1];
  EXPECT_EQ(r.texts[0], "0");
  std::string skipped;
  for (const change_case& c : changes) {
    const std::string path = (dir / "src" / c.name).string();
    EXPECT_NE(r.err().find("\nWarning:  Cannot read " + path + ": " + c.reason + ".  Listed as skipped.\n"),
              std::string::npos)
        << c.name << "\n"
        << r.err();
    skipped += path + "\n";
  }
  EXPECT_EQ(r.state("ipv6.skipped"), skipped);
  // Nothing of the files outside the tree.
  EXPECT_EQ(r.state("ipv6.primary.results").find("secret"), std::string::npos);
}

TEST(AddrsiftSourceFiles, FilesSwappedWhileTheScanRunsNeverHangOrMislead) {
  // Each file is replaced again and again, in one step each time, by a
  // fifo, by nothing, by a link to a private file outside the tree, and by
  // itself: whatever the scan meets, it ends, and a file is either scanned
  // whole or listed as skipped.
  for (const char* engine : engines) {
    addrsift_tree t;
    write_file(t.dir / "private.c", "int secret = AF_INET;\n");
    chmod((t.dir / "private.c").c_str(), 0600);
    constexpr int files = 40;
    auto name = [](int i) { return "f" + std::to_string(100 + i) + ".c"; };
    auto text = [](int i) { return "int v" + std::to_string(i) + " = AF_INET;\n"; };
    for (int i = 0; i < files; ++i) t.add(name(i), text(i));
    std::atomic<bool> done = false;
    std::thread swapper([&] {
      const fs::path spare = t.dir / "spare";
      for (int round = 0; !done; ++round) {
        for (int i = 0; i < files && !done; ++i) {
          switch ((round + i) % 4) {
            case 0:
              write_file(spare, text(i));
              break;
            case 1:
              mkfifo(spare.c_str(), 0644);
              break;
            case 2:
              fs::create_symlink(t.dir / "private.c", spare);
              break;
            case 3:
              unlink((t.src / name(i)).c_str());
              continue;
          }
          rename(spare.c_str(), (t.src / name(i)).c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    environment_setting setting("ADDRSIFT_ENGINE", engine);
    const program_result r =
        run_program(addrsift_bin, {"-f", t.src.string(), "-r", t.base.string()}, "", t.dir.path(), scan_timeout);
    done = true;
    swapper.join();
    ASSERT_FALSE(r.timed_out) << engine;
    EXPECT_EQ(r.status, 0) << engine << "\n" << r.err;
    const std::string results = t.results(), skipped = t.results("ipv6.skipped");
    EXPECT_EQ(results.find("secret"), std::string::npos) << engine;
    for (const std::string& path : lines_of(t.results("ipv6.all_files"))) {
      const std::string i = path.substr(path.size() - 5, 3);
      const bool listed_as_skipped = ("\n" + skipped).find("\n" + path + "\n") != std::string::npos;
      const bool scanned_whole =
          results.find(path + "\n****************************\n1:int v" + std::to_string(std::stoi(i) - 100) +
                       " = AF_INET;\n") != std::string::npos;
      EXPECT_TRUE(listed_as_skipped != scanned_whole) << engine << ": " << path;
    }
  }
}

// ---------------------------------------------------------------------------
// Hostile macros and directives: the preprocessor within its limits.

std::string doubling_macros() {
  std::string text = "#define A0 x\n";
  for (int n = 1; n <= 24; ++n)
    text += "#define A" + std::to_string(n) + " A" + std::to_string(n - 1) + " A" + std::to_string(n - 1) + "\n";
  return text + "int v = AF_INET; A24\n";
}

std::string nested_calls() {
  std::string text = "#define F(x) x\nint v = AF_INET; ";
  for (int i = 0; i < 5000; ++i) text += "F(";
  text += "1";
  for (int i = 0; i < 5000; ++i) text += ")";
  return text + "\n";
}

std::string wide_macros() {
  std::string text = "#define W0";
  for (int i = 0; i < 100; ++i) text += " abcdefgh";
  text += "\n";
  for (int n = 1; n <= 6; ++n) {
    text += "#define W" + std::to_string(n);
    for (int i = 0; i < 10; ++i) text += " W" + std::to_string(n - 1);
    text += "\n";
  }
  return text + "int v = AF_INET; W6\n";
}

struct limit_case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> settings;  // small bases, so that a case takes seconds
  std::function<std::string(const fs::path& dir)> text;
  const char* limit;
};

const limit_case limit_cases[] = {
    {"WideMacrosReachTheOutputLimit",
     {{"ADDRSIFT_CPP_OUTPUT", "1"}},
     [](const fs::path&) { return wide_macros(); },
     "its output limit"},
    {"DoublingMacrosReachTheTimeLimit",
     {{"ADDRSIFT_CPP_SECONDS", "1"}},
     [](const fs::path&) { return doubling_macros(); },
     "its time limit"},
    {"NestedCallsReachTheMemoryLimit",
     {{"ADDRSIFT_CPP_MEMORY", "100"}},
     [](const fs::path&) { return nested_calls(); },
     "its memory limit"},
    // cpp opens the file a GCC dependency pragma names: a fifo holds it
    // without using any CPU time.
    {"APragmaThatWaitsOnAFifoReachesTheTimeLimit",
     {{"ADDRSIFT_CPP_SECONDS", "1"}},
     [](const fs::path& dir) {
       const fs::path fifo = dir / "fifo";
       mkfifo(fifo.c_str(), 0600);
       return "_Pragma(\"GCC dependency \\\"" + fifo.string() + "\\\"\")\nint v = AF_INET;\n";
     },
     "its time limit"},
};

void PrintTo(const limit_case& c, std::ostream* out) { *out << c.name; }

class AddrsiftPreprocessorLimits : public testing::TestWithParam<limit_case> {};

TEST_P(AddrsiftPreprocessorLimits, TheFileIsLeftOutAndTheScanGoesOn) {
  const limit_case& c = GetParam();
  addrsift_tree t;
  t.add("a.c", "int a = AF_INET;\n");
  const fs::path hostile = t.add("m_hostile.c", c.text(t.dir.path()));
  t.add("z.c", "int z = AF_INET;\n");
  environment_setting limits(c.settings);
  std::vector<run_record> runs;
  for (const char* engine : engines) {
    environment_setting setting("ADDRSIFT_ENGINE", engine);
    fs::remove_all(t.base);
    runs.push_back(
        record(run_program(addrsift_bin, {"-f", t.src.string(), "-r", t.base.string()}, "", t.dir.path(), scan_timeout),
               t.base));
  }
  expect_same(runs[0], runs[1], c.name);
  const run_record& r = runs[1];
  EXPECT_EQ(r.texts[0], "0");
  EXPECT_NE(
      r.err().find("\nWarning:  " + hostile.string() + " is left out: the preprocessor exceeded " + c.limit + ".\n"),
      std::string::npos)
      << r.err();
  EXPECT_EQ(r.state("ipv6.skipped"), hostile.string() + "\n");
  EXPECT_EQ(hit_lines(r.state("ipv6.primary.results")), "1:int a = AF_INET;\n1:int z = AF_INET;\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, AddrsiftPreprocessorLimits, testing::ValuesIn(limit_cases),
                         [](const testing::TestParamInfo<limit_case>& info) { return info.param.name; });

TEST(AddrsiftPreprocessorLimits, ASettingThatIsNoWholeNumberIsRefused) {
  scratch_dir dir;
  for (const char* value : {"0", "x", "-5", "12MB", "99999999999"}) {
    environment_setting setting("ADDRSIFT_CPP_MEMORY", value);
    program_result r = addrsift({"-f", dir.path().string(), "-r", (dir / "base").string()}, "", dir.path());
    EXPECT_EQ(r.status, 2) << value;
    EXPECT_EQ(r.err, std::string("ADDRSIFT_CPP_MEMORY must be a whole number of MiB from 1 to 1048576, not \"") +
                         value + "\".  Terminating...\n");
    EXPECT_FALSE(fs::exists(dir / "base"));
  }
}

// ---------------------------------------------------------------------------
// A run killed with -9 in the middle of a file.

struct process_entry {
  pid_t pid;
  char state;
  pid_t session;
  std::string name;
};

std::vector<process_entry> processes() {
  std::vector<process_entry> all;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = read_file(entry.path() / "stat");
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    process_entry p{static_cast<pid_t>(std::stol(name)), '?', 0, text.substr(open + 1, close - open - 1)};
    int ppid, group, session;
    if (sscanf(text.c_str() + close + 1, " %c %d %d %d", &p.state, &ppid, &group, &session) == 4) {
      p.session = session;
      all.push_back(p);
    }
  }
  return all;
}

/// The live processes of a session (a zombie has ended; it waits to be reaped).
std::vector<process_entry> live_in_session(pid_t session) {
  std::vector<process_entry> live;
  for (const process_entry& p : processes())
    if (p.session == session && p.state != 'Z') live.push_back(p);
  return live;
}

/// Starts addrsift in a session of its own: everything it starts stays in it.
pid_t start_in_session(const std::vector<std::string>& args, const fs::path& cwd) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(addrsift_bin.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(addrsift_bin.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

/// Waits up to seconds for done() to hold.
bool eventually(int seconds, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

/// The work files and batch directories in /tmp that name pid.
std::vector<std::string> work_of(pid_t pid) {
  std::vector<std::string> found;
  const std::string id = std::to_string(pid);
  for (const auto& entry : fs::directory_iterator("/tmp")) {
    const std::string name = entry.path().filename().string();
    for (const std::string& prefix : {".ipv6.dir.out." + id, "addrsift-cpp." + id + "."})
      if (name == prefix || name.starts_with(prefix + (prefix.back() == '.' ? "" : "."))) found.push_back(name);
  }
  return found;
}

TEST(AddrsiftKilledRun, LeavesNoProcessAndTheNextRunRemovesItsWorkFiles) {
  for (const char* engine : engines) {
    addrsift_tree t;
    const fs::path fifo = t.dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // cpp waits on the fifo: the run is surely in the middle of the file.
    t.add("a.c", "int a = AF_INET;\n");
    t.add("b_waits.c", "_Pragma(\"GCC dependency \\\"" + fifo.string() + "\\\"\")\nint b = AF_INET;\n");
    environment_setting setting("ADDRSIFT_ENGINE", engine);
    const pid_t pid = start_in_session({"-f", t.src.string(), "-r", t.base.string()}, t.dir.path());
    ASSERT_GT(pid, 0);
    const bool preprocessing = eventually(60, [&] {
      for (const process_entry& p : live_in_session(pid))
        if (p.name == "cc1") return true;
      return false;
    });
    EXPECT_TRUE(preprocessing) << engine << ": cpp never started";
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(eventually(10, [&] { return live_in_session(pid).empty(); }))
        << engine << ": " << live_in_session(pid).size() << " processes outlive the run, the first "
        << (live_in_session(pid).empty() ? "" : live_in_session(pid)[0].name);

    // Any later run of the same user removes what the killed run left in /tmp.
    scratch_dir other;
    write_file(other / "x.c", "int x;\n");
    EXPECT_EQ(run_program(addrsift_bin, {"-f", other.path().string(), "-r", (other / "base").string()}, "",
                          other.path(), scan_timeout)
                  .status,
              0);
    EXPECT_EQ(work_of(pid), std::vector<std::string>{}) << engine;
  }
}
}  // namespace
