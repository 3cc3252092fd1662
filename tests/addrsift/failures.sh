#!/usr/bin/env bash
# A scan that fails never says Done: each way a tool, a pattern or a write
# can fail ends the run with status 2 and a message that names it, and a
# later -R, once the cause is gone, ends with exactly the files of a scan
# that never failed. A full disk is a small tmpfs in a private mount
# namespace, so nothing of the machine fills up.
set -uo pipefail
bin_dir=$(cd "$1" && pwd)

if [ "${2:-}" != --inside ]; then
  if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    exec unshare -m --propagation private bash "$0" "$bin_dir" --inside
  fi
  echo "note: the full-disk case is skipped: it needs root and a private mount namespace (unshare -m)"
fi
inside=$([ "${2:-}" = --inside ] && echo 1 || echo 0)

addrsift=$bin_dir/addrsift
report=$bin_dir/addrsift-report
work=$(mktemp -d)
trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

# 12 files with hits of both kinds, enough to pass a small file limit.
mkdir src
for i in $(seq -w 1 12); do
  for j in $(seq 1 12); do
    printf 'int address_%s_%s = AF_INET; /* a line long enough to fill the results quickly */\n' "$i" "$j"
    printf 'int s_%s_%s = socket(AF_INET6, SOCK_STREAM, 0);\n' "$i" "$j"
  done >"src/f$i.c"
done
printf 'AF_INET\nsocket\n' >good_patterns
printf 'AF_INET\nsocket(\n' >bad_patterns

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
state_of() { for f in ipv6.primary.results ipv6.secondary.results ipv6.skipped ipv6.all_files ipv6.last; do
  echo "== $f"; cat "$1/results/$f" 2>&1; done; }

# expect_failure NAME BASE REGEX COMMAND...: status 2, the message, no Done.
expect_failure() {
  local name=$1 base=$2 regex=$3; shift 3
  local status=0
  "$@" </dev/null >/dev/null 2>err || status=$?
  [ "$status" -eq 2 ] || fail "$name: status $status, not 2: $(cat err)"
  grep -Eq -- "$regex" err || fail "$name: no message matching $regex in: $(cat err)"
  ! grep -q Done err || fail "$name: says Done: $(cat err)"
}
# expect_identical NAME BASE REFERENCE COMMAND...: the resumed run ends with the reference's files.
expect_identical() {
  local name=$1 base=$2 reference=$3; shift 3
  local status=0
  printf 'y\ny\ny\n' | "$@" >/dev/null 2>err || status=$?
  [ "$status" -eq 0 ] || fail "$name: the resumed run ends with status $status: $(cat err)"
  [ "$(state_of "$base")" = "$reference" ] || fail "$name: the resumed run differs from an uninterrupted scan"
  [ "$failures" -eq "$before" ] && echo "ok: $name"
}
reference_scan() {  # reference_scan BASE ARGS...: the files of an uninterrupted scan, base removed after
  local base=$1; shift
  rm -rf "$base"
  "$addrsift" -f "$work/src" -r "$base" "$@" </dev/null >/dev/null 2>&1 || fail "reference scan $*"
  state_of "$base"
  rm -rf "$base"
}

# Invalid patterns: refused before anything is written, naming file and line.
for option in p s i x t; do
  before=$failures
  cp good_patterns "$work/patterns.in_use"
  ref=$(reference_scan "$work/base" -$option "$work/patterns.in_use")
  cp bad_patterns "$work/patterns.in_use"
  expect_failure "invalid -$option pattern" base \
    "^Invalid pattern in $work/patterns.in_use, line 2: Unmatched \( or \\\\\(\.  Terminating\.\.\.$" \
    "$addrsift" -f "$work/src" -r "$work/base" -$option "$work/patterns.in_use"
  [ ! -e base ] || fail "invalid -$option pattern: the base was written"
  cp good_patterns "$work/patterns.in_use"
  expect_identical "invalid -$option pattern" base "$ref" \
    "$addrsift" -f "$work/src" -r "$work/base" -$option "$work/patterns.in_use" -R
  rm -rf base
done

# A pattern copy that cannot be read on a resume.
before=$failures
ref=$(reference_scan "$work/base")
"$addrsift" -f "$work/src" -r "$work/base" </dev/null >/dev/null 2>&1
mv base/config/primary_strings primary_strings.kept && mkdir base/config/primary_strings
expect_failure "unreadable pattern file" base \
  "^Cannot read $work/base/config/primary_strings: Is a directory\.  Terminating\.\.\.$" \
  "$addrsift" -f "$work/src" -r "$work/base" -R
rmdir base/config/primary_strings && mv primary_strings.kept base/config/primary_strings
expect_identical "unreadable pattern file" base "$ref" "$addrsift" -f "$work/src" -r "$work/base" -R
rm -rf base

# Tools: no cpp, a cpp that fails, no file(1). Each PATH holds the rest.
mkdir nocpp failingcpp nofile
ln -s "$(command -v file)" nocpp/file
ln -s "$(command -v file)" failingcpp/file
printf '#!/bin/sh\nexit 3\n' >failingcpp/cpp && chmod +x failingcpp/cpp
ln -s "$(command -v cpp)" nofile/cpp
# /usr/bin/egrep runs grep from PATH.
for dir in nocpp failingcpp nofile; do ln -s "$(command -v grep)" $dir/grep; done
tool_case() {  # tool_case NAME PATH REGEX
  before=$failures
  ref=$(reference_scan "$work/base")
  expect_failure "$1" base "$3" env PATH="$2" "$addrsift" -f "$work/src" -r "$work/base"
  expect_identical "$1" base "$ref" "$addrsift" -f "$work/src" -r "$work/base" -R
  rm -rf base
}
tool_case "no cpp on PATH" "$work/nocpp" "^Cannot find cpp on PATH, which addrsift-cpp runs for /usr/ccs/lib/cpp -BP\.$"
tool_case "a failing cpp" "$work/failingcpp" \
  "^Cannot process file $work/src/f[0-9]+\.c\.  Cannot find /usr/bin/sed and/or /usr/ccs/lib/cpp -BP\.$"
# Only the command pipeline runs file(1); the built-in engine reads types itself.
export ADDRSIFT_ENGINE=commands
tool_case "no file(1) on PATH" "$work/nofile" \
  "^Cannot test the type of $work/src/f[0-9]+\.c: file -b '-' ended with status 127\.  Terminating\.\.\.$"
unset ADDRSIFT_ENGINE

# A file size limit: the results are cut, the report refuses the base.
before=$failures
ref=$(reference_scan "$work/base")
expect_failure "ulimit -f" base \
  "Cannot write $work/base/results/ipv6\.(primary|secondary)\.results: File too large\.  Terminating\.\.\.$" \
  bash -c 'trap "" XFSZ; ulimit -f 8; exec "$@"' limited "$addrsift" -f "$work/src" -r "$work/base"
status=0; "$report" --fail-on primary base >text 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "ulimit -f: the report of the broken base exits $status, not 2"
grep -q "^The scan is incomplete" text || fail "ulimit -f: the text report does not say the scan is incomplete"
"$report" --format sarif base 2>/dev/null | grep -q '"invocations":\[{"executionSuccessful":false,"toolExecutionNotifications"' ||
  fail "ulimit -f: the SARIF report does not mark the run failed"
"$report" --fail-on never base >/dev/null 2>&1 || fail "ulimit -f: --fail-on never fails"
expect_identical "ulimit -f" base "$ref" "$addrsift" -f "$work/src" -r "$work/base" -R
"$report" --format sarif base 2>/dev/null | grep -q '"invocations":\[{"executionSuccessful":true}\]' ||
  fail "ulimit -f: the SARIF report of the finished base is not successful"

# A full disk, then space freed.
if [ "$inside" -eq 1 ]; then
  before=$failures
  # One file whose hits are written in several pieces, the disk full in any.
  for j in $(seq 1 1200); do
    printf 'int many_%s = AF_INET; /* a file with more hits than one piece of the results holds */\n' "$j"
  done >src/f13.c
  mkdir small
  mount -t tmpfs -o size=4m portkit-small small
  ref=$(reference_scan "$work/small/base")
  mount -o remount,size=40k small
  expect_failure "full tmpfs" small/base \
    "Cannot write $work/small/base/(results|config)/[a-z_.0-9]+: No space left on device\.  Terminating\.\.\.$" \
    "$addrsift" -f "$work/src" -r "$work/small/base"
  mount -o remount,size=4m small
  expect_identical "full tmpfs" small/base "$ref" "$addrsift" -f "$work/src" -r "$work/small/base" -R

  # The HTML page keeps its hits in a temporary file: a full /tmp leaves
  # the page without them, and the report must not pass for whole. The
  # work directory (and a copy of the report, whose build tree may lie
  # under /tmp too) stays reachable as the current one under the new /tmp.
  status=0
  cp "$report" ./report-copy
  (mount -t tmpfs -o size=4k portkit-tmp /tmp && dd if=/dev/zero of=/tmp/fill bs=4k 2>/dev/null
   ./report-copy --format html base >page.html 2>page.err) || status=$?
  [ "$status" -eq 2 ] || fail "full /tmp: the HTML report exits $status, not 2"
  grep -q "no room in a temporary file for the hits" page.err || fail "full /tmp: the HTML report does not say why"
  umount /tmp 2>/dev/null
fi

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
