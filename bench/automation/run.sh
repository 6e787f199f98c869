#!/usr/bin/env bash
# Figures of the automation road: the first CoCreateInstance (the program started by COM) and
# seconds per page through the package over COM (tools/fncjob_win32.cpp, a text document) against the
# engine road natively (the optimised build/bench/bin/zeljob, else build/native/bin/zeljob),
# on one page, for each Windows build tree that has fncjob.exe
# (cmake --build --preset win32 --target fncjob; the same for win64).
#   bench/automation/run.sh [PAGE] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
page="$(realpath "${1:-samples/page.tif}")"
runs="${2:-3}"
now() { date +%s.%N; }
per_page() { python3 -c "import sys; print('%.2f s' % ((float(sys.argv[2]) - float(sys.argv[1])) / int(sys.argv[3])))" "$@"; }
for native in build/bench/bin/zeljob build/native/bin/zeljob; do
  [ -x "$native" ] || continue
  t0=$(now); for _ in $(seq "$runs"); do "$native" -q "$page" >/dev/null; done; t1=$(now)
  echo "native engine road ($native): $(per_page "$t0" "$t1" "$runs") per page"
  break
done
for preset in win32 win64; do
  job="build/$preset/bin/fncjob.exe"
  [ -f "$job" ] || { echo "== $preset: no $job (not built)"; continue; }
  tools/wine-run "build/$preset/bin/glyphora.exe" /RegServer
  # The first run starts the program through COM; a warm one finds the Wine server running.
  t0=$(now); tools/wine-run "$job" -q "$page" >/dev/null; t1=$(now)
  echo "== $preset: first page (Wine, the program's start by COM, the page): $(per_page "$t0" "$t1" 1)"
  t0=$(now); for _ in $(seq "$runs"); do tools/wine-run "$job" -q "$page" >/dev/null; done; t1=$(now)
  echo "== $preset: through COM: $(per_page "$t0" "$t1" "$runs") per page (each run starts the program anew)"
done
