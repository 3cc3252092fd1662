#!/usr/bin/env bash
# abihost -4: each call that ties the program to IPv4 reported once, at its
# line, and no call of another family; --json lines that any JSON reader
# takes; the program's behaviour unchanged; the run laid over a scan.
# Usage: ipv4.sh DIR_OF_ABIHOST CASE
. "$(dirname "${BASH_SOURCE[0]}")/harness.sh" "$1"
bin=$(cd "$1" && pwd)
python=/usr/bin/python3

# The program: IPv4 and IPv6 calls side by side, each IPv4 one marked
# "v4 CALL" on its line, and an IPv4 function that is never called. Built
# with -g so that -w names its lines.
build_dual() {
  mkdir -p "$work/tree/src"
  cat >"$work/tree/src/dual.c" <<'C'
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int never_called(void) {
  return inet_addr("10.0.0.1") != 0;
}

static void ipv6_side(void) {
  int s6 = socket(AF_INET6, SOCK_DGRAM, 0);
  struct sockaddr_in6 a6;
  memset(&a6, 0, sizeof a6);
  a6.sin6_family = AF_INET6;
  a6.sin6_addr = in6addr_loopback;
  bind(s6, (struct sockaddr*)&a6, sizeof a6);
  socklen_t n = sizeof a6;
  getsockname(s6, (struct sockaddr*)&a6, &n);
  char text[64];
  inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
  inet_pton(AF_INET6, "::1", &a6.sin6_addr);
  struct addrinfo hints = {0}, *found;
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_NUMERICHOST;
  if (getaddrinfo("::1", NULL, &hints, &found) == 0) freeaddrinfo(found);
  int unix_pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, unix_pair) == 0) close(unix_pair[0]), close(unix_pair[1]);
  close(s6);
}

int main(int argc, char** argv) {
  (void)argv;
  int s4 = socket(AF_INET, SOCK_DGRAM, 0); /* v4 socket */
  struct sockaddr_in a4;
  memset(&a4, 0, sizeof a4);
  a4.sin_family = AF_INET;
  a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s4, (struct sockaddr*)&a4, sizeof a4); /* v4 bind */
  socklen_t n = sizeof a4;
  getsockname(s4, (struct sockaddr*)&a4, &n); /* v4 getsockname */
  sendto(s4, "x", 1, 0, (struct sockaddr*)&a4, sizeof a4); /* v4 sendto */
  struct sockaddr_in from;
  socklen_t from_length = sizeof from;
  char byte;
  recvfrom(s4, &byte, 1, 0, (struct sockaddr*)&from, &from_length); /* v4 recvfrom */
  int ttl = 5;
  setsockopt(s4, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl); /* v4 setsockopt */
  struct in_addr parsed;
  inet_aton("192.0.2.1", &parsed); /* v4 inet_aton */
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &parsed, text, sizeof text); /* v4 inet_ntop */
  struct addrinfo hints = {0}, *found;
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_NUMERICHOST;
  if (getaddrinfo("127.0.0.1", NULL, &hints, &found) == 0) freeaddrinfo(found); /* v4 getaddrinfo */
  ipv6_side();
  if (argc > 5) never_called();
  printf("sent %c to %s\n", byte, text);
  close(s4);
  return 7;
}
C
  (cd "$work/tree/src" && cc -g -O0 -o "$work/dual" dual.c)
}

# The marked lines as "CALL LINE", sorted.
marked_calls() {
  awk 'match($0, /\/\* v4 [a-z_0-9]+ \*\//) { split(substr($0, RSTART, RLENGTH), w, " "); print w[3], NR }' \
    "$work/tree/src/dual.c" | sort
}

# The reports of a --json file as "CALL LINE" of their first site, sorted.
reported_calls() {
  "$python" -c '
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    site = (r.get("sites") or [{}])[0]
    print(r["call"], site.get("line", "?"))
' "$1" | sort
}

case_json_call_sites() {
  build_dual
  "$work/dual" >"$work/plain" 2>"$work/plain.err"
  local plain=$?
  "$abihost" -4 -w --json -o "$work/run.jsonl" "$work/dual" >"$work/watched" 2>"$work/watched.err"
  local watched=$?
  check "-4: the same status, output and standard error" \
    bash -c "[ $plain = 7 ] && [ $watched = 7 ] && cmp -s '$work/plain' '$work/watched' && cmp -s '$work/plain.err' '$work/watched.err'"
  marked_calls >"$work/expected"
  reported_calls "$work/run.jsonl" >"$work/reported"
  expect_same "-4 -w --json: every IPv4 call once at its line, no other call" "$work/expected" "$work/reported"
  if "$python" -c '
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    assert isinstance(r["pid"], int) and r["program"] == "dual" and r["text"].startswith(r["call"]), r
    assert r["ipv4"] is True, r
    s = r["sites"][0]
    assert s["function"] == "main" and s["file"].endswith("/tree/src/dual.c") and s["object"].endswith("/dual"), s
    assert s["offset"].startswith("0x"), s
' "$work/run.jsonl"; then pass "--json: pid, program, call, text, and sites with function, file, line, object, offset"; else
    fail "--json fields"
    head -3 "$work/run.jsonl"
  fi
}

case_text_lines() {
  build_dual
  "$abihost" -4 -o "$work/reports" "$work/dual" >/dev/null
  cat >"$work/expected" <<'T'
socket(AF_INET, SOCK_DGRAM): an IPv4 socket
bind: an IPv4 address (sockaddr_in)
getsockname: an IPv4 address (sockaddr_in)
sendto: to an IPv4 address (sockaddr_in)
recvfrom: from an IPv4 address (sockaddr_in)
setsockopt(IPPROTO_IP, IP_TTL): an IPv4 option
inet_aton: IPv4 address text
inet_ntop(AF_INET): IPv4 address text
getaddrinfo: hints ask for IPv4 (ai_family AF_INET)
T
  expect_same "-4: one line per IPv4 call, in the order of the calls" "$work/expected" "$work/reports"
  "$abihost" -o "$work/unwatched" "$work/dual" >/dev/null
  check "without -4 no IPv4 call is reported" [ ! -s "$work/unwatched" ]
}

# A program built with _FORTIFY_SOURCE calls __recvfrom_chk where the
# compiler cannot check the length: it is recvfrom all the same.
case_fortified_recvfrom() {
  compile fortified -O2 -D_FORTIFY_SOURCE=2 <<'C'
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
int main(int argc, char** argv) {
  (void)argv;
  char data[64];
  size_t size = (size_t)argc;
  struct sockaddr_in me, from;
  socklen_t length = sizeof me, from_length = sizeof from;
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  memset(&me, 0, sizeof me);
  me.sin_family = AF_INET;
  me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, (struct sockaddr*)&me, sizeof me) || getsockname(s, (struct sockaddr*)&me, &length)) return 2;
  sendto(s, "x", 1, 0, (struct sockaddr*)&me, sizeof me);
  printf("%zd\n", recvfrom(s, data, size, 0, (struct sockaddr*)&from, &from_length));
  return 0;
}
C
  check "the program calls __recvfrom_chk" bash -c "nm -D '$work/fortified' | grep -q __recvfrom_chk"
  "$abihost" -4 -o "$work/reports" "$work/fortified" >"$work/out"
  check "__recvfrom_chk: its output" [ "$(cat "$work/out")" = 1 ]
  check "__recvfrom_chk is reported as recvfrom" grep -qx "recvfrom: from an IPv4 address (sockaddr_in)" "$work/reports"
}

# -c --json: one object per counted row, with its count.
case_json_count() {
  compile lookups <<'C'
#include <arpa/inet.h>
#include <stdio.h>
int main(void) {
  unsigned long sum = 0;
  for (int i = 0; i < 5; ++i) sum += inet_addr("192.0.2.7");
  printf("%lu\n", sum);
  return 0;
}
C
  "$abihost" -4 -c --json -o "$work/counted" "$work/lookups" >/dev/null
  if "$python" -c '
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
assert rows == [{"program": "lookups", "call": "inet_addr", "text": "inet_addr: IPv4 address text", "ipv4": True, "count": 5}], rows
' "$work/counted"; then pass "-c --json: one object for the row, counted"; else
    fail "-c --json"
    cat "$work/counted"
  fi
}

# The IPv4 calls of code the team has no source for: Python's socket module
# (a module of its own, or built into the interpreter as Debian builds it).
python_socket_calls() {
  "$abihost" -4 -w --json -o "$1" "$python" -c '
import socket
socket.inet_aton("192.0.2.1")
socket.socket(socket.AF_INET, socket.SOCK_STREAM).close()
socket.socket(socket.AF_INET6, socket.SOCK_STREAM).close()
print("ok")'
}
case_python_socket_module() {
  [ -x "$python" ] || return 0
  python_socket_calls "$work/run.jsonl" >"$work/out"
  check "python3 under -4: its output" [ "$(cat "$work/out")" = ok ]
  if "$python" -c '
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
v4 = [(r["call"], r["text"]) for r in rows if "IPv4" in r["text"]]
assert v4 == [("inet_aton", "inet_aton: IPv4 address text"),
              ("socket", "socket(AF_INET, SOCK_STREAM): an IPv4 socket")], v4
for r in rows:
    if "IPv4" in r["text"]:
        object = r["sites"][0]["object"]
        assert "_socket" in object or "/python3" in object, r
' "$work/run.jsonl"; then pass "python3: the socket module's IPv4 calls, named by their object"; else
    fail "python3: the socket module's IPv4 calls"
    grep IPv4 "$work/run.jsonl"
  fi
}

# Texts that JSON must escape, and a text longer than a line: every line
# is still one whole object that a reader takes.
case_json_hostile_texts() {
  compile odd_paths <<'C'
#include <fcntl.h>
#include <string.h>
#include <unistd.h>
int main(void) {
  open("/etc/quote\" back\\ tab\t nl\n bad\xff\xfe end", O_RDONLY);
  char long_path[3500] = "/etc/";
  memset(long_path + 5, 'x', sizeof long_path - 6);
  open(long_path, O_RDONLY);
  return 0;
}
C
  for options in "--json" "-w --json" "-c --json" "-p --json"; do
    rm -f "$work/odd.jsonl"
    "$abihost" $options -o "$work/odd.jsonl" "$work/odd_paths"
    if "$python" -c '
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
texts = [r["text"] for r in rows]
assert not any("ipv4" in r for r in rows), rows
assert any("quote\" back\\ tab\t nl\n bad\ufffd\ufffd end" in t for t in texts), texts
assert any(t.endswith(" [...]") for t in texts), texts
' "$work/odd.jsonl"; then pass "$options: escaped and cut texts stay whole objects"; else
      fail "$options: hostile texts"
      head -c 600 "$work/odd.jsonl"
    fi
  done
}

# The run laid over the scan of its tree: the lines that ran are marked,
# the IPv4 line that never ran is not, and the calls of code outside the
# tree (Python's socket module) are listed apart.
case_porting_map() {
  build_dual
  (cd "$work/tree" && "$abihost" -4 -w --json -o "$work/run.jsonl" "$work/dual" >/dev/null)
  local runtime=(--runtime "$work/run.jsonl")
  if [ -x "$python" ]; then
    python_socket_calls "$work/python.jsonl" >/dev/null
    runtime+=(--runtime "$work/python.jsonl")
  fi
  "$bin/addrsift" -S -f "$work/tree/src" -r "$work/base" -D </dev/null >/dev/null 2>"$work/scan.err" ||
    { fail "scan: $(tail -2 "$work/scan.err")"; return; }
  "$bin/addrsift-report" "${runtime[@]}" --format json "$work/base" >"$work/map.json" ||
    { fail "report --runtime"; return; }
  local never
  never=$(grep -n 'inet_addr("10.0.0.1")' "$work/tree/src/dual.c" | cut -d: -f1)
  if "$python" -c '
import json, sys
ran, never = {}, int(sys.argv[2])
for line in open(sys.argv[1]):
    o = json.loads(line)
    if "line" in o and "ran" in o:
        ran[o["line"]] = o["ran"]
marked = {int(l.split()[1]) for l in open(sys.argv[3])}
for line in marked:
    assert ran.get(line, 0) >= 1, (line, ran)
assert ran.get(never, 0) == 0, (never, ran)
if len(sys.argv) > 4:
    apart = [json.loads(l)["runtime_no_hit"] for l in open(sys.argv[1]) if "runtime_no_hit" in l]
    calls = sorted(u["call"] for u in apart if "python3" in u["where"] or "_socket" in u["where"])
    assert calls == ["inet_aton", "socket"], apart
' "$work/map.json" "$never" <(marked_calls) ${runtime[2]:+with-python}; then
    pass "the map marks the lines that ran, not the one that never ran, and lists calls from outside the tree"
  else
    fail "the map's run marks"
    head -c 800 "$work/map.json"
  fi
}

# The reader of the reports goes away: the program keeps its status, and
# leaves nothing behind.
case_reader_gone() {
  compile many_lookups <<'C'
#include <arpa/inet.h>
int main(void) {
  unsigned long sum = 0;
  for (int i = 0; i < 20000; ++i) sum += inet_addr("192.0.2.7");
  return sum ? 3 : 4;
}
C
  export TMPDIR="$work/tmp"
  mkdir -p "$TMPDIR"
  local options
  for options in "-4" "-4 -w" "-4 -c" "-4 --json" "-4 -w --json"; do
    "$abihost" $options "$work/many_lookups" 2>&1 >/dev/null | head -c 100 >/dev/null
    check "$options | head -c 100: the program's status" [ "${PIPESTATUS[0]}" = 3 ]
  done
  check "no run directory left behind" [ -z "$(ls "$TMPDIR")" ]
}

run_case "$2"
