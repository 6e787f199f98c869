# Phase timing for the test command: `phase NAME COMMAND...` runs the command and records its
# wall time and the CPU time of its children; `phase_report JOBS` prints the table and warns
# when the run passes the CI budget: 25 minutes on eight cores, or 60 once scaled to two.
_phase_names=() _phase_wall=() _phase_cpu=()

_phase_times_file="$(mktemp)"
trap 'rm -f "$_phase_times_file"' EXIT

# The shell's children's user+sys CPU seconds so far, as an integer, in _phase_cpu_s. `times`
# must run in this shell (in a command substitution it would count the subshell's children).
_phase_cpu_now() {
  times >"$_phase_times_file"
  _phase_cpu_s=$(python3 - "$(tail -1 "$_phase_times_file")" <<'PY'
import re, sys
tot = 0.0
for m, s in re.findall(r'(\d+)m([\d.]+)s', sys.argv[1]):
    tot += int(m) * 60 + float(s)
print(int(round(tot)))
PY
)
}

phase() {
  local name="$1"; shift
  local w0 c0 rc=0
  w0=$(date +%s); _phase_cpu_now; c0=$_phase_cpu_s
  "$@" || rc=$?
  _phase_names+=("$name")
  _phase_wall+=($(( $(date +%s) - w0 )))
  _phase_cpu_now
  _phase_cpu+=($(( _phase_cpu_s - c0 )))
  echo "== $name: $(( $(date +%s) - w0 )) s"
  return $rc
}

phase_report() {
  local jobs="$1" i wall=0 cpu=0 est=0 e
  echo
  echo "== phase times on $jobs cores (wall s, CPU s of its processes; Wine's own server not counted)"
  printf '%-22s %8s %8s\n' phase wall cpu
  for i in "${!_phase_names[@]}"; do
    printf '%-22s %8d %8d\n' "${_phase_names[$i]}" "${_phase_wall[$i]}" "${_phase_cpu[$i]}"
    wall=$(( wall + _phase_wall[i] )); cpu=$(( cpu + _phase_cpu[i] ))
    # On two cores a phase takes at least its CPU time halved, and at least its wall time.
    e=$(( (_phase_cpu[i] + 1) / 2 )); [ "${_phase_wall[$i]}" -gt "$e" ] && e=${_phase_wall[$i]}
    est=$(( est + e ))
  done
  printf '%-22s %8d %8d\n' total "$wall" "$cpu"
  echo "== two-core estimate: $est s"
  # The budget of a fresh clone with cold caches: 25 minutes on eight cores, 60 on two.
  if [ "$jobs" -ge 8 ] && [ "$wall" -gt 1500 ]; then
    echo "warning: this run took $(( wall / 60 )) minutes on $jobs cores, over the 25 the budget allows" >&2
  fi
  if [ "$est" -gt 3600 ]; then
    echo "warning: this run would take about $(( est / 60 )) minutes on two cores, over the 60 the budget allows" >&2
  fi
}

# slowest_tests JUNIT N: the N tests of a ctest run (its --output-junit file) that took longest,
# wall seconds: where a Windows phase's time goes.
slowest_tests() {
  python3 - "$1" "$2" <<'PY' || true
import sys, xml.etree.ElementTree as ET
cases = [(float(c.get("time") or 0), c.get("name")) for c in ET.parse(sys.argv[1]).iter("testcase")]
for t, name in sorted(cases, reverse=True)[:int(sys.argv[2])]:
    print("   %7.1f s  %s" % (t, name))
PY
}
