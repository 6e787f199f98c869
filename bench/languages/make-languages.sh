#!/bin/sh
# Rebuild the language pages from Debian's translated manual pages, the way the held-out pages are
# made: typeset each page with groff, print it with Ghostscript at 300 dpi, degrade some pages like
# scans, store 1-bit TIFF (CCITT Group 4) and write the ground truth from groff's own output.
# Usage: sh make-languages.sh [OUTDIR]   (default: the folder of this script)
# Scratch files go to $WORK (default /tmp/languages-work). Needs root for apt-get when packages are missing.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${1:-$HERE}
WORK=${WORK:-/tmp/languages-work}
export PYTHONDONTWRITEBYTECODE=1

NEED="groff ghostscript imagemagick netpbm libtiff-tools poppler-utils fonts-liberation2 fonts-freefont-ttf
fonts-sil-charis fonts-dejavu-core fonts-open-sans fonts-crosextra-caladea
man-db dpkg apt passwd python3"
. "$HERE/../pagetools/prepare.sh"

# groff font descriptions for the TrueType faces; they carry the Latin Extended-A letters that
# groff's own PostScript faces lack (groff names them by their decomposition, e.g. u006F_030B)
mkdir -p "$WORK/font/devps" "$WORK/afm"
D=/usr/share/fonts/truetype
cat > "$WORK/Fontmap.corpus" <<FONTMAP
/LiberationSerif ($D/liberation2/LiberationSerif-Regular.ttf) ;
/LiberationSerif-Bold ($D/liberation2/LiberationSerif-Bold.ttf) ;
/LiberationSans ($D/liberation2/LiberationSans-Regular.ttf) ;
/LiberationSans-Bold ($D/liberation2/LiberationSans-Bold.ttf) ;
/OpenSans ($D/open-sans/OpenSans-Regular.ttf) ;
/OpenSans-Bold ($D/open-sans/OpenSans-Bold.ttf) ;
/Caladea ($D/crosextra/Caladea-Regular.ttf) ;
/Caladea-Bold ($D/crosextra/Caladea-Bold.ttf) ;
/FreeSerif ($D/freefont/FreeSerif.ttf) ;
/FreeSerifBold ($D/freefont/FreeSerifBold.ttf) ;
/FreeSans ($D/freefont/FreeSans.ttf) ;
/FreeSansBold ($D/freefont/FreeSansBold.ttf) ;
/DejaVuSerif ($D/dejavu/DejaVuSerif.ttf) ;
/DejaVuSerif-Bold ($D/dejavu/DejaVuSerif-Bold.ttf) ;
/CharisSIL ($D/charis/CharisSIL-Regular.ttf) ;
/CharisSIL-Bold ($D/charis/CharisSIL-Bold.ttf) ;
FONTMAP
sh "$HERE/../pagetools/fonts.sh" "$WORK" <<FONTS
LSR LiberationSerif
LSB LiberationSerif-Bold
LNR LiberationSans
LNB LiberationSans-Bold
OSR OpenSans
OSB OpenSans-Bold
CAR Caladea
CAB Caladea-Bold
FSR FreeSerif
FSB FreeSerifBold
FNR FreeSans
FNB FreeSansBold
DSR DejaVuSerif
DSB DejaVuSerif-Bold
CSR CharisSIL
CSB CharisSIL-Bold
FONTS

python3 "$HERE/../pagetools/build.py" "$HERE/pages.py" "$WORK" "$OUT"
python3 "$HERE/../pagetools/check.py" "$HERE/pages.py" "$WORK" "$OUT"
