#!/usr/bin/env bash
# Figures of the package's road: seconds per page for each document format through the
# component (tools/fncjob_win32.cpp: folian.exe driving glyphora.exe and, for a PDF,
# quirepress.exe) against the engine road natively, and the share of a run that process starts
# take: the client alone (a run refused before COM) and the client with the component and the
# program started (a run whose page is missing, refused by the program before any work).
# "cold" runs wait until the servers of the run before have ended (their quiet period), so
# every server starts anew; "warm" runs follow each other and find the servers still running.
# Needs the Windows tree with fncjob.exe (cmake --build --preset win32 --target fncjob).
#   bench/folian/run.sh [PAGE] [RUNS] [PRESET]
set -euo pipefail
cd "$(dirname "$0")/../.."
page="$(realpath "${1:-samples/page.tif}")"
runs="${2:-3}"
preset="${3:-win32}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
now() { date +%s.%N; }
per() { python3 -c "import sys; print('%.2f' % ((float(sys.argv[2]) - float(sys.argv[1])) / int(sys.argv[3])))" "$@"; }
time_of() {  # RUNS COMMAND...: seconds per run, back to back
  local n="$1"; shift
  local t0 t1; t0=$(now); for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 || true; done; t1=$(now)
  per "$t0" "$t1" "$n"
}
cold_time_of() {  # RUNS COMMAND...: seconds per run, each after the servers' quiet period
  local n="$1"; shift
  local total=0 t0 t1
  for _ in $(seq "$n"); do
    sleep 8
    t0=$(now); "$@" >/dev/null 2>&1 || true; t1=$(now)
    total=$(python3 -c "print($total + $t1 - $t0)")
  done
  python3 -c "print('%.2f' % ($total / $n))"
}
for native in build/bench/bin/zeljob build/native/bin/zeljob; do
  [ -x "$native" ] || continue
  echo "native engine road ($native): $(time_of "$runs" "$native" -q "$page" "$out/n.txt") s per page"
  break
done
job="build/$preset/bin/fncjob.exe"
[ -f "$job" ] || { echo "no $job (not built)"; exit 1; }
tools/wine-run "build/$preset/bin/glyphora.exe" /RegServer
tools/wine-run "$job" -q "$page" "$out/warm.txt" >/dev/null 2>&1 || true  # the package registered once
for ext in txt rtf htm pdf; do
  cold=$(cold_time_of "$runs" tools/wine-run "$job" -q "$page" "$out/p.$ext")
  warm=$(time_of "$runs" tools/wine-run "$job" -q "$page" "$out/p.$ext")
  echo "$preset through the component, .$ext: cold $cold s, warm $warm s per page"
done
client=$(time_of "$runs" tools/wine-run "$job" -q -l 0 "$page" "$out/x.pdf")
starts=$(cold_time_of "$runs" tools/wine-run "$job" -q "$out/missing.tif" "$out/x.pdf")
echo "process starts: the client alone $client s; client, component and program started (no page work, cold) $starts s"
