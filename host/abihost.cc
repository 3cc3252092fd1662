// abihost: runs a command with the probes (and, with -T, the call-trace
// interposers) bound in front of its calls, through glibc's audit interface.
#include <getopt.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linked_rows.h"
#include "relay.h"
#include "report_target.h"
#include "run_protocol.h"
#include "summary.h"
#include "unwatched.h"

namespace {
constexpr char audit_library[] = "abihost-audit.so";

constexpr const char* usage =
    "usage: abihost [-o FILE] [-p] [-c] [-w] [-T] [-v] [-s SIZE] [-P linux|reference] [--] COMMAND [ARG...]\n"
    "  -o FILE  append reports and trace lines to FILE (default: standard error)\n"
    "  -T       also trace the trace-probe library's calls (fork, pthread_create, ...)\n"
    "  -v       add one typed line per argument and result to each trace\n"
    "  -s SIZE  show at most SIZE characters of a string in a trace (default 32)\n"
    "  -p       start each line with the process id and the program's name\n"
    "  -c       print a table of the reports and their counts when the run ends, not the lines\n"
    "  -w       add under each report where it was called from\n"
    "  -P, --profile linux|reference\n"
    "           judge ioctl requests and fcntl commands by this system's numbers\n"
    "           (linux, the default) or by the reference interface's\n";

std::string own_directory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

/// The installed layout keeps the libraries in their own directory; the
/// build tree keeps them beside the program.
std::string find_library(const std::string& name) {
  const std::string dir = own_directory();
  const std::string installed = dir + "/" + PORTKIT_PLUGIN_DIR_FROM_BIN;
  for (const std::string& candidate : {dir + "/" + name, installed + "/" + name}) {
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0) {
      char resolved[PATH_MAX];
      return realpath(candidate.c_str(), resolved) ? resolved : candidate;
    }
  }
  fprintf(stderr, "abihost: cannot find %s beside %s or in %s\n", name.c_str(), dir.c_str(), installed.c_str());
  exit(127);
}

[[noreturn]] void usage_exit(int status) {
  fputs(usage, status == 0 ? stdout : stderr);
  exit(status);
}

bool absolute_output(const char* path, std::string& out) {
  if (path[0] == '/' || path[0] == '\0') {
    out = path;
    return true;
  }
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return false;
  out = std::string(cwd) + "/" + path;
  return true;
}

/// An abihost run under abihost: the outer one already watches everything.
bool nested() {
  const char* audit = getenv("LD_AUDIT");
  return getenv(run_protocol::run_dir_variable) && audit && strstr(audit, audit_library);
}

volatile sig_atomic_t child;

/// A signal sent to abihost by a process reaches the program; one from the
/// terminal reached the program's process group already.
void forward(int sig, siginfo_t* info, void*) {
  if (child > 0 && info->si_code <= 0) kill(child, sig);
}

constexpr int forwarded_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGWINCH, SIGCONT};

void forward_signals() {
  struct sigaction action {};
  action.sa_sigaction = forward;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : forwarded_signals) sigaction(sig, &action, nullptr);
}

/// Ends abihost the way the program ended: its exit status, or its signal.
[[noreturn]] void end_like(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // the program's core, if any, is the one that counts
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
  }
  _exit(WEXITSTATUS(status));
}

/// Runs the program as a child and waits for it, so that the run can be
/// finished after it: the word on failed writes, the run directory.
int run(char** command, const std::string& run_dir, const std::string& output, bool count, bool where) {
  forward_signals();
  // -c waits for every process of the run: orphans come back to abihost.
  if (count) prctl(PR_SET_CHILD_SUBREAPER, 1);
  relay lines;
  if (where && !count && !lines.open(run_dir)) {
    fprintf(stderr, "abihost: cannot make the fifo for -w in %s\n", run_dir.c_str());
    return 2;
  }
  // posix_spawn shares the launcher's memory until the exec: no copy of it
  // is made, which a fork of a C++ program pays for in page faults.
  pid_t pid;
  const int error = posix_spawnp(&pid, command[0], nullptr, nullptr, command, environ);
  if (error != 0) {
    fprintf(stderr, "abihost: cannot run %s: %s\n", command[0], strerror(error));
    finish_run_directory(run_dir, output);
    return 127;
  }
  child = pid;
  int status = 0;
  for (;;) {
    if (lines.active()) lines.pass_on(50);
    const pid_t ended = waitpid(child, &status, lines.active() ? WNOHANG : 0);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) {
      perror("abihost: waitpid");
      return 127;
    }
  }
  if (lines.active()) lines.pass_on(0);
  lines.close();
  if (count) {
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    print_summary(run_dir);
  }
  finish_run_directory(run_dir, output);
  end_like(status);
}
}  // namespace

int main(int argc, char** argv) {
  std::string output;
  bool output_given = false, trace = false, verbose = false, who = false, count = false, where = false;
  int string_size = 32;
  int opt;
  std::string profile = "linux";
  const option long_options[] = {{"profile", required_argument, nullptr, 'P'}, {nullptr, 0, nullptr, 0}};
  while ((opt = getopt_long(argc, argv, "+ho:pcwTvs:P:", long_options, nullptr)) != -1) {
    switch (opt) {
      case 'h':
        usage_exit(0);
      case 'o':
        // Children may change directory; they all append to the same file.
        if (!absolute_output(optarg, output)) {
          perror("abihost: getcwd");
          return 127;
        }
        output_given = true;
        break;
      case 'T':
        trace = true;
        break;
      case 'p':
        who = true;
        break;
      case 'c':
        count = true;
        break;
      case 'w':
        where = true;
        break;
      case 'v':
        verbose = true;
        break;
      case 's': {
        char* end;
        long size = strtol(optarg, &end, 10);
        if (*optarg == '\0' || *end != '\0' || size < 0 || size > INT_MAX) {
          fprintf(stderr, "abihost: -s needs a size from 0 to %d, not \"%s\"\n", INT_MAX, optarg);
          return 2;
        }
        string_size = static_cast<int>(size);
        break;
      }
      case 'P':
        if (strcmp(optarg, "linux") != 0 && strcmp(optarg, "reference") != 0) {
          fprintf(stderr, "abihost: no profile \"%s\"; use linux or reference\n", optarg);
          return 2;
        }
        profile = optarg;
        break;
      default:
        usage_exit(2);
    }
  }
  if (optind >= argc) usage_exit(2);
  char** command = argv + optind;
  if (nested()) {
    execvp(command[0], command);
    fprintf(stderr, "abihost: cannot run %s: %s\n", command[0], strerror(errno));
    return 127;
  }
  if (output_given && output.empty()) {
    fprintf(stderr, "abihost: -o needs a file name\n");
    return 2;
  }

  const std::string audit = find_library(audit_library);
  if (audit.find(':') != std::string::npos) {
    fprintf(stderr, "abihost: %s: a path with ':' cannot be given to the dynamic linker\n", audit.c_str());
    return 127;
  }
  if (!prepare_report_target(output)) return 2;
  say_if_unwatched(command[0]);
  const char* earlier = getenv("LD_AUDIT");
  const std::string ld_audit = earlier && *earlier ? audit + ":" + earlier : audit;
  setenv("LD_AUDIT", ld_audit.c_str(), 1);
  using namespace run_protocol;
  setenv(trace_variable, flag_value(trace), 1);
  setenv(verbose_variable, flag_value(verbose), 1);
  setenv(string_size_variable, std::to_string(string_size).c_str(), 1);
  setenv(profile_variable, profile.c_str(), 1);
  setenv(who_variable, flag_value(who), 1);
  setenv(count_variable, flag_value(count), 1);
  setenv(where_variable, flag_value(where), 1);
  announce_linked_rows();
  const std::string run_dir = make_run_directory();
  if ((count || where) && run_dir.empty()) {
    fprintf(stderr, "abihost: -c and -w need a directory for the run under TMPDIR or /tmp\n");
    return 2;
  }
  return run(command, run_dir, output, count, where);
}
