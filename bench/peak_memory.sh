# Sourced by the benchmarks. peak_kb PID: the peak resident size of a running
# process (VmHWM, in kB), sampled until it ends; the commands it starts are
# not counted. Read with the shell's own read: a command per sample would take
# a good share of the processors from a run of a second. A process that has
# ended has no VmHWM line.
peak_kb() {
  local key value hwm peak=0
  for (( ; ; )); do
    hwm=
    while read -r key value _; do
      [ "$key" = VmHWM: ] && hwm=$value
    done 2>/dev/null <"/proc/$1/status" || true
    [ -n "$hwm" ] || break
    peak=$hwm
    sleep 0.1
  done
  echo "$peak"
}
