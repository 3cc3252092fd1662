#!/usr/bin/env bash
# abihost under sandboxes, daemons, lost readers and exhausted resources:
# the program keeps its own status and output, and every report that could
# not be made or written is said once, with its target and reason.
# Usage: hostile.sh DIR_OF_ABIHOST CASE
. "$(dirname "${BASH_SOURCE[0]}")/harness.sh" "$1"
# A private TMPDIR: run directories are looked at.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

build_many_reports() {
  compile many_reports <<'C'
#include <stdio.h>
#include <sys/stat.h>
int main(void) {
  for (int i = 0; i < 2000; ++i) umask(01022);
  puts("finished");
  return 3;
}
C
}

# expect_run WHAT STATUS STDOUT_EXPECTED: after a run that left $status,
# $work/stdout and $work/stderr.
expect_run() {
  if [ "$status" = "$2" ] && [ "$(cat "$work/stdout")" = "$3" ]; then pass "$1: status and output"; else
    fail "$1: status $status, output $(head -c 200 "$work/stdout")"
    head -5 "$work/stderr"
  fi
}

# said WHAT LINE: the launcher said LINE exactly once on standard error.
said() {
  if [ "$(grep -cxF -- "$2" "$work/stderr")" = 1 ]; then pass "$1"; else
    fail "$1: not said once: $2"
    head -5 "$work/stderr"
  fi
}

build_seccomp() {
  compile seccomp <<'C'
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
/* argv[1]: kill or errno, for an openat the filter forbids; argv[2]:
   prctl or syscall, the way the filter goes in. */
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int kill = !strcmp(argv[1], "kill");
  struct sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kill ? SECCOMP_RET_KILL_PROCESS : SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {sizeof code / sizeof code[0], code};
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  if (!strcmp(argv[2], "syscall"))
    syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog);
  else
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog);
  struct stat st;
  printf("stat %d\n", stat("/etc/hostname", &st));
  umask(01022);
  if (!kill) {
    errno = 0;
    int fd = open("/etc/passwd", O_RDONLY);
    printf("open %d errno %d\n", fd, errno);
  }
  return 3;
}
C
}

# seccomp ACTION WAY REPORTS OPTION...: the same status and output as a
# plain run, and every report said lost to the filter.
seccomp() {
  local action=$1 way=$2 reports=$3 plain
  shift 3
  build_seccomp
  plain=$("$work/seccomp" "$action" "$way")
  "$abihost" "$@" "$work/seccomp" "$action" "$way" >"$work/stdout" 2>"$work/stderr"
  status=$?
  expect_run "seccomp $action through $way $*" 3 "$plain"
  said "seccomp $action through $way $*: the reports said" \
    "abihost: $reports reports could not be made: the program's seccomp filter"
}
case_seccomp_kill() { seccomp kill prctl 2 && seccomp kill syscall 2 -o "$work/out" && seccomp kill prctl 2 -c; }
case_seccomp_errno() { seccomp errno syscall 3 && seccomp errno prctl 3 -w && seccomp errno prctl 3 -o "$work/out"; }

# IPv4 calls under a filter: the watch reads nothing it could not read
# without a system call, and every report it could not make is said.
case_seccomp_ipv4() {
  compile seccomp_ipv4 <<'C'
#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
int main(void) {
  struct sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_process_vm_readv, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {sizeof code / sizeof code[0], code};
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog);
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  printf("bind %d\n", bind(s, (struct sockaddr*)&a, sizeof a));
  printf("bad bind %d\n", bind(s, (struct sockaddr*)8, sizeof a));
  socklen_t length = sizeof a;
  printf("name %d\n", getsockname(s, (struct sockaddr*)&a, &length));
  printf("addr %d\n", inet_addr("192.0.2.1") != 0);
  umask(01022);
  close(s);
  return 3;
}
C
  local plain options
  plain=$("$work/seccomp_ipv4")
  for options in "-4" "-4 -w" "-4 -c" "-4 --json -o $work/out"; do
    "$abihost" $options "$work/seccomp_ipv4" >"$work/stdout" 2>"$work/stderr"
    status=$?
    expect_run "seccomp, abihost $options" 3 "$plain"
    said "seccomp, abihost $options: the reports said" \
      "abihost: 5 reports could not be made: the program's seccomp filter"
  done
}

# A filter that allows opening but kills getcwd: the relative path's check
# must not ask for the working directory behind the program's back.
case_seccomp_getcwd() {
  compile seccomp_getcwd <<'C'
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
int main(void) {
  struct sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getcwd, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {sizeof code / sizeof code[0], code};
  if (chdir("/")) return 2;
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog);
  printf("open %d\n", open("sbin/abihost-no-such-file", O_RDONLY));
  return 3;
}
C
  local option
  for option in "" -w; do
    "$abihost" $option "$work/seccomp_getcwd" >"$work/stdout" 2>"$work/stderr"
    status=$?
    expect_run "getcwd killed ${option:-plain}" 3 "open -1"
  done
}

build_daemon() {
  compile daemon <<'C'
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
/* Starts a daemon the classic way and ends once the go-between has: the
   daemon, alone left running, reports a second later and writes down its
   parent. */
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (fork() == 0) {
    setsid();
    if (fork() == 0) {
      sleep(1);
      FILE* f = fopen(argv[1], "w");
      fprintf(f, "%d\n", (int)getppid());
      fclose(f);
      umask(01022);
      _exit(0);
    }
    _exit(0);
  }
  wait(NULL);
  umask(01022);
  puts("started");
  return 5;
}
C
}

# A daemon is nobody's child of abihost: the run ends with the program, and
# -c says the daemon's later reports are not counted; -w still writes them.
case_daemon_count() {
  build_daemon
  local started=$SECONDS
  "$abihost" -c "$work/daemon" "$work/parent" >"$work/stdout" 2>"$work/stderr" &
  local launcher=$!
  wait $launcher
  status=$?
  check "-c with a daemon: the run ends with the program" [ $((SECONDS - started)) -lt 1 -o ! -e "$work/parent" ]
  expect_run "-c with a daemon" 5 started
  said "-c with a daemon: reports of a running process not counted" \
    "abihost: 1 process of the run still running: reports made from now on are not counted"
  wait_until [ -s "$work/parent" ]
  check "-c with a daemon: its parent is not abihost" [ "$(cat "$work/parent")" != "$launcher" ]
}

case_daemon_where() {
  build_daemon
  "$abihost" -w -o "$work/out" "$work/daemon" "$work/parent" >"$work/stdout" 2>"$work/stderr"
  status=$?
  expect_run "-w with a daemon" 5 started
  wait_until [ -s "$work/parent" ]
  wait_until [ "$(grep -c '^umask(0001022): invalid mode$' "$work/out")" = 2 ]
  check "-w with a daemon: both reports reach the target" [ "$(grep -c '^umask(0001022): invalid mode$' "$work/out")" = 2 ]
  check "-w with a daemon: the daemon's site named by object and offset" grep -q "^    at .*daemon+0x" "$work/out"
}

# The reader of abihost's standard error goes away: the program's status.
case_reader_gone() {
  build_many_reports
  local option
  for option in -w -c -p; do
    "$abihost" $option "$work/many_reports" 2>&1 >/dev/null | head -c 100 >/dev/null
    status=${PIPESTATUS[0]}
    check "$option | head -c 100: the program's status" [ "$status" = 3 ]
  done
  check "no run directory left behind" [ -z "$(ls "$TMPDIR")" ]
}

# All descriptors used: the reports that need one are counted and said.
case_no_descriptor() {
  compile use_all_descriptors <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
int main(void) {
  int n = 0;
  while (open("/dev/null", O_RDONLY) >= 0) ++n;
  for (int i = 0; i < 3; ++i) umask(01022);
  printf("opened %s\n", n > 0 ? "some" : "none");
  return 4;
}
C
  local option target
  for option in "-o $work/out" -c -w; do
    rm -f "$work/out"
    (ulimit -n 64 && "$abihost" $option "$work/use_all_descriptors" >"$work/stdout" 2>"$work/stderr")
    status=$?
    expect_run "no free descriptor, $option" 4 "opened some"
    target=standard\ error
    [ "$option" = "-o $work/out" ] && target=$work/out
    said "no free descriptor, $option: said" "abihost: 3 reports could not be written to $target: no descriptor was free"
  done
}

# A full TMPDIR: -c counts in memory, every report.
case_full_tmpdir() {
  build_many_reports
  if ! unshare -m true 2>/dev/null; then return; fi
  mkdir -p "$work/full"
  unshare -m bash -c '
    mount -t tmpfs -o size=64k tmpfs "$1" && dd if=/dev/zero of="$1/fill" bs=4k 2>/dev/null
    TMPDIR=$1 "$2" -c "$3" >"$4/stdout" 2>"$4/stderr"' sh "$work/full" "$abihost" "$work/many_reports" "$work"
  status=$?
  expect_run "-c with a full TMPDIR" 3 finished
  check "-c with a full TMPDIR: every report counted" grep -qx '      2000  umask(0001022): invalid mode' "$work/stderr"
}

# abihost killed: the program runs on, nothing grows, and the next run of the
# same user removes the dead run's directory.
case_killed() {
  compile long_reports <<'C'
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
int main(void) {
  for (int i = 0; i < 300; ++i) { umask(01022); usleep(1000); }
  FILE* f = fopen("done", "w");
  fputs("done\n", f);
  fclose(f);
  return 0;
}
C
  local option launcher
  for option in -c -w; do
    rm -f "$work/done"
    (cd "$work" && exec "$abihost" $option "$work/long_reports" 2>/dev/null) &
    launcher=$!
    wait_until child_runs $launcher "$work/long_reports"
    kill -KILL $launcher
    wait $launcher 2>/dev/null
    for _ in $(seq 200); do [ -e "$work/done" ] && break; sleep 0.1; done
    check "$option, abihost killed: the program runs to its end" [ -e "$work/done" ]
    check "$option, abihost killed: nothing left growing" [ "$(du -s "$TMPDIR" | cut -f1)" -lt 64 ]
  done
  check "the dead runs' directories are there" [ "$(ls "$TMPDIR" | wc -l)" = 2 ]
  touch -d '1 minute ago' "$TMPDIR"/abihost.*
  mkdir -m 700 "$TMPDIR/abihost.keepme" "$TMPDIR/abihost.live00"
  touch -d '1 minute ago' "$TMPDIR/abihost.live00"
  # A live run holds its directory's lock until the check is made.
  (
    flock 9
    until [ -e "$work/release" ]; do sleep 0.01; done
  ) 9<"$TMPDIR/abihost.live00" &
  wait_until lock_held "$TMPDIR/abihost.live00"
  "$abihost" -c true 2>/dev/null
  check "the next run removes dead runs only" [ "$(cd "$TMPDIR" && ls | tr '\n' ' ')" = "abihost.keepme abihost.live00 " ]
  touch "$work/release"
  wait
}

lock_held() { ! flock -n "$1" true; }

# A fifo target: children that close every inherited descriptor (Python's
# subprocess does) still report.
case_fifo_subprocess() {
  build_many_reports
  command -v python3 >/dev/null || return
  mkfifo "$work/fifo"
  cat "$work/fifo" >"$work/fifo.out" &
  local reader=$!
  wait_until in_syscall $reader 257
  "$abihost" -o "$work/fifo" python3 -c 'import subprocess, sys; sys.exit(subprocess.run([sys.argv[1]], stdout=subprocess.DEVNULL).returncode)' "$work/many_reports"
  status=$?
  wait $reader
  check "-o FIFO with Python's subprocess: the child's status" [ "$status" = 3 ]
  check "-o FIFO with Python's subprocess: every report" [ "$(grep -c '^umask(0001022): invalid mode$' "$work/fifo.out")" = 2000 ]
}

# dlopen and dlmopen look for a library from their caller: its namespace
# (which the program's own symbols are in) and its RUNPATH. Through the
# probes, the caller must still be the program.
case_dlopen_from_the_program() {
  mkdir -p "$work/libs"
  printf 'extern int host_value;\nint lib_value(void) { return host_value + 1; }\n' >"$work/lookup.c"
  cc -shared -fPIC -o "$work/libs/liblookup.so" "$work/lookup.c" || return
  compile open_lookup -rdynamic -ldl '-Wl,-rpath,$ORIGIN/libs' <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
int host_value = 41;
int main(void) {
  void* handles[2] = {dlopen("liblookup.so", RTLD_NOW), dlmopen(LM_ID_BASE, "liblookup.so", RTLD_NOW)};
  for (int i = 0; i < 2; ++i) {
    if (!handles[i]) {
      printf("%s\n", dlerror());
      return 2;
    }
    int (*value)(void) = (int (*)(void))dlsym(handles[i], "lib_value");
    printf("%d\n", value());
  }
  return 4;
}
C
  local expected
  expected=$(printf '42\n42')
  for options in "" "-o $work/out" "-4 -w"; do
    # shellcheck disable=SC2086
    (cd / && "$abihost" $options "$work/open_lookup" >"$work/stdout" 2>"$work/stderr")
    status=$?
    expect_run "dlopen and dlmopen of a library that needs the program's symbols, under '$options'" 4 "$expected"
  done
}

# A libc.so.6 in the working directory is never loaded by the audit library.
case_foreign_libc() {
  build_many_reports
  mkdir -p "$work/shared"
  echo "not a library" >"$work/shared/libc.so.6"
  (cd "$work/shared" && "$abihost" -o "$work/out" "$work/many_reports" >"$work/stdout" 2>"$work/stderr")
  status=$?
  expect_run "a foreign libc.so.6 in the working directory" 3 finished
  check "a foreign libc.so.6: no loader error, every report" [ ! -s "$work/stderr" -a "$(wc -l <"$work/out")" = 2000 ]
  local audit
  audit="$(dirname "$abihost")/abihost-audit.so"
  [ -e "$audit" ] || audit=$(find "$(dirname "$abihost")/.." -name abihost-audit.so | head -1)
  local paths
  paths=$(readelf -d "$audit" | grep -E '\((RUNPATH|RPATH)\)')
  check "the audit library's RUNPATH has no empty entry" bash -c '! grep -Eq "\[:|::|:\]|\[\]" <<<"$1"' sh "$paths"
}

# A script without #! runs as under a shell.
case_script_without_interpreter() {
  printf 'echo "from the script $1"\nexit 6\n' >"$work/script"
  chmod +x "$work/script"
  "$abihost" "$work/script" one >"$work/stdout" 2>"$work/stderr"
  status=$?
  expect_run "a script without #!" 6 "from the script one"
}

run_case "$2"
