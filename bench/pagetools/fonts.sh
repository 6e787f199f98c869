#!/bin/sh
# groff font descriptions for the faces of a page set: reads "GROFFNAME POSTSCRIPTNAME" lines on
# standard input and writes WORK/font/devps/GROFFNAME from the face's metrics, which Ghostscript
# prints through WORK/Fontmap.corpus.  Usage: fonts.sh WORK < list
set -eu
WORK=$1
G=/usr/share/groff/current/font/devps
mkdir -p "$WORK/font/devps" "$WORK/afm"
while read -r GNAME PSNAME; do
  gs -q -dSAFER -dNODISPLAY --permit-file-read=/usr/share/fonts/ -sFONTMAP="$WORK/Fontmap.corpus" \
     -- printafm.ps "$PSNAME" > "$WORK/afm/$PSNAME.raw"
  # printafm gives some italic angles in 16.16 fixed point
  awk '$1 == "ItalicAngle" && ($2 > 360 || $2 < -360) { $2 = ($2 < 0) ? $2 + 65536 : $2 - 65536 } { print }' \
      "$WORK/afm/$PSNAME.raw" > "$WORK/afm/$PSNAME.afm"
  (cd "$WORK/font/devps" && afmtodit -e "$G/text.enc" "$WORK/afm/$PSNAME.afm" "$G/generate/textmap" "$GNAME" 2>/dev/null)
done
