#!/bin/sh
# Made pages with photographs, for the picture zones of grey and colour pages: five US Letter
# pages at 300 dpi of Debian's GPL-3 text (groff, 10 pt, one column) with synthetic photographs
# between the paragraphs (netpbm: ppmforge planets and clouds, smoothed noise as textures of
# letter-sized blobs, light, dark, tinted and printed as halftones), rendered by Ghostscript as
# grey (photo_a, photo_c) or colour PNG, with ground truth from groff's output and an index
# whose print column marks them real-like (judged by order-free word F1). A photograph must
# give no text: bench/recognition.py --no-peer --corpus OUTDIR.
# Usage: sh make-photopages.sh OUTDIR
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$(mkdir -p "$1" && cd "$1" && pwd)
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
cd "$W"
eps() { pnmtops -noturn -nocenter -dpi "$2" -equalpixels -nosetpage "$1" > "${1%.*}.eps" 2>/dev/null; }
smooth() { pnmsmooth -width 3 -height 3 2>/dev/null; }
ppmforge -width 600 -height 450 -seed 3 > planet.ppm 2>/dev/null
ppmforge -clouds -width 600 -height 400 -seed 5 > clouds.ppm 2>/dev/null
ppmforge -clouds -power 1.4 -width 600 -height 500 -seed 9 2>/dev/null | ppmtopgm > rough.pgm
pgmnoise 300 220 -randomseed 7 2>/dev/null | smooth | smooth | pnmnorm -bpercent 5 -wpercent 5 2>/dev/null | pnmscale 2 > tex.pgm
pgmnoise 200 150 -randomseed 11 2>/dev/null | smooth | pnmnorm -bpercent 10 -wpercent 10 2>/dev/null | pnmscale 3 > tex2.pgm
pamfunc -multiplier 0.45 tex.pgm 2>/dev/null | pamfunc -adder 135 2>/dev/null > texlight.pgm
ppmforge -clouds -width 600 -height 220 -seed 5 2>/dev/null | ppmtopgm > sky.pgm
pamcut -top 0 -height 220 tex2.pgm > ground.pgm 2>/dev/null
pnmcat -tb sky.pgm ground.pgm > scene.pgm 2>/dev/null
pgmtoppm rgb:c0/80/40 tex2.pgm > tint.ppm 2>/dev/null
pgmnoise 150 110 -randomseed 17 2>/dev/null | smooth | pnmnorm -bpercent 5 -wpercent 5 2>/dev/null | pnmscale 4 |
  pamfunc -multiplier 0.5 2>/dev/null | pamfunc -adder 120 2>/dev/null > coarse.pgm
pamfunc -multiplier 0.35 tex2.pgm 2>/dev/null | pamfunc -adder 90 2>/dev/null > mid2.pgm
pgmtoppm rgb:30/60/a0-rgb:ff/ff/d0 tex.pgm > duo.ppm 2>/dev/null
for p in planet clouds rough tex texlight scene tint coarse mid2 duo; do eps $p.p?m 150; done
ppmtopgm planet.ppm | pamditherbw -cluster4 2>/dev/null > ht.pbm && eps ht.pbm 300
pnmscale 2 scene.pgm | pamditherbw -cluster4 2>/dev/null > htscene.pbm && eps htscene.pbm 300
pnmscale 2 texlight.pgm | pamditherbw -cluster3 2>/dev/null > httex.pbm && eps httex.pbm 300
python3 - <<'PY'
import re
t = open('/usr/share/common-licenses/GPL-3').read()
paras = [p for p in (re.sub(r'\s+', ' ', p).strip() for p in t.split('\n\n')) if len(p) > 200]
PAGES = {'a': (3, ['-L rough.eps 3i 2.5i', '-R ht.eps 2i 1.5i', 'planet.eps 3i 2.2i']),
         'b': (12, ['-R planet.eps 3i 2.2i', '-L clouds.eps 3i 2i', 'rough.eps 2.5i 2i']),
         'c': (20, ['-L tex.eps 3i 2.2i', '-R texlight.eps 3i 2.2i', 'scene.eps 3i 2.2i']),
         'd': (30, ['-R tint.eps 3i 2.2i', '-L htscene.eps 2i 1.46i', 'httex.eps 2i 1.46i']),
         'e': (40, ['-L coarse.eps 3i 2.2i', '-R mid2.eps 3i 2i', 'duo.eps 3i 2.2i'])}
for name, (k, pics) in PAGES.items():
    out = ['.po 1i', '.ll 6.5i', '.ps 10', '.vs 12', '.nh', '.sp 0.5i']
    for pic in pics:
        for _ in range(2):
            out += ['.sp', '\\&' + paras[k]]; k += 1
        out += ['.sp', '.PSPIC ' + pic]
    for _ in range(2):
        out += ['.sp', '\\&' + paras[k]]; k += 1
    open(f'p{name}.tr', 'w').write('\n'.join(out) + '\n')
PY
printf 'page\tlanguage\tpaper\tpixels\tface\tlayout\tprint\tsource\tlicence\n' > "$OUT/pages.tsv"
for p in a b c d e; do
  groff -mpspic -Tps -Z -ww -dpaper=letter -P-pletter p$p.tr > p$p.z
  grops -pletter < p$p.z > p$p.ps
  python3 "$HERE/../pagetools/z2gt.py" p$p.z 1 --fontdir /usr/share/groff/current/font > "$OUT/photo_$p.txt"
  case $p in a|c) dev=pgmraw; ext=pgm ;; *) dev=ppmraw; ext=ppm ;; esac
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=$dev -r300 -g2550x3300 -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
     -dFirstPage=1 -dLastPage=1 -o p$p.$ext p$p.ps
  if [ $p = d ]; then pnmsmooth p$p.$ext 2>/dev/null | pnmtopng > "$OUT/photo_$p.png"; else pnmtopng p$p.$ext > "$OUT/photo_$p.png"; fi
  printf 'photo_%s\teng\tletter\t2550x3300\tTimes 10 pt\tone column, photographs\treal-like: made page with photographs\tDebian common-licenses/GPL-3\tGPL-3 text, verbatim\n' $p >> "$OUT/pages.tsv"
done
