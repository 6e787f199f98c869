#!/bin/sh
# Builds the photocopy development pages (pages.py here: which held-out and language pages, and
# each one's look) into OUTDIR with their ground truth and one index. A set's font work folder is
# made by its own make script (run into a scratch folder when missing).
# Usage: sh make-photocopy.sh OUTDIR
#   then: python3 bench/recognition.py --no-peer --corpus OUTDIR --with-raw --program build/bench/bin/zeljob --out DIR
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$1
export PYTHONDONTWRITEBYTECODE=1
mkdir -p "$OUT"
: >"$OUT/index.part"
for set in heldout languages; do
  work=${WORK_PREFIX:-/tmp/photocopy}-$set-work
  [ -d "$work/font/devps" ] || WORK=$work sh "$HERE/../$set/make-$set.sh" "$work/pages"
  PHOTO_SET=$set python3 "$HERE/../pagetools/build.py" "$HERE/pages.py" "$work" "$OUT"
  # build.py writes one set's index: keep its header once and every set's rows
  if [ -s "$OUT/index.part" ]; then tail -n +2 "$OUT/pages.tsv"; else cat "$OUT/pages.tsv"; fi >>"$OUT/index.part"
done
mv "$OUT/index.part" "$OUT/pages.tsv"
