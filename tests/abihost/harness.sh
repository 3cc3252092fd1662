# What the abihost end-to-end scripts share; sourced with the directory of
# abihost as $1. Sets abihost and work, counts passes and failures.
set -u
abihost="$(cd "$1" && pwd)/abihost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }

# The closing line CTest's reader and people read, and the status.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}
