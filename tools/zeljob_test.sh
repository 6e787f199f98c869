#!/bin/sh
# Checks of the main job's program, run by ctest: zeljob_test.sh CASES PROGRAM...
#   errors   bad, cut-short, empty and missing page files, an unknown language and a bad
#            option: exit code, one line naming the fault, and no output file left behind
#   formats CORPUS
#            the top of corpus page p01 as TIFF, BMP, PCX, Sun raster, PBM, PGM and PPM (grey
#            and colour binarised by the job) gives one text, on standard output as in a
#            file, with the page's title in it, and so does the same page upside down and
#            on either side (bilevel and grey: zoning finds it turned and the run turns it
#            upright); the whole
#            of p01 is read too, and where
#            GLYPHORA_INTEROP_DIR is set its text must be the one the build before wrote there
#            (tools/test-all runs the native build first, then the Windows builds under Wine)
#   same CORPUS
#            only the last: p01's text against the earlier build's (one run of the program,
#            for the 32-bit build, where each Wine start may be emulated and slow)
set -u
what=$1; shift
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT
fails=0
expect_fail() {  # CODE PATTERN ARGS...
  code=$1; pattern=$2; shift 2
  "$@" >"$t/out" 2>"$t/err"; rc=$?
  if [ "$rc" -eq 77 ]; then exit 77; fi
  if [ "$rc" -ne "$code" ] || ! grep -q "$pattern" "$t/err"; then
    echo "FAIL: $* -> exit $rc (wanted $code), stderr:"; cat "$t/err"; fails=$((fails + 1))
  else
    echo "ok: $* -> exit $rc: $(grep "$pattern" "$t/err" | head -1)"
  fi
  if [ -s "$t/out" ]; then echo "FAIL: $* wrote to standard output"; fails=$((fails + 1)); fi
  if [ -e "$t/page.txt" ] || [ -e "$t/page.txt.part" ]; then
    echo "FAIL: $* left an output file"; fails=$((fails + 1)); rm -f "$t/page.txt" "$t/page.txt.part"
  fi
}
case "$what" in
errors)
  printf 'II*\0garbage that is no directory' >"$t/bad.tif"
  printf 'P5\n40 30\n255\n' >"$t/cut.pgm"; head -c 100 /dev/zero >>"$t/cut.pgm"
  : >"$t/empty.bmp"
  printf 'P1\n8 2\n0 1 0 1 0 1 0 1\n1 1 1 1 0 0 0 0\n' >"$t/tiny.pbm"
  expect_fail 2 "bad.tif cannot be read" "$@" "$t/bad.tif" "$t/page.txt"
  expect_fail 2 "cut.pgm cannot be read" "$@" "$t/cut.pgm" "$t/page.txt"
  expect_fail 2 "empty.bmp cannot be read" "$@" "$t/empty.bmp" "$t/page.txt"
  expect_fail 2 "no such page image" "$@" "$t/missing.tif" "$t/page.txt"
  expect_fail 2 "unknown language 'klingon'" "$@" -l klingon "$t/tiny.pbm" "$t/page.txt"
  expect_fail 2 "unknown option -x" "$@" -x "$t/tiny.pbm" "$t/page.txt"
  ;;
formats)
  corpus=$1; shift
  [ -f "$corpus/p01.tif" ] || { echo "no corpus"; exit 77; }
  for tool in tifftopnm pamcut pamdepth ppmtoppm ppmtobmp ppmtopcx pnmtorast pamtotiff pamflip pnmtopng; do
    command -v $tool >/dev/null || { echo "no $tool"; exit 77; }
  done
  tifftopnm "$corpus/p01.tif" 2>/dev/null | pamcut -top 0 -height 900 >"$t/c.pbm"
  pamdepth 255 "$t/c.pbm" >"$t/c.pgm" 2>/dev/null
  ppmtoppm <"$t/c.pgm" >"$t/c.ppm"
  ppmtobmp -bpp 1 "$t/c.pbm" >"$t/c.bmp" 2>/dev/null
  ppmtopcx "$t/c.pbm" >"$t/c.pcx" 2>/dev/null
  pnmtorast -standard "$t/c.pbm" >"$t/c.ras" 2>/dev/null
  pamtotiff -g4 "$t/c.pbm" >"$t/c.tif" 2>/dev/null
  pamtotiff -lzw "$t/c.pgm" >"$t/c.grey.tif" 2>/dev/null
  pnmtopng "$t/c.ppm" >"$t/c.png" 2>/dev/null
  pamflip -r180 "$t/c.pbm" >"$t/c.turned.pbm"
  pamflip -r180 "$t/c.pgm" >"$t/c.turned.pgm"
  pamflip -cw "$t/c.pbm" >"$t/c.cw.pbm"
  pamflip -ccw "$t/c.pgm" >"$t/c.ccw.pgm"
  "$@" -q "$t/c.pbm" >"$t/stdout.txt"; rc=$?
  [ "$rc" -eq 77 ] && exit 77
  if [ "$rc" -ne 0 ] || ! grep -qi "public license" "$t/stdout.txt"; then
    echo "FAIL: the PBM page gave exit $rc and:"; cat "$t/stdout.txt"; fails=$((fails + 1))
  fi
  for f in pbm pgm ppm bmp pcx ras tif grey.tif png turned.pbm turned.pgm cw.pbm ccw.pgm; do
    "$@" -q -l eng "$t/c.$f" "$t/c.$f.txt"; rc=$?
    if [ "$rc" -ne 0 ] || ! cmp -s "$t/c.$f.txt" "$t/stdout.txt"; then
      echo "FAIL: $f: exit $rc, text differs"; fails=$((fails + 1))
    else
      echo "ok: $f"
    fi
  done
  "$@" -q -l deu "$t/c.pbm" "$t/deu.txt" || { echo "FAIL: -l deu"; fails=$((fails + 1)); }
  ;;
esac
case "$what" in
formats|same)
  [ "$what" = same ] && { corpus=$1; shift; }
  [ -f "$corpus/p01.tif" ] || { echo "no corpus"; exit 77; }
  "$@" -q "$corpus/p01.tif" "$t/p01.txt"; rc=$?
  [ "$rc" -eq 77 ] && exit 77
  [ "$rc" -eq 0 ] || { echo "FAIL: p01 gave exit $rc"; fails=$((fails + 1)); }
  if [ -n "${GLYPHORA_INTEROP_DIR:-}" ] && [ -d "$GLYPHORA_INTEROP_DIR" ]; then
    ref="$GLYPHORA_INTEROP_DIR/zeljob-p01.txt"
    if [ -f "$ref" ]; then
      if cmp -s "$ref" "$t/p01.txt"; then echo "ok: p01 gives the text the earlier build gave"
      else echo "FAIL: p01's text differs from the earlier build's:"; diff "$ref" "$t/p01.txt" | head -20
        fails=$((fails + 1)); fi
    else
      cp "$t/p01.txt" "$ref"
    fi
  fi
  ;;
esac
[ "$fails" -eq 0 ]
