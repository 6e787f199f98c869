#!/bin/sh
# Makes the Greek and Cyrillic test pages from their texts (one printed line per line, the
# pages' ground truth): each text rendered in one face of the classifier data's training
# faces at 11 pt, 300 dpi, A4, as a Group 4 TIFF (bench/script_page.cpp, built here with the
# bench preset). Read them with
#   bench/recognition.py --corpus bench/scriptpages --no-peer
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target script_page -j3 >/dev/null
page="$root/build/bench/bin/script_page"
tt=/usr/share/fonts/truetype
"$page" "$tt/dejavu/DejaVuSerif.ttf" 11 "$here/r01.txt" "$here/r01.tif"
"$page" "$tt/liberation/LiberationSans-Regular.ttf" 11 "$here/g01.txt" "$here/g01.tif"
ls -l "$here"/*.tif
