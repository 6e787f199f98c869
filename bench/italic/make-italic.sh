#!/bin/sh
# Builds the all-italic development pages (pages.py here) into OUTDIR: held-out pages set in
# italic faces the Latin data does not train on (Palatino-like and Century-like URW italics,
# Libertine, Caladea). The held-out set's own faces come from its work folder (made when missing).
# Usage: sh make-italic.sh OUTDIR
#   then: python3 bench/recognition.py --no-peer --corpus OUTDIR --program build/bench/bin/zeljob --out DIR
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$1
WORK=${WORK:-/tmp/italic-pages-work}
export PYTHONDONTWRITEBYTECODE=1
[ -f "$WORK/font/devps/CSR" ] || WORK=$WORK sh "$HERE/../heldout/make-heldout.sh" "$WORK/pages"
O=/usr/share/fonts/opentype
T=/usr/share/fonts/truetype
grep -q LinLibertineI "$WORK/Fontmap.corpus" || cat >> "$WORK/Fontmap.corpus" <<FONTMAP
/LinLibertineI ($O/linux-libertine/LinLibertine_RI.otf) ;
/LinLibertineBI ($O/linux-libertine/LinLibertine_RBI.otf) ;
/Caladea-Italic ($T/crosextra/Caladea-Italic.ttf) ;
/Caladea-BoldItalic ($T/crosextra/Caladea-BoldItalic.ttf) ;
FONTMAP
# each family's roman and italic are the face's italic, its bold the bold italic
sh "$HERE/../pagetools/fonts.sh" "$WORK" <<FONTS
QPR P052-Italic
QPI P052-Italic
QPB P052-BoldItalic
QCR C059-Italic
QCI C059-Italic
QCB C059-BdIta
QLR LinLibertineI
QLI LinLibertineI
QLB LinLibertineBI
QAR Caladea-Italic
QAI Caladea-Italic
QAB Caladea-BoldItalic
FONTS
python3 "$HERE/../pagetools/build.py" "$HERE/pages.py" "$WORK" "$OUT"
