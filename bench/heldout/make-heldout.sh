#!/bin/sh
# Rebuild the held-out page corpus from Debian packages, the way the shared corpus is made:
# typeset each page with groff, print it with Ghostscript at 300 dpi, degrade some pages like
# scans, store 1-bit TIFF (CCITT Group 4) and write the ground truth from groff's own output.
# Usage: sh make-heldout.sh [OUTDIR]   (default: the folder of this script)
# Scratch files go to $WORK (default /tmp/heldout-work). Needs root for apt-get when packages are missing.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${1:-$HERE}
WORK=${WORK:-/tmp/heldout-work}
export PYTHONDONTWRITEBYTECODE=1

NEED="groff ghostscript imagemagick netpbm libtiff-tools poppler-utils fonts-urw-base35 fonts-liberation2
fonts-freefont-ttf fonts-sil-charis man-db dpkg apt base-files python3"
. "$HERE/../pagetools/prepare.sh"

# groff font descriptions for the TrueType faces (the URW Type 1 faces come with groff's devps)
mkdir -p "$WORK/font/devps" "$WORK/afm"
D=/usr/share/fonts/truetype
cat > "$WORK/Fontmap.corpus" <<FONTMAP
/LiberationMono ($D/liberation2/LiberationMono-Regular.ttf) ;
/FreeSerif ($D/freefont/FreeSerif.ttf) ;
/FreeSerifBold ($D/freefont/FreeSerifBold.ttf) ;
/FreeSerifItalic ($D/freefont/FreeSerifItalic.ttf) ;
/FreeSans ($D/freefont/FreeSans.ttf) ;
/FreeSansBold ($D/freefont/FreeSansBold.ttf) ;
/FreeSansOblique ($D/freefont/FreeSansOblique.ttf) ;
/CharisSIL ($D/charis/CharisSIL-Regular.ttf) ;
/CharisSIL-Bold ($D/charis/CharisSIL-Bold.ttf) ;
/CharisSIL-Italic ($D/charis/CharisSIL-Italic.ttf) ;
FONTMAP
sh "$HERE/../pagetools/fonts.sh" "$WORK" <<FONTS
LMR LiberationMono
FSR FreeSerif
FSB FreeSerifBold
FSI FreeSerifItalic
FNR FreeSans
FNB FreeSansBold
FNI FreeSansOblique
CSR CharisSIL
CSB CharisSIL-Bold
CSI CharisSIL-Italic
FONTS
sed -i '/^ligatures/d' "$WORK/font/devps/LMR"

python3 "$HERE/../pagetools/build.py" "$HERE/pages.py" "$WORK" "$OUT"
python3 "$HERE/../pagetools/check.py" "$HERE/pages.py" "$WORK" "$OUT"
