#!/bin/sh
# Build the resolution pages: the held-out pages printed at 200, 400 and 600 dpi (RES_DPIS to choose),
# with their truth, for reading the road at other resolutions. Not committed as images: run it into a
# scratch folder.
# Usage: sh make-resolutions.sh OUTDIR [PAGE...]   Scratch files go to $WORK (default /tmp/resolutions-work).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$1; shift
WORK=${WORK:-/tmp/resolutions-work}
export PYTHONDONTWRITEBYTECODE=1
# the held-out set's fonts (its make script also rebuilds its pages, into scratch)
WORK="$WORK" sh "$HERE/../heldout/make-heldout.sh" "$WORK/heldout" >/dev/null
python3 "$HERE/../pagetools/build.py" "$HERE/pages.py" "$WORK" "$OUT" "$@"
