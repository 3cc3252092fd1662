// abihost: runs a command with the probes (and, with -T, the call-trace
// interposers) bound in front of its calls, through glibc's audit interface.
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "json_lines.h"
#include "linked_rows.h"
#include "relay.h"
#include "report_target.h"
#include "run_counters.h"
#include "run_directory.h"
#include "run_protocol.h"
#include "summary.h"
#include "symbolizer.h"
#include "unwatched.h"

namespace {
// The audit object, and its build with callecho.so.1 for -T.
constexpr char audit_library[] = "abihost-audit.so";
constexpr char trace_audit_library[] = "abihost-audit-trace.so";

constexpr const char* usage =
    "usage: abihost [-o FILE] [-p] [-c] [-w] [-4] [--json] [-T] [-v] [-s SIZE] [-P linux|reference] [--] COMMAND "
    "[ARG...]\n"
    "  -o FILE  append reports and trace lines to FILE (default: standard error)\n"
    "  -T       also trace the trace-probe library's calls (fork, pthread_create, ...)\n"
    "  -v       add one typed line per argument and result to each trace\n"
    "  -s SIZE  show at most SIZE characters of a string in a trace (default 32)\n"
    "  -p       start each line with the process id and the program's name\n"
    "  -c       print a table of the reports and their counts when the run ends, not the lines\n"
    "  -w       add under each report where it was called from\n"
    "  -4       also report each call that ties the program to IPv4 (AF_INET sockets,\n"
    "           IPv4 addresses, gethostbyname, inet_addr, ...)\n"
    "  --json   write each report as one JSON object on a line (pid, program, call,\n"
    "           text; with -w its sites; with -c its count)\n"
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
  return getenv(run_protocol::counters_variable) && audit &&
         (strstr(audit, audit_library) || strstr(audit, trace_audit_library));
}

// The program, as a pidfd: a signal forwarded through it reaches that
// process or none, never a process that took its id after it was reaped.
volatile sig_atomic_t child_pidfd = -1;

/// A signal sent to abihost by a process reaches the program; one from the
/// terminal reached the program's process group already.
void forward(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (child_pidfd >= 0 && info->si_code <= 0) syscall(SYS_pidfd_send_signal, child_pidfd, sig, nullptr, 0);
  errno = saved_errno;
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

struct run_options {
  std::string run_dir;
  std::string target_name;  // for what is said at the end
  bool count = false;
  bool where = false;
  bool json = false;
};

/// Starts the program; 0, or why it could not be run. A SIGPIPE the
/// launcher ignores is the program's own again, unless the launcher was
/// started with it ignored. vfork shares the launcher's memory until the
/// exec, so no copy of it is made, and the child runs nothing of the
/// launcher's but the exec: no signal handler needs taking back, as the exec
/// resets them. execvp runs a script without "#!" under /bin/sh, as a shell
/// does.
int spawn(char** command, bool pipe_default, pid_t& pid) {
  static volatile int exec_error;
  exec_error = 0;
  pid = vfork();
  if (pid == 0) {
    if (pipe_default) signal(SIGPIPE, SIG_DFL);
    execvp(command[0], command);
    exec_error = errno;
    _exit(127);
  }
  if (pid < 0) return errno;
  if (exec_error) {
    waitpid(pid, nullptr, 0);
    return exec_error;
  }
  return 0;
}

/// Runs the program as a child and waits for it, passing the lines of the
/// relay on as they come, so that the run can be finished after it: the
/// count, the word on lost reports, the run directory.
int run(char** command, const run_options& options, run_protocol::run_counters* counters) {
  // A reader of the launcher's output that goes away is a lost target, said
  // at the end; the program's status stays its own.
  const bool pipe_default = signal(SIGPIPE, SIG_IGN) != SIG_IGN;
  forward_signals();
  relay lines;
  if ((options.count || options.where) && !lines.open(options.run_dir)) {
    fprintf(stderr, "abihost: cannot make the fifo for -c and -w in %s\n", options.run_dir.c_str());
    finish_run_directory(options.run_dir);
    return 2;
  }
  pid_t pid;
  if (const int error = spawn(command, pipe_default, pid)) {
    fprintf(stderr, "abihost: cannot run %s: %s\n", command[0], strerror(error));
    lines.close();
    finish_run_directory(options.run_dir);
    return 127;
  }
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  child_pidfd = pidfd;
  report_counts counted(options.json);
  const auto take = [&](const std::string& line) {
    if (options.count) return counted.add(line);
    write_to_report_target(options.json ? completed_json(line) : symbolized(line) + "\n", 1, counters);
  };
  // Without a pidfd (an old kernel), the child is looked at now and then.
  const int poll_timeout = pidfd >= 0 ? -1 : 50;
  int status = 0;
  for (;;) {
    pollfd wanted[2] = {{lines.descriptor(), POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (poll(wanted, 2, poll_timeout) < 0 && errno != EINTR) wanted[1].revents = POLLIN;  // wait plainly
    if (lines.active() && (wanted[0].revents & POLLIN)) lines.pass_on(take);
    if (pidfd >= 0 && !(wanted[1].revents & POLLIN)) continue;
    const pid_t ended = waitpid(pid, &status, pidfd >= 0 ? 0 : WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) {
      perror("abihost: waitpid");
      return 127;
    }
  }
  child_pidfd = -1;
  if (lines.active()) lines.pass_on(take);
  // Processes that outlive the program find no launcher from here on: under
  // -w they write their lines to the target themselves.
  lines.close();
  if (options.count) counted.print(counters ? processes_still_running(*counters, pid) : 0);
  if (counters) say_lost_reports(*counters, options.target_name);
  finish_run_directory(options.run_dir);
  end_like(status);
}
}  // namespace

int main(int argc, char** argv) {
  std::string output;
  bool output_given = false, trace = false, verbose = false, who = false, count = false, where = false;
  bool ipv4 = false, json = false;
  int string_size = 32;
  int opt;
  std::string profile = "linux";
  constexpr int json_option = 256;
  const option long_options[] = {{"profile", required_argument, nullptr, 'P'},
                                 {"json", no_argument, nullptr, json_option},
                                 {nullptr, 0, nullptr, 0}};
  while ((opt = getopt_long(argc, argv, "+ho:pcwTvs:P:4", long_options, nullptr)) != -1) {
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
      case '4':
        ipv4 = true;
        break;
      case json_option:
        json = true;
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
  if (json && trace) {
    fprintf(stderr, "abihost: --json writes reports, not the trace lines of -T\n");
    return 2;
  }
  if (output_given && output.empty()) {
    fprintf(stderr, "abihost: -o needs a file name\n");
    return 2;
  }

  const std::string audit = find_library(trace ? trace_audit_library : audit_library);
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
  setenv(ipv4_variable, flag_value(ipv4), 1);
  setenv(json_variable, flag_value(json), 1);
  announce_linked_rows();
  // Only this run's own: an outer run's relay or directory is not ours.
  unsetenv(relay_variable);
  unsetenv(run_dir_variable);
  run_options options;
  options.count = count;
  options.where = where;
  options.json = json;
  options.target_name = output.empty() ? "standard error" : output;
  if (count || where) {
    options.run_dir = make_run_directory();
    if (options.run_dir.empty()) {
      fprintf(stderr, "abihost: -c and -w need a directory for the run under TMPDIR or /tmp\n");
      return 2;
    }
  }
  return run(command, options, make_run_counters());
}
