# What the abihost end-to-end scripts share. A script defines one function
# case_NAME for each case, sources this with the directory of abihost as $1
# and ends with run_case "$2"; CTest registers one test per case_ function.
# Sets abihost and work, counts passes and failures.
set -u
abihost="$(cd "$1" && pwd)/abihost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }

# check WHAT CONDITION...
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# expect_same WHAT EXPECTED_FILE ACTUAL_FILE
expect_same() {
  if cmp -s "$2" "$3"; then pass "$1"; else
    fail "$1"
    diff "$2" "$3" | head -20
  fi
}

# Compiled programs are kept by content, so that cases sharing a program
# (and runs of the same case) compile it once.
programs=${ABIHOST_TEST_PROGRAMS:-$work/programs}
mkdir -p "$programs"
compiler=$(cc -dumpfullversion 2>/dev/null)

# compile NAME [cc flags...] < source: $work/NAME from $work/NAME.c.
compile() {
  local name=$1 key cached made
  shift
  cat >"$work/$name.c"
  key=$({ printf '%s\n' "$compiler" "$*"; cat "$work/$name.c"; } | sha1sum | cut -c1-40)
  cached="$programs/$key"
  if [ ! -x "$cached" ]; then
    made=$(mktemp "$programs/.made.XXXXXX") || return 1
    if cc -O1 -pthread -o "$made" "$work/$name.c" "$@" && chmod 755 "$made"; then
      mv -f "$made" "$cached"
    else
      rm -f "$made"
      return 1
    fi
  fi
  cp "$cached" "$work/$name"
}

# The closing line CTest's reader and people read, and the status: 77 (a
# skip) when the case had nothing to check here.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ] || return 1
  [ "$passed" != 0 ] || return 77
}

# wait_until CONDITION...: polls until the condition holds (a state, never
# a time); after a minute of polls the case fails.
wait_until() {
  local polls=0
  until "$@"; do
    polls=$((polls + 1))
    if [ $polls -ge 6000 ]; then
      fail "waited a minute for: $*"
      return 1
    fi
    sleep 0.01
  done
}

# in_syscall PID NUMBER: the process waits in that system call (x86-64
# numbers: 34 pause, 257 openat).
in_syscall() { [ "$(cut -d' ' -f1 "/proc/$1/syscall" 2>/dev/null)" = "$2" ]; }

# child_runs PID PROGRAM: a child of the process runs the program.
child_runs() {
  local child
  for child in $(cat "/proc/$1/task/$1/children" 2>/dev/null); do
    [ "$(readlink "/proc/$child/exe")" = "$2" ] && return 0
  done
  return 1
}

# child_in_syscall PID NUMBER: a child of the process waits in that call.
child_in_syscall() {
  local child
  for child in $(cat "/proc/$1/task/$1/children" 2>/dev/null); do
    in_syscall "$child" "$2" && return 0
  done
  return 1
}

# run_case NAME: runs case_NAME in the scratch directory, so that nothing a
# program writes lands where the test was started; the status is the case's.
run_case() {
  if ! declare -F "case_$1" >/dev/null; then
    echo "no case $1"
    return 2
  fi
  cd "$work" || return 2
  "case_$1"
  finish
}
