#!/bin/sh
# Builds the grey development pages and their thresholded twins from the held-out and language
# sets' page definitions (pages.py here: which pages, and each one's grey look): OUTDIR/grey
# holds 8-bit grey TIFF, OUTDIR/twin the same prints thresholded to 1 bit at 50 %, each with the
# pages' ground truth and index. A set's font work folder is made by its own make script (run
# into a scratch folder when missing).
# Usage: sh make-greypages.sh OUTDIR
#   then: python3 bench/recognition.py --corpus OUTDIR/grey --with-raw --program build/bench/bin/zeljob --out DIR
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$1
export PYTHONDONTWRITEBYTECODE=1
for kind in grey twin; do
  mkdir -p "$OUT/$kind"
  : >"$OUT/$kind/index.part"
done
for set in heldout languages; do
  work=${WORK_PREFIX:-/tmp/greypages}-$set-work
  [ -d "$work/font/devps" ] || WORK=$work sh "$HERE/../$set/make-$set.sh" "$work/pages"
  for kind in grey twin; do
    twin=0; [ $kind = twin ] && twin=1
    GREYPAGES_SET=$set GREYPAGES_TWIN=$twin python3 "$HERE/../pagetools/build.py" "$HERE/pages.py" "$work" "$OUT/$kind"
    # build.py writes one set's index: keep its header once and every set's rows
    if [ -s "$OUT/$kind/index.part" ]; then tail -n +2 "$OUT/$kind/pages.tsv"; else cat "$OUT/$kind/pages.tsv"; fi \
      >>"$OUT/$kind/index.part"
  done
done
for kind in grey twin; do mv "$OUT/$kind/index.part" "$OUT/$kind/pages.tsv"; done
