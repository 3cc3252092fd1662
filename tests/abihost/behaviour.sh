#!/usr/bin/env bash
# A watched program behaves exactly as without abihost: the same output,
# files and exit status, under signal handlers, descriptor juggling, a
# closed standard error, a reader that goes away and bad pointers. Each case
# is a small C program run twice, plainly and under abihost.
# Usage: behaviour.sh DIR_OF_ABIHOST CASE
. "$(dirname "${BASH_SOURCE[0]}")/harness.sh" "$1"

# What a run left: its status, its output and every file it wrote.
snapshot() {  # snapshot DIR STATUS
  (cd "$1" && echo "status $2" && cat stdout && find . -type f ! -name stdout | sort | while IFS= read -r f; do
    echo "== $f"
    cat "$f"
  done)
}

# same_behaviour WHAT SHELL_COMMAND: runs the command (with $prog for the
# program under test) in two fresh directories, plainly and with $watch in
# front, and compares what each left behind.
same_behaviour() {
  local what=$1 command=$2 status
  rm -rf "$work/plain" "$work/watched" && mkdir "$work/plain" "$work/watched"
  (cd "$work/plain" && watch="" timeout 60 bash -c "$command" >stdout 2>/dev/null)
  status=$?
  snapshot "$work/plain" $status >"$work/plain.txt"
  (cd "$work/watched" && watch="$abihost -o $work/reports" timeout 60 bash -c "$command" >stdout 2>/dev/null)
  status=$?
  snapshot "$work/watched" $status >"$work/watched.txt"
  if cmp -s "$work/plain.txt" "$work/watched.txt"; then pass "$what"; else
    fail "$what"
    diff "$work/plain.txt" "$work/watched.txt" | head -10
  fi
}

case_handler_reports() {
  compile handler_reports <<'C'
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
static volatile sig_atomic_t ticks;
static void on_alarm(int sig) {
  (void)sig;
  close(open("/etc/passwd", O_RDONLY));
  umask(01022);
  ++ticks;
}
int main(void) {
  struct sigaction act = {0};
  act.sa_handler = on_alarm;
  act.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &act, NULL);
  struct itimerval every = {{0, 50}, {0, 50}};  /* 20 kHz */
  setitimer(ITIMER_REAL, &every, NULL);
  for (int i = 0; i < 20000; ++i) umask(01022);
  struct itimerval stop = {{0, 0}, {0, 0}};
  setitimer(ITIMER_REAL, &stop, NULL);
  puts(ticks > 0 ? "done" : "no ticks");
  return 0;
}
C
  rm -f "$work/reports"
  same_behaviour "a signal handler reporting at 20 kHz: no hang" '$watch '"$work"'/handler_reports'
  broken=$(grep -cvx -e 'umask(0001022): invalid mode' -e 'open: suspect open of /etc/passwd' "$work/reports")
  check "a signal handler reporting at 20 kHz: no spliced line" [ "$broken" = 0 ]
}

build_juggler() {
  compile juggler <<'C'
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
int main(void) {
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  for (int i = 0; i < 600; ++i) {
    char name[32];
    snprintf(name, sizeof name, "f%03d", i);
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    umask(01022);
    dprintf(fd, "data %d\n", i);
  }
  int log = open("log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(log, 2);
  close(open("/etc/passwd", O_RDONLY));
  write(2, "mine\n", 5);
  return 0;
}
C
}
case_juggler() {
  build_juggler
  same_behaviour "descriptors closed, reused and dup2'd onto standard error" '$watch '"$work"'/juggler'
}
case_juggler_stderr() {
  build_juggler
  same_behaviour "the same, reporting to standard error" '${watch%% -o*} '"$work"'/juggler 2>/dev/null'
}

case_high_descriptors() {
  same_behaviour "bash: exec 500>file and 1023>file" '$watch bash -c '"'"'exec 500>f500 1023>f1023; echo hi >&500; echo ho >&1023; ls /var/spool >/dev/null; cat f500 f1023'"'"
}

case_closed_stderr() {
  compile closed_stderr <<'C'
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
int main(void) {
  int fd = open("data", O_WRONLY | O_CREAT | O_TRUNC, 0644); /* takes descriptor 2 */
  umask(01022);
  close(open("/etc/passwd", O_RDONLY));
  write(fd, "payload\n", 8);
  return fd;
}
C
  same_behaviour "standard error closed at start" '${watch%% -o*} '"$work"'/closed_stderr 2>&-'
}

build_many_reports() {
  compile many_reports <<'C'
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
int main(void) {
  for (int i = 0; i < 2000; ++i) umask(01022);
  close(open("finished", O_WRONLY | O_CREAT, 0644));
  return 7;
}
C
}
case_reader_gone() {
  build_many_reports
  same_behaviour "a reader that goes away: no SIGPIPE" '${watch%% -o*} '"$work"'/many_reports 2>&1 | head -1 >/dev/null; echo "${PIPESTATUS[0]}"'
}

case_bad_pointers() {
  compile bad_pointers <<'C'
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#define SHOW(call) do { errno = 0; long r = (long)(call); printf("%s = %ld, errno %d\n", #call, r, errno); } while (0)
int main(void) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  struct sockaddr_in in = {0};
  in.sin_family = AF_INET;
  SHOW(connect(fd, (struct sockaddr*)8, 16));
  SHOW(bind(fd, (struct sockaddr*)&in, 1));
  SHOW(sendto(fd, "x", 1, 0, (struct sockaddr*)8, 16));
  SHOW(open((const char*)8, O_CREAT | O_WRONLY, 0100644));
  struct stat st;
  SHOW(stat((const char*)8, &st));
  SHOW(mkdir((const char*)8, 017777));
  return 0;
}
C
  same_behaviour "bad and short pointers: the bare call's error, no crash" '$watch '"$work"'/bad_pointers'
}

case_big_map() {
  compile big_map <<'C'
#include <sys/mman.h>
int main(void) {
  void* p = mmap(0, 3UL << 30, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED;
}
C
  rm -f "$work/reports"
  "$abihost" -o "$work/reports" "$work/big_map"
  check "a 3 GiB mapping shows its true length" grep -q 'len=3221225472,' "$work/reports"
}

build_list_fds() {
  compile list_fds <<'C'
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
int main(void) {
  DIR* d = opendir("/proc/self/fd");
  struct dirent* e;
  while ((e = readdir(d)))
    if (e->d_name[0] != '.' && atoi(e->d_name) != dirfd(d)) printf("%s\n", e->d_name);
  closedir(d);
  return 0;
}
C
}
case_own_descriptors() {
  build_list_fds
  same_behaviour "the program finds only its own descriptors (-o file)" '$watch '"$work"'/list_fds | sort -n'
}
case_own_descriptors_stderr() {
  build_list_fds
  same_behaviour "the program finds only its own descriptors (standard error)" '${watch%% -o*} '"$work"'/list_fds | sort -n'
}

# The launcher checks -o before the program starts.
refused() {  # refused WHAT TARGET
  rm -f "$work/ran"
  timeout 10 "$abihost" -o "$2" touch "$work/ran" 2>"$work/err"
  local status=$?
  if [ $status = 2 ] && [ ! -e "$work/ran" ] && grep -q '^abihost: ' "$work/err"; then pass "-o $1: refused"; else
    fail "-o $1: status $status"
    cat "$work/err"
  fi
}
case_refuse_fifo_without_reader() {
  mkfifo "$work/fifo"
  refused "a fifo without a reader" "$work/fifo"
}
case_refuse_empty_name() { refused "an empty name" ""; }
case_refuse_directory() { refused "a directory" "$work"; }
case_refuse_missing_directory() { refused "a file in a missing directory" "$work/missing/out"; }

case_fifo_with_reader() {
  build_many_reports
  mkfifo "$work/fifo"
  cat "$work/fifo" >"$work/fifo.out" &
  reader=$!
  wait_until in_syscall $reader 257
  "$abihost" -o "$work/fifo" "$work/many_reports"
  status=$?
  wait $reader
  check "-o a fifo with a reader: every line arrives" [ "$status" = 7 -a "$(wc -l <"$work/fifo.out")" = 2000 ]
}

case_full_disk() {
  build_many_reports
  "$abihost" -o /dev/full "$work/many_reports" 2>"$work/err"
  status=$?
  check "-o /dev/full: the program runs to its end" [ "$status" = 7 ]
  check "-o /dev/full: every lost report counted and said once" [ "$(grep -c '^abihost: 2000 reports could not be written to /dev/full: No space left on device$' "$work/err")" = 1 ]
}

case_descriptor_limit() {
  build_many_reports
  rm -f "$work/reports"
  (ulimit -n 64 && "$abihost" -o "$work/reports" "$work/many_reports")
  check "a descriptor limit of 64: every report" [ "$(wc -l <"$work/reports")" = 2000 ]
}

# With no descriptor free, a path check resolves the path itself, without
# the kernel's walk through a descriptor: each path is judged as with one,
# through links, relative paths, "..", a non-directory and a link loop.
case_paths_without_descriptors() {
  compile stat_paths <<'C'
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
int main(int argc, char** argv) {
  if (atoi(argv[1])) {
    struct rlimit few = {16, 16};
    setrlimit(RLIMIT_NOFILE, &few);
    while (dup(0) >= 0) {
    }
  }
  struct stat st;
  for (int i = 2; i < argc; ++i) stat(argv[i], &st);
  return 0;
}
C
  mkdir -p "$work/paths/dir" && touch "$work/paths/plain"
  ln -sfn /etc "$work/paths/etc"
  ln -sfn etc "$work/paths/to_etc"
  ln -sfn ../to_etc/hostname "$work/paths/dir/hostname"
  ln -sfn loop "$work/paths/loop"
  ln -sfn "$work/paths/plain" "$work/paths/dir/plain"
  local paths=("$work/paths/etc/hostname" to_etc/hostname dir/hostname "dir/../etc" "$work/paths/dir/../plain"
    "/etc/hostname/.." "$work/paths/loop/x" "$work/paths/plain" "dir/plain" "$work/paths/missing/x" "//etc//./hostname/")
  (cd "$work/paths" && "$abihost" "$work/stat_paths" 0 "${paths[@]}" 2>"$work/with_descriptors")
  (cd "$work/paths" && "$abihost" "$work/stat_paths" 1 "${paths[@]}" 2>"$work/without_descriptors")
  check "paths through /etc are reported" grep -q "stat: suspect stat of dir/hostname" "$work/with_descriptors"
  expect_same "no free descriptor: every path judged as with one" "$work/with_descriptors" "$work/without_descriptors"
}

case_nested() {
  build_many_reports
  rm -f "$work/reports"
  "$abihost" -o "$work/reports" "$abihost" -o "$work/reports" "$work/many_reports"
  check "abihost under abihost: each report once" [ "$(wc -l <"$work/reports")" = 2000 ]
}

case_static_program() {
  build_many_reports
  if cc -static -o "$work/static" "$work/many_reports.c" 2>/dev/null; then
    "$abihost" "$work/static" 2>"$work/err"
    status=$?
    check "a static program runs, and abihost says it is not watched" \
      [ $status = 7 -a "$(grep -c 'is statically linked: its calls will not be watched' "$work/err")" = 1 ]
  fi
}

# A signal sent to abihost reaches the program; its death is abihost's.
case_sigterm() {
  compile sleeper <<'C'
#include <unistd.h>
int main(void) { pause(); return 0; }
C
  "$abihost" "$work/sleeper" &
  launcher=$!
  wait_until child_in_syscall $launcher 34
  kill -TERM $launcher
  wait $launcher
  check "SIGTERM to abihost ends the program the same way" [ $? = $((128 + 15)) ]
}

# watched_like_plain WHAT RUNS PROGRAM [ARG...]: runs the program plainly,
# then RUNS times at once under abihost with each option set of
# $option_sets (one per line; FILE stands for a report file of the run's
# own), each within a time limit: the same status and output every time,
# and in the file only lines that match $report_lines.
watched_like_plain() {
  local what=$1 runs=$2 options expected run bad
  shift 2
  expected=$(cd "$work" && timeout 20 "$@" 2>/dev/null; echo "status $?")
  while IFS= read -r options; do
    rm -f "$work"/reports.* "$work"/result.*
    for ((run = 0; run < runs; ++run)); do
      (cd "$work" && timeout 20 "$abihost" ${options//FILE/$work/reports.$run} "$@" 2>/dev/null
        echo "status $?") >"$work/result.$run" &
    done
    wait
    bad=0
    for ((run = 0; run < runs; ++run)); do
      if [ "$(cat "$work/result.$run")" != "$expected" ]; then
        bad=1
        echo "run $run: $(cat "$work/result.$run")"
      elif [ -s "$work/reports.$run" ] && grep -qvE "$report_lines" "$work/reports.$run"; then
        bad=1
        grep -vE "$report_lines" "$work/reports.$run" | head -3
      fi
    done
    [ $bad = 0 ] && pass "$what, abihost $options" || fail "$what, abihost $options"
  done <<<"$option_sets"
}

# A handler that makes reported calls while main makes them too: finding a
# report's call site (-w) takes no lock the interrupted code may hold.
case_handler_call_sites() {
  compile handler_call_sites <<'C'
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
static volatile sig_atomic_t ticks;
static void on_alarm(int sig) {
  (void)sig;
  umask(01022);
  ++ticks;
}
int main(void) {
  struct sigaction act = {0};
  act.sa_handler = on_alarm;
  act.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &act, NULL);
  struct itimerval every = {{0, 100}, {0, 100}};  /* 10 kHz */
  setitimer(ITIMER_REAL, &every, NULL);
  for (int i = 0; i < 100 || ticks < 20; ++i) umask(01022);
  struct itimerval stop = {{0, 0}, {0, 0}};
  setitimer(ITIMER_REAL, &stop, NULL);
  puts("done");
  return 0;
}
C
  report_lines='^(umask\(0001022\): invalid mode|    at .*)$'
  option_sets='-w
-w -c
-w -o FILE'
  watched_like_plain "reports with call sites from a handler at 10 kHz" 20 "$work/handler_call_sites"
}

# A handler on a small alternate stack makes reported and silent watched
# calls at a high rate: a report fits in what such a stack leaves.
case_small_signal_stack() {
  compile small_signal_stack <<'C'
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
static volatile sig_atomic_t ticks;
static void on_alarm(int sig) {
  (void)sig;
  umask(01022);
  umask(022);
  fchmod(-1, 0100755);
  fchmod(-1, 0644);
  ++ticks;
}
int main(int argc, char** argv) {
  size_t size = argc > 1 ? (size_t)atol(argv[1]) : (size_t)sysconf(_SC_MINSIGSTKSZ) + 2048;
  stack_t alternate = {.ss_sp = malloc(size), .ss_size = size};
  sigaltstack(&alternate, NULL);
  /* Bound before the handler runs: the linker's first binding needs more
     stack than the smaller of these leaves, with or without abihost. */
  umask(022);
  fchmod(-1, 0644);
  struct sigaction act = {0};
  act.sa_handler = on_alarm;
  act.sa_flags = SA_RESTART | SA_ONSTACK;
  sigaction(SIGALRM, &act, NULL);
  struct itimerval every = {{0, 100}, {0, 100}};
  setitimer(ITIMER_REAL, &every, NULL);
  for (int i = 0; i < 300 || ticks < 50; ++i) umask(01022);
  struct itimerval stop = {{0, 0}, {0, 0}};
  setitimer(ITIMER_REAL, &stop, NULL);
  printf("done after %s\n", ticks >= 50 ? "50 ticks or more" : "too few ticks");
  return 3;
}
C
  report_lines='^(([0-9]+ small_signal_stack: )?(umask\(0001022\)|fchmod\(fildes=-1, mode=0100755\)): invalid mode|    at .*|abihost: reports of the run, by count|  +[0-9]+  .*)$'
  option_sets='-o FILE

-w
-w -o FILE
-c
-c -o FILE
-p -o FILE
-T -o FILE
-T'
  watched_like_plain "a handler on a stack of MINSIGSTKSZ + 2 KiB" 2 "$work/small_signal_stack"
  watched_like_plain "a handler on an 8 KiB stack" 2 "$work/small_signal_stack" 8192
}

# The same with the IPv4 watch: IPv4 calls of a handler on a small stack
# beside those of the interrupted code, with their call sites and as JSON.
case_ipv4_small_signal_stack() {
  compile ipv4_small_signal_stack <<'C'
#include <arpa/inet.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
static volatile sig_atomic_t ticks;
static void on_alarm(int sig) {
  (void)sig;
  unsigned char a[16];
  inet_pton(AF_INET, "192.0.2.1", a);
  inet_pton(AF_INET6, "::1", a);
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s >= 0) close(s);
  ++ticks;
}
int main(void) {
  size_t size = (size_t)sysconf(_SC_MINSIGSTKSZ) + 2048;
  stack_t alternate = {.ss_sp = malloc(size), .ss_size = size};
  sigaltstack(&alternate, NULL);
  struct in_addr a;
  /* Bound before the handler runs, as in the case above. */
  inet_pton(AF_INET, "192.0.2.1", &a);
  close(socket(AF_INET, SOCK_DGRAM, 0));
  struct sigaction act = {0};
  act.sa_handler = on_alarm;
  act.sa_flags = SA_RESTART | SA_ONSTACK;
  sigaction(SIGALRM, &act, NULL);
  struct itimerval every = {{0, 100}, {0, 100}};
  setitimer(ITIMER_REAL, &every, NULL);
  for (int i = 0; i < 300 || ticks < 50; ++i) inet_pton(AF_INET, "192.0.2.2", &a);
  struct itimerval stop = {{0, 0}, {0, 0}};
  setitimer(ITIMER_REAL, &stop, NULL);
  printf("done after %s\n", ticks >= 50 ? "50 ticks or more" : "too few ticks");
  return 3;
}
C
  report_lines='^(socket\(AF_INET, SOCK_DGRAM\): an IPv4 socket|inet_pton\(AF_INET\): IPv4 address text|sigaction\(sig=14, act, oact\): .*|    at .*|abihost: reports of the run, by count|  +[0-9]+  .*|\{"pid":[0-9]+,"program":"ipv4_small_signal_stack",.*\}|\{"program":"ipv4_small_signal_stack",.*"count":[0-9]+.*\})$'
  option_sets='-4 -o FILE
-4 -w
-4 -w -o FILE
-4 -c -o FILE
-4 --json -o FILE
-4 -w --json -o FILE
-4 -c --json -o FILE'
  check "the program alone runs to its end" \
    [ "$(cd "$work" && ./ipv4_small_signal_stack; echo "status $?")" = "done after 50 ticks or more
status 3" ]
  watched_like_plain "IPv4 calls from a handler on a stack of MINSIGSTKSZ + 2 KiB" 2 "$work/ipv4_small_signal_stack"
}

run_case "$2"
