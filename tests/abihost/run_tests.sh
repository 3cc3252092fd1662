#!/usr/bin/env bash
# End-to-end tests of abihost: each case compiles a small C program, runs it
# under abihost and checks what it reports and that its own behaviour is
# unchanged.
# Usage: run_tests.sh DIR_OF_ABIHOST CASE
. "$(dirname "${BASH_SOURCE[0]}")/harness.sh" "$1"

# build NAME [cc flags...] < source: NAME bound lazily and NAME.now with -z now.
build() {
  local name=$1
  shift
  compile "$name" "$@" && compile "$name.now" -Wl,-z,now "$@" <"$work/$name.c"
}

# run_both NAME EXPECTED [ABIHOST_OPTION...]: runs both builds under abihost -o
# and compares the reports.
run_both() {
  local name=$1 expected=$2 build
  shift 2
  for build in "$name" "$name.now"; do
    rm -f "$work/out"
    (cd "$work" && "$abihost" "$@" -o "$work/out" "./$build" >"$work/stdout" 2>"$work/stderr")
    printf '%s' "$expected" >"$work/expected"
    expect_same "$build reports" "$work/expected" "$work/out"
  done
}

case_files() {
  build files <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
int main(void) {
  umask(01022);
  umask(022);
  close(open("/etc/passwd", O_RDONLY));
  open("/etc/passwd", O_CREAT | O_EXCL | O_WRONLY, 0100644);
  close(creat("made", 010644));
  chmod("made", 0100644);
  mkdir("dir", 017777);
  struct stat st;
  stat("/etc/hostname", &st);
  stat("made", &st);
  link("made", "made2");
  return 0;
}
C
  run_both files 'umask(0001022): invalid mode
open: suspect open of /etc/passwd
open: suspect open of /etc/passwd
creat(path=made, mode=0010644): invalid mode
chmod(path=made, mode=0100644): invalid mode
mkdir(path=dir, mode=0017777): invalid mode
stat: suspect stat of /etc/hostname
'
}

case_network() {
  build network <<'C'
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
int main(void) {
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  socket(0, 0, 0);
  socket(AF_INET, 9 | SOCK_CLOEXEC, 0);
  struct sockaddr odd = {0};
  odd.sa_family = 25;
  bind(fd, &odd, sizeof odd);
  connect(fd, NULL, 0);
  sendto(fd, "x", 1, 0, NULL, 0);
  close(fd);
  return 0;
}
C
  run_both network 'socket: address family unspecified
socket: type unspecified
socket: unknown type (9)
bind: unknown address family (25)
bind: improperly initialized sockaddr structure
connect: no sockaddr structure
connect: improperly initialized sockaddr structure
sendto: no sockaddr structure
sendto: improperly initialized sockaddr structure
'
}

case_control() {
  build control <<'C'
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
extern int fcntl64(int, int, ...);
extern void* mmap64(void*, size_t, int, int, int, off_t);
int main(void) {
  ioctl(0, 0x5401, 0);
  ioctl(0, 0x7777, 0);
  ioctl(0, 0x5002, 0);
  fcntl(1, F_GETFD);
  fcntl(1, 42);
  fcntl64(1, 43);
  munmap(mmap64(0, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0), 4096);
  return 0;
}
C
  run_both control 'ioctl(fildes=0, request=0x00007777, arg): undefined request
ioctl(fildes=0, request=20482, arg): ptm(7D) usage of private request
fcntl(fildes=1, cmd=42, arg): unknown cmd
fcntl(fildes=1, cmd=43, arg): unknown cmd
mmap(addr=(nil), len=4096, prot=00000001, flags=00004022, fildes=-1, off=0): flags includes MAP_NORESERVE and MAP_PRIVATE
' --profile reference
}

# By this system's own numbers (the default), standard Linux requests and
# commands pass, and undefined ones are still reported.
build_linux_calls() {
  build linux_calls <<'C'
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
int main(void) {
  struct winsize ws;
  int n, on = 0;
  struct flock lock = {0};
  ioctl(0, TIOCGWINSZ, &ws);
  ioctl(0, FIONREAD, &n);
  ioctl(0, FIONBIO, &on);
  ioctl(0, TCGETS, 0);
  ioctl(0, 0x7777, 0);
  close(fcntl(1, F_DUPFD_CLOEXEC, 10));
  fcntl(1, F_GETLK, &lock);
  fcntl(1, 1131, 0);
  return 0;
}
C
}
case_linux_profile() {
  build_linux_calls
  run_both linux_calls 'ioctl(fildes=0, request=0x00007777, arg): undefined request
fcntl(fildes=1, cmd=1131, arg): unknown cmd
'
}
case_reference_profile() {
  build_linux_calls
  run_both linux_calls 'ioctl(fildes=0, request=0x00005413, arg): undefined request
ioctl(fildes=0, request=0x0000541b, arg): undefined request
ioctl(fildes=0, request=0x00005421, arg): undefined request
ioctl(fildes=0, request=0x00007777, arg): undefined request
fcntl(fildes=1, cmd=1030, arg): unknown cmd
fcntl(fildes=1, cmd=5, arg): unknown cmd
fcntl(fildes=1, cmd=1131, arg): unknown cmd
' -P reference
}

# mknod carries the file type in its mode: the reference interface counts the
# type bits as invalid, Linux only a type it does not know.
build_mknod_calls() {
  build mknod_calls <<'C'
#include <sys/stat.h>
int main(void) {
  mknod("p1", S_IFIFO | 0600, 0);
  mknod("f1", S_IFREG | 0644, 0);
  mknod("f2", 0644, 0);
  mknod("d1", S_IFDIR | 0755, 0);
  mknod("p2", S_IFIFO | S_IFCHR | 0600, 0);
  return 0;
}
C
}
case_mknod_linux() {
  build_mknod_calls
  run_both mknod_calls 'mknod(path=d1, mode=0040755, dev): invalid mode
mknod(path=p2, mode=0030600, dev): invalid mode
'
}
case_mknod_reference() {
  build_mknod_calls
  run_both mknod_calls 'mknod(path=p1, mode=0010600, dev): invalid mode
mknod(path=f1, mode=0100644, dev): invalid mode
mknod(path=d1, mode=0040755, dev): invalid mode
mknod(path=p2, mode=0030600, dev): invalid mode
' -P reference
}

# A prohibited row that is a link here (/sbin -> /usr/sbin on a merged /usr)
# is met by a path as written, never by where the row leads: /usr/sbin is a
# standard directory, and only /sbin in the program's text hard-codes /sbin.
build_exec_sbin() {
  build exec_sbin <<'C'
#include <unistd.h>
int main(void) {
  execv("/usr/sbin/no-such-tool", (char*[]){"x", 0});
  execv("/sbin/no-such-tool", (char*[]){"x", 0});
  execv("/usr/../sbin/no-such-tool", (char*[]){"x", 0});
  return 0;
}
C
}
case_exec_sbin() {
  [ -L /sbin ] || return 0
  build_exec_sbin
  local profile
  for profile in linux reference; do
    run_both exec_sbin 'execv: suspect exec of /sbin/no-such-tool in prohibited directory
execv: suspect exec of /usr/../sbin/no-such-tool in prohibited directory
' -P $profile
  done
}

# A shell looking for a command along a PATH that has /usr/sbin first
# examines /usr/sbin/sleep: nothing to report.
case_path_search() {
  rm -f "$work/out"
  (cd "$work" && PATH=/usr/sbin:/usr/bin:/sbin:/bin "$abihost" -o "$work/out" sh -c 'sleep 0')
  [ -e "$work/out" ] && ! grep -q sbin "$work/out" && pass "a PATH search through /usr/sbin: no report" || {
    fail "a PATH search through /usr/sbin reports"
    cat "$work/out"
  }
}

# The launcher tells every process which rows are links, and the probes go
# by that list: a process told that none is reads /sbin/TOOL as the
# /usr/sbin/TOOL it resolves to, and reports nothing.
case_linked_rows_handed_down() {
  local tool audit
  tool=$(ls /sbin | head -1)
  audit="$(dirname "$abihost")/abihost-audit.so"
  [ -L /sbin ] && [ -n "$tool" ] && [ -e "$audit" ] || return 0
  compile stat_path <<'C'
#include <sys/stat.h>
int main(int argc, char** argv) {
  struct stat st;
  return argc > 1 ? stat(argv[1], &st) != 0 : 2;
}
C
  (cd "$work" && "$abihost" ./stat_path "/sbin/$tool" 2>"$work/out")
  grep -qx "stat: suspect stat of /sbin/$tool" "$work/out" && pass "/sbin/$tool is reported" ||
    fail "/sbin/$tool is not reported"
  (cd "$work" && ABIHOST_LINKED_ROWS= LD_AUDIT="$audit" ./stat_path "/sbin/$tool" 2>"$work/out")
  [ ! -s "$work/out" ] && pass "a process goes by the launcher's list of linked rows" || {
    fail "the launcher's list of linked rows was not followed"
    cat "$work/out"
  }
}

# The launcher's list holds the rows that pass through a link here, found
# with a directory read in place of an lstat of each row: every row listed
# has a link on its way, and the links among the rows are all there.
case_linked_rows_listed() {
  local list row prefix linked part
  list=$("$abihost" -o /dev/null env | sed -n 's/^ABIHOST_LINKED_ROWS=//p')
  check "/dev/fd, a link, is listed" grep -Eq '(^|:)/dev/fd(:|$)' <<<"$list"
  if [ -L /sbin ]; then check "/sbin, a link, is listed" grep -Eq '(^|:)/sbin(:|$)' <<<"$list"; fi
  IFS=: read -ra rows <<<"$list"
  for row in "${rows[@]}"; do
    linked=no prefix=
    IFS=/ read -ra parts <<<"${row#/}"
    for part in "${parts[@]}"; do
      prefix="$prefix/$part"
      [ -L "$prefix" ] && linked=yes
    done
    check "$row passes through a link" [ "$linked" = yes ]
  done
}

case_signals() {
  build signals <<'C'
#include <signal.h>
#include <stdio.h>
static void handler(int sig) { (void)sig; }
int main(void) {
  struct sigaction act = {0};
  act.sa_handler = handler;
  sigaction(SIGUSR1, &act, NULL);
  act.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &act, NULL);
  signal(SIGUSR2, SIG_IGN);
  signal(SIGUSR2, handler);
  printf("%p\n", (void*)handler);
  return 0;
}
C
  for b in signals signals.now; do
    rm -f "$work/out"
    handler=$("$abihost" -o "$work/out" "$work/$b")
    printf 'sigaction(sig=10, act, oact): act->sa_flags does not include SA_RESTART\nsignal(sig=12, disp=%s): disp is not SIG_IGN or SIG_DFL\n' "$handler" >"$work/expected"
    expect_same "$b reports" "$work/expected" "$work/out"
  done
}

case_errno_kept() {
  build errno_kept <<'C'
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
int main(void) {
  struct stat st;
  errno = 0;
  int missing = stat("/etc/no-such-file-here", &st);
  int after_missing = errno;
  errno = 1234;
  umask(022);
  int after_silent = errno;
  errno = 1234;
  stat("/etc/hostname", &st);
  printf("%d %d %d %d\n", missing, after_missing, after_silent, errno);
  return 0;
}
C
  for b in errno_kept errno_kept.now; do
    "$work/$b" >"$work/plain"
    "$abihost" -o "$work/out" "$work/$b" >"$work/watched"
    expect_same "$b: errno as without abihost" "$work/plain" "$work/watched"
  done
}

case_quick_exit() {
  build quick_exit <<'C'
#include <sys/stat.h>
#include <unistd.h>
int main(void) { umask(01022); _exit(3); }
C
  rm -f "$work/out"
  "$abihost" -o "$work/out" "$work/quick_exit"
  status=$?
  printf 'umask(0001022): invalid mode\n' >"$work/expected"
  expect_same "a report reaches the file before _exit" "$work/expected" "$work/out"
  [ "$status" = 3 ] && pass "exit status is the command's" || fail "exit status $status, not 3"
}

case_threads() {
  build threads <<'C'
#include <pthread.h>
#include <sys/stat.h>
static void* run(void* arg) {
  for (int i = 0; i < 10000; ++i) umask(01022);
  return arg;
}
int main(void) {
  pthread_t t[8];
  for (int i = 0; i < 8; ++i) pthread_create(&t[i], 0, run, 0);
  for (int i = 0; i < 8; ++i) pthread_join(t[i], 0);
  return 0;
}
C
  rm -f "$work/out"
  "$abihost" -o "$work/out" "$work/threads"
  lines=$(wc -l <"$work/out")
  whole=$(grep -cx 'umask(0001022): invalid mode' "$work/out")
  [ "$lines" = 80000 ] && [ "$whole" = 80000 ] && pass "8 threads: 80000 whole lines" ||
    fail "8 threads: $lines lines, $whole whole"
}

case_trace_forks() {
  build forks <<'C'
#include <pthread.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>
static void* run(void* arg) { return arg; }
int main(void) {
  pthread_t t;
  pthread_create(&t, NULL, run, NULL);
  pthread_join(t, NULL);
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, NULL, 0);
  printf("%d %d\n", (int)getpid(), (int)pid);
  return 0;
}
C
  for v in "" -v; do
    rm -f "$work/out"
    read -r parent child < <("$abihost" -T $v -o "$work/out" "$work/forks")
    ok=1
    grep -Eq "^$parent pthread_create\(thread = 0x[0-9a-f]+, attr = 0x0, start_func = 0x[0-9a-f]+, arg3 = 0x0\) = 0x0$" "$work/out" || ok=0
    grep -qx "$parent fork() = 0x$(printf %x "$child")" "$work/out" || ok=0
    grep -qx "$child fork() = 0x0" "$work/out" || ok=0
    if [ -n "$v" ]; then
      grep -qx '  return = 0' "$work/out" || ok=0
      grep -qx "  return = $child" "$work/out" || ok=0
      grep -q '^  start_func = ' "$work/out" || ok=0
    else
      [ "$(wc -l <"$work/out")" = 3 ] || ok=0
    fi
    [ $ok = 1 ] && pass "-T $v: fork and pthread_create traced in both processes" || {
      fail "-T $v: fork and pthread_create"
      cat "$work/out"
    }
  done
}

case_fork_while_writing() {
  build fork_while_writing <<'C'
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
static volatile int done;
static void* writer(void* arg) {
  while (!done) umask(01022);
  return arg;
}
int main(void) {
  pthread_t t;
  pthread_create(&t, 0, writer, 0);
  for (int i = 0; i < 200; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      umask(02000);
      _exit(0);
    }
    waitpid(pid, 0, 0);
  }
  done = 1;
  pthread_join(t, 0);
  return 0;
}
C
  rm -f "$work/out"
  if timeout 120 "$abihost" -o "$work/out" "$work/fork_while_writing"; then
    children=$(grep -cx 'umask(0002000): invalid mode' "$work/out")
    broken=$(grep -cvx -e 'umask(0002000): invalid mode' -e 'umask(0001022): invalid mode' "$work/out")
    [ "$children" = 200 ] && [ "$broken" = 0 ] && pass "fork while another thread writes: no child stuck" ||
      fail "fork while writing: $children child lines, $broken broken lines"
  else
    fail "fork while another thread writes: timed out or failed"
  fi
}

case_exec_child() {
  build second <<'C'
#include <sys/stat.h>
int main(void) { umask(02000); return 0; }
C
  build exec_first <<'C'
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  (void)argc;
  umask(01000);
  pid_t pid = fork();
  if (pid == 0) {
    execl(argv[1], argv[1], (char*)0);
    _exit(127);
  }
  int status;
  waitpid(pid, &status, 0);
  return WEXITSTATUS(status);
}
C
  rm -f "$work/out"
  "$abihost" -o "$work/out" "$work/exec_first" "$work/second"
  printf 'umask(0001000): invalid mode\numask(0002000): invalid mode\n' >"$work/expected"
  sort "$work/out" >"$work/sorted"
  expect_same "fork and exec: the child program is watched too" "$work/expected" "$work/sorted"
}

# -c counts every report of every thread and child; -p names the process.
build_counted() {
  build counted <<'C'
#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
static void* run(void* a) { for (int i = 0; i < 1000; ++i) umask(01022); return a; }
int main(void) {
  pthread_t t[4];
  for (int i = 0; i < 4; ++i) pthread_create(&t[i], 0, run, 0);
  for (int i = 0; i < 4; ++i) pthread_join(t[i], 0);
  pid_t pid = fork();
  if (pid == 0) { umask(02000); umask(02000); _exit(0); }
  waitpid(pid, 0, 0);
  printf("%d %d\n", (int)getpid(), (int)pid);
  return 3;
}
C
}
case_count() {
  build_counted
  rm -f "$work/out"
  "$abihost" -c -o "$work/out" "$work/counted" >/dev/null
  status=$?
  printf 'abihost: reports of the run, by count\n      4000  umask(0001022): invalid mode\n         2  umask(0002000): invalid mode\n      4002  in all\n' >"$work/expected"
  expect_same "-c: one row per report with its count across threads and children" "$work/expected" "$work/out"
  [ "$status" = 3 ] && pass "-c: the exit status is the program's" || fail "-c: exit status $status"
}
case_name_processes() {
  build_counted
  rm -f "$work/out"
  read -r parent child < <("$abihost" -p -o "$work/out" "$work/counted")
  [ "$(grep -cx "$parent counted: umask(0001022): invalid mode" "$work/out")" = 4000 ] &&
    [ "$(grep -cx "$child counted: umask(0002000): invalid mode" "$work/out")" = 2 ] &&
    pass "-p: lines name the parent and the child apart" || fail "-p: lines do not name the processes"
}

# -w names the call site: function, file and line, in the program and in a
# library of the test's own; the library's call names the library.
# where [-c]
where() {
  local mode=${1-}
  cat >"$work/helper.c" <<'C'
#include <fcntl.h>
#include <unistd.h>
int helper_open(void) {
  int fd = open("/etc/passwd", O_RDONLY);
  return close(fd);
}
C
  cc -g -O0 -shared -fPIC -o "$work/libhelper.so" "$work/helper.c"
  cat >"$work/where.c" <<'C'
#include <sys/stat.h>
int helper_open(void);
int main(void) {
  umask(01022);
  return helper_open();
}
C
  cc -g -O0 -o "$work/where" "$work/where.c" -L"$work" -lhelper -Wl,-rpath,"$work"
  mkdir "$work/runs"
  rm -f "$work/out"
  TMPDIR="$work/runs" "$abihost" -w $mode -o "$work/out" "$work/where"
  [ -z "$(ls -A "$work/runs")" ] && pass "-w $mode: the run directory is gone at the end" ||
    fail "-w $mode: left $(ls -A "$work/runs")"
  if grep -Eq "^    at main \(where.c:4\) in $work/where\+0x[0-9a-f]+$" "$work/out" &&
    grep -Eq "^    at helper_open \(helper.c:4\) in $work/libhelper.so\+0x[0-9a-f]+$" "$work/out"; then
    pass "-w $mode: the call sites in the program and in its library"
  else
    fail "-w $mode: call sites"
    cat "$work/out"
  fi
}
case_where() { where; }
case_where_count() { where -c; }

# -w names the program by its own file, whatever argv[0] and the directory
# it was started from: a shell runs ../bg from a subdirectory.
case_where_relative_program() {
  cat >"$work/bg.c" <<'C'
#include <sys/stat.h>
int main(void) {
  umask(01022);
  return 0;
}
C
  cc -g -O0 -o "$work/bg" "$work/bg.c"
  mkdir -p "$work/sub"
  rm -f "$work/out"
  (cd "$work" && "$abihost" -w -o "$work/out" sh -c 'cd sub && ../bg')
  local program
  program=$(realpath "$work/bg")
  if grep -Eq "^    at main \(bg.c:3\) in $program\+0x[0-9a-f]+$" "$work/out"; then
    pass "-w: a program started by a relative path is named with function, file and line"
  else
    fail "-w: a program started by a relative path"
    cat "$work/out"
  fi
}

# Real programs of the base system: the same output and status with and without abihost.
# compare_program WHAT COMMAND...
compare_program() {
  mkdir -p "$work/tree/a/b" && printf 'c\nb\na\n' >"$work/tree/a/list" && echo x >"$work/tree/a/b/x"
  local what=$1
  shift
  (cd "$work" && "$@") >"$work/plain" 2>"$work/plain.err"
  local plain=$?
  (cd "$work" && "$abihost" -o "$work/reports" "$@") >"$work/watched" 2>"$work/watched.err"
  local watched=$?
  if [ $plain = $watched ] && cmp -s "$work/plain" "$work/watched" && cmp -s "$work/plain.err" "$work/watched.err"; then
    pass "$what: same output and status"
  else
    fail "$what: status $plain/$watched"
    diff "$work/plain" "$work/watched" | head -5
  fi
}
case_ls_etc() { compare_program "ls -la /etc" ls -la /etc; }
case_tar() { compare_program "tar" tar cf - -C "$work" tree; }
case_sort() { compare_program "sort" sort "$work/tree/a/list"; }
case_find() { compare_program "find" find /usr/include/linux -name '*.h'; }
case_cat_hostname() { compare_program "cat /etc/hostname" cat /etc/hostname; }
case_ls_spool() { compare_program "ls /var/spool" ls /var/spool; }

case_cat_reported() {
  rm -f "$work/reports"
  "$abihost" -o "$work/reports" cat /etc/hostname >/dev/null
  grep -qx 'open: suspect open of /etc/hostname' "$work/reports" && pass "cat /etc/hostname is reported" ||
    fail "cat /etc/hostname not reported"
}
case_ls_reported() {
  rm -f "$work/reports"
  "$abihost" -o "$work/reports" ls /var/spool >/dev/null
  grep -qx 'opendir: suspect open of directory /var/spool' "$work/reports" && pass "ls /var/spool is reported" ||
    fail "ls /var/spool not reported"
}

case_cannot_run() {
  "$abihost" "$work/no-such-program" 2>"$work/err"
  status=$?
  [ $status = 127 ] && grep -q "abihost: cannot run" "$work/err" && pass "a command that cannot run: 127" ||
    fail "a command that cannot run: status $status"
}
case_help() { "$abihost" -h >/dev/null && pass "abihost -h" || fail "abihost -h"; }
case_no_command() {
  "$abihost" >/dev/null 2>&1
  [ $? = 2 ] && pass "no command: usage, status 2" || fail "no command"
}

run_case "$2"
