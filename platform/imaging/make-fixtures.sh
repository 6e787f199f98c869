#!/bin/sh
# Writes the imaging kit's fixtures with independent tools: the corpus page (bilevel), a grey
# page rendered from it (scaled to 0.47 with a triangle filter, so its edges take every
# grey), a colour page (the grey one laid over paper shading from orange to green to blue)
# and a palette page (that colour page in 16 colours), each in the formats netpbm and libtiff's tiffcp write, and beside each file
# NAME.ref.pnm: the file as netpbm decodes it, which the kit must match.
# Usage: sh make-fixtures.sh CORPUS_PAGE.tif OUTDIR
set -eu
page=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cd "$out"
q() { "$@" 2>/dev/null; }

q tifftopnm "$page" >page.pbm
q pamdepth 255 page.pbm | q pamscale -xscale 0.47 -yscale 0.47 -filter=triangle >grey.pgm
set -- $(sed -n 2p grey.pgm)
q ppmrainbow -width=$1 -height=$2 rgb:ff/e0/c0 rgb:e0/ff/e0 rgb:d0/e0/ff >paper.ppm
q pgmtoppm rgb:00/00/00-rgb:ff/ff/ff grey.pgm | q pamarith -multiply - paper.ppm >colour.ppm
q pnmquant 16 colour.ppm >palette.ppm

# Bilevel: TIFF codes through tiffcp, the rest through netpbm.
for c in g4 g3 lzw zip packbits none; do q tiffcp -c $c "$page" page-$c.tif; done
q tiffcp -c g3:2d "$page" page-g3-2d.tif
q tiffcp -c g3:2d:fill "$page" page-g3-2d-fill.tif
q pnmtopng -size "11811 11811 1" page.pbm >page.png
q ppmtobmp page.pbm >page.bmp
q ppmtopcx page.pbm >page.pcx
# Grey, colour and palette pages.
for k in grey colour palette; do
  src=$k.pgm; [ -f "$src" ] || src=$k.ppm
  colour=; [ $k = colour ] && colour=-truecolor
  q pnmtotiff -none $colour -xresolution 200 -yresolution 200 "$src" >$k-plain.tif
  q tiffcp -c lzw:2 $k-plain.tif $k-lzw.tif
  q tiffcp -c zip:2 $k-plain.tif $k-zip.tif
  q pnmtopng -size "7874 7874 1" "$src" >$k.png
  q ppmtobmp "$src" >$k.bmp
  q pnmtojpeg -quality 90 -density 150x150dpi "$src" >$k.jpg
done
# 16 bits a sample: grey big-endian with the predictor, colour little-endian.
q pamdepth 65535 grey.pgm | q pnmtotiff -none -xresolution 200 -yresolution 200 >grey16-plain.tif
q tiffcp -B -c lzw:2 grey16-plain.tif grey16-lzw.tif
q pamdepth 65535 colour.ppm | q pnmtotiff -none -truecolor -xresolution 200 -yresolution 200 >colour16-plain.tif
q tiffcp -L -c zip:2 colour16-plain.tif colour16-zip.tif
q ppmtopcx -24bit colour.ppm >colour.pcx
q ppmtopcx -8bit grey.pgm >grey.pcx
q ppmtopcx palette.ppm >palette.pcx
q pnmtojpeg -progressive -quality 90 -density 150x150dpi colour.ppm >colour-progressive.jpg
q pnmtopng -interlace -size "7874 7874 1" colour.ppm >colour-interlaced.png
# Grey with alpha, and 16-bit grey (odd values, so the writer cannot keep 8 bits).
q pnminvert grey.pgm | q pamarith -maximum - grey.pgm | q pnmtopng -force -alpha=grey.pgm -size "7874 7874 1" >grey-alpha.png
q pamdepth 65535 grey.pgm | q pamfunc -adder=1 | q pnmtopng -force -size "7874 7874 1" >grey16.png
q pnmtopng -alpha=grey.pgm -size "7874 7874 1" colour.ppm >colour-alpha.png
# Three pages: bilevel G4, grey LZW, colour Deflate.
tiffcp page-g4.tif grey-lzw.tif colour-zip.tif three.tif

# References: each file as netpbm decodes it (the first page of a TIFF).
for f in *.tif *.png *.bmp *.pcx *.jpg page.pbm grey.pgm colour.ppm; do
  case $f in
    *.p?m) cat "$f" ;;
    *.tif) q tifftopnm "$f" ;;
    *-alpha.png) q pngtopam -mix -background=white "$f" ;;
    *.png) q pngtopam "$f" ;;
    *.bmp) q bmptopnm "$f" ;;
    *.pcx) q pcxtoppm "$f" ;;
    *.jpg) q jpegtopnm "$f" ;;
  esac >"$f.ref.pnm"
done
touch done
