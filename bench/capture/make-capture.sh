#!/bin/sh
# Rebuild the capture pages from Debian texts, the way the held-out pages are made, under other
# capture conditions: typeset each page with groff, print it with Ghostscript at 200, 300 or 400 dpi,
# degrade some pages like a grey scan or a photocopy, store 1-bit TIFF (CCITT Group 4) or, for the
# grey scan, 8-bit grey TIFF (LZW), and write the ground truth from groff's own output.
# Usage: sh make-capture.sh [OUTDIR]   (default: the folder of this script)
# Scratch files go to $WORK (default /tmp/capture-work). Needs root for apt-get when packages are missing.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${1:-$HERE}
WORK=${WORK:-/tmp/capture-work}
export PYTHONDONTWRITEBYTECODE=1

NEED="groff ghostscript imagemagick netpbm libtiff-tools poppler-utils fonts-sil-gentiumplus fonts-cantarell
fonts-ebgaramond fonts-roboto-unhinted fonts-noto-core man-db dpkg apt netbase base-files python3"
. "$HERE/../pagetools/prepare.sh"

# groff font descriptions for the faces (TrueType and OpenType faces through Ghostscript's Fontmap).
# EB Garamond's bold in Debian lacks the accented letters: its family EG prints bold requests in
# the regular. The family NI prints running text in Noto Serif Italic and its emphasis (\f[I]) upright.
mkdir -p "$WORK/font/devps" "$WORK/afm"
T=/usr/share/fonts/truetype
O=/usr/share/fonts/opentype
cat > "$WORK/Fontmap.corpus" <<FONTMAP
/GentiumPlus ($T/gentiumplus/GentiumPlus-Regular.ttf) ;
/GentiumPlus-Bold ($T/gentiumplus/GentiumPlus-Bold.ttf) ;
/GentiumBookPlus ($T/gentiumplus/GentiumBookPlus-Regular.ttf) ;
/GentiumBookPlus-Bold ($T/gentiumplus/GentiumBookPlus-Bold.ttf) ;
/Cantarell ($O/cantarell/Cantarell-Regular.otf) ;
/Cantarell-Bold ($O/cantarell/Cantarell-Bold.otf) ;
/EBGaramond12 ($O/ebgaramond/EBGaramond12-Regular.otf) ;
/Roboto ($T/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf) ;
/Roboto-Bold ($T/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf) ;
/RobotoCondensed ($T/roboto/unhinted/RobotoCondensed-Regular.ttf) ;
/RobotoCondensed-Bold ($T/roboto/unhinted/RobotoCondensed-Bold.ttf) ;
/NotoSans ($T/noto/NotoSans-Regular.ttf) ;
/NotoSans-Bold ($T/noto/NotoSans-Bold.ttf) ;
/NotoSerif ($T/noto/NotoSerif-Regular.ttf) ;
/NotoSerif-Bold ($T/noto/NotoSerif-Bold.ttf) ;
/NotoSerif-Italic ($T/noto/NotoSerif-Italic.ttf) ;
FONTMAP
sh "$HERE/../pagetools/fonts.sh" "$WORK" <<FONTS
GPR GentiumPlus
GPB GentiumPlus-Bold
GKR GentiumBookPlus
GKB GentiumBookPlus-Bold
CTR Cantarell
CTB Cantarell-Bold
EGR EBGaramond12
EGB EBGaramond12
ROR Roboto
ROB Roboto-Bold
RCR RobotoCondensed
RCB RobotoCondensed-Bold
NSR NotoSans
NSB NotoSans-Bold
NIR NotoSerif-Italic
NII NotoSerif
NIB NotoSerif-Bold
FONTS

python3 "$HERE/../pagetools/build.py" "$HERE/pages.py" "$WORK" "$OUT"
python3 "$HERE/../pagetools/check.py" "$HERE/pages.py" "$WORK" "$OUT"
