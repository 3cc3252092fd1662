#!/usr/bin/env bash
# The default results base lies in a /tmp that every user can write. Another
# user who plants it, or a link in it, must neither steer the scan's writes
# nor feed it a file list. Runs in a private mount namespace with its own
# /tmp, as two unprivileged users, so the machine's /tmp is never touched.
set -euo pipefail
bin_dir=$1

if [ "${2:-}" != --inside ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "SKIP: needs root and a private mount namespace (unshare -m)"
    exit 77
  fi
  exec unshare -m --propagation private bash "$0" "$bin_dir" --inside
fi

# The build may itself lie under /tmp, which the new mount hides: the
# programs are opened before it and copied in after.
exec 3<"$bin_dir/addrsift" 4<"$bin_dir/addrsift-cpp"
mount -t tmpfs -o mode=1777 portkit-tmp /tmp
mkdir /tmp/bin
cat <&3 >/tmp/bin/addrsift
cat <&4 >/tmp/bin/addrsift-cpp
exec 3<&- 4<&-
chmod 755 /tmp/bin /tmp/bin/*

victim=4102 attacker=4101
as() { local uid=$1; shift; setpriv --reuid="$uid" --regid="$uid" --clear-groups -- "$@"; }
mkdir -p /tmp/victim/src
printf 'int v = AF_INET;\n' >/tmp/victim/src/a.c
printf 'precious\n' >/tmp/victim/precious
chown -R $victim:$victim /tmp/victim

failures=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}
scan() { as $victim env HOME=/tmp/victim sh -c 'cd /tmp/victim && /tmp/bin/addrsift "$@" </dev/null' addrsift "$@"; }
refused() {  # refused REASON: the scan stops with status 2 and names what is wrong
  local out status=0
  out=$(scan -f /tmp/victim/src 2>&1) || status=$?
  [ "$status" -eq 2 ] && [[ "$out" == *"is not safe to use: $1"* ]] && [[ "$out" == *"-r"* ]] ||
    { echo "  status $status: $out"; return 1; }
}
quiet_scan() { scan "$@" 2>/dev/null; }
reset() { rm -rf /tmp/ipv6.dir; }

# Planted by another user: open to all, owned by someone else, a link.
as $attacker mkdir -m 777 /tmp/ipv6.dir
check "base parent made by another user" refused "/tmp/ipv6.dir is owned by another user"
check "nothing written into it" test ! -e /tmp/ipv6.dir/src
reset
mkdir -m 777 /tmp/ipv6.dir && chown $victim /tmp/ipv6.dir
check "base parent others can write" refused "/tmp/ipv6.dir can be written by other users"
reset
as $attacker mkdir -m 755 /tmp/elsewhere
as $attacker ln -s /tmp/elsewhere /tmp/ipv6.dir
check "base parent a symbolic link" refused "/tmp/ipv6.dir is a symbolic link"
reset
rm -rf /tmp/elsewhere
as $victim mkdir -m 700 /tmp/ipv6.dir
as $victim mkdir -m 700 /tmp/ipv6.dir/src
as $victim mkdir -m 700 /tmp/ipv6.dir/src/results
as $victim ln -s /tmp/victim/precious /tmp/ipv6.dir/src/results/ipv6.all_files
chmod 777 /tmp/ipv6.dir/src
check "run directory others can write" refused "/tmp/ipv6.dir/src can be written by other users"
reset

# A clean /tmp: the base is made private and the scan works.
check "clean scan succeeds" quiet_scan -f /tmp/victim/src
check "base made private" test "$(stat -c %a:%u /tmp/ipv6.dir /tmp/ipv6.dir/src | tr '\n' ' ')" = "700:$victim 700:$victim "
check "hit found" grep -q '^1:int v = AF_INET;$' /tmp/ipv6.dir/src/results/ipv6.primary.results

# A base of the user's choice that others can write: planted links are not followed.
as $victim mkdir -m 777 /tmp/shared
as $victim mkdir -m 777 /tmp/shared/config /tmp/shared/results
as $attacker ln -s /tmp/victim/precious /tmp/shared/results/ipv6.last.new
check "scan into a shared base" quiet_scan -f /tmp/victim/src -r /tmp/shared
check "no write through a planted link" test "$(cat /tmp/victim/precious)" = precious
check "record written in its place" test "$(cat /tmp/shared/results/ipv6.last)" = /tmp/victim/src/a.c

# What killed runs left in /tmp: the next run of the same user removes the
# work files and batch directory of a run that is gone, and leaves another
# user's, a link (and what it points at), and those of a live run.
unset TMPDIR
sh -c 'exit 0' &
dead=$!
wait "$dead"
setpriv --reuid=$victim --regid=$victim --clear-groups -- sleep 300 </dev/null >/dev/null 2>&1 &
live=$!
trap 'kill "$live" 2>/dev/null || true' EXIT
# Until the live process runs its program, as a live run would.
for _ in $(seq 6000); do
  [ "$(readlink "/proc/$live/exe")" = "$(readlink -f "$(command -v sleep)")" ] && break
  sleep 0.01
done
for f in .ipv6.dir.out.$dead .ipv6.dir.out.$dead.1.primary .ipv6.dir.out.$live; do as $victim touch "/tmp/$f"; done
as $victim mkdir -m 700 /tmp/addrsift-cpp.$dead.AbC123
as $victim touch /tmp/addrsift-cpp.$dead.AbC123/batch.c /tmp/addrsift-cpp.$dead.AbC123/f000000001.c
as $attacker touch /tmp/.ipv6.dir.out.$dead.2
as $victim ln -s /tmp/victim/precious /tmp/.ipv6.dir.out.$dead.3
# Older than the process that now has the id, which is no addrsift: the id
# was used again, and the run that wrote the file is gone.
as $victim touch -d '1 hour ago' /tmp/.ipv6.dir.out.$live.4
check "scan after killed runs" quiet_scan -f /tmp/victim/src -r /tmp/victim/after_kills
for f in .ipv6.dir.out.$dead .ipv6.dir.out.$dead.1.primary addrsift-cpp.$dead.AbC123 .ipv6.dir.out.$live.4; do
  check "stale $f removed" test ! -e "/tmp/$f"
done
check "another user's file kept" test -e /tmp/.ipv6.dir.out.$dead.2
check "a link kept, its target untouched" test -L /tmp/.ipv6.dir.out.$dead.3 -a "$(cat /tmp/victim/precious)" = precious
check "a live run's file kept" test -e /tmp/.ipv6.dir.out.$live

[ "$failures" -eq 0 ]
