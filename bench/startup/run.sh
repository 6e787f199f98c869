#!/usr/bin/env bash
# Start-up figures of glyphora.exe under Wine on an Xvfb display: time to the main window and
# from WM_CLOSE to the end of the process, for each Windows build tree that has the client
# (cmake --build --preset win32 --target glyphora_start_bench; the same for win64).
#   bench/startup/run.sh [RUNS]            the builds as this machine runs them
#   tools/emulate-i386 bench/startup/run.sh [RUNS]   32-bit x86 through the emulator
# (emulated, use a build tree and GLYPHORA_WINE_CACHE of their own: see tools/emulate-i386).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-5}"
for preset in win32 win64; do
  client="build/$preset/bin/glyphora_start_bench.exe"
  [ -f "$client" ] || { echo "== $preset: no $client (not built)"; continue; }
  echo "== $preset"
  GLYPHORA_XVFB=1 tools/wine-run "$client" "$runs"
done
