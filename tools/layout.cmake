# layout_dump: components, provisional text lines, skew and the driver's layout of a page
# image, as text and as an overlay PNG.
if(NOT GLYPHORA_LIBFUZZER)
  add_executable(layout_dump ${CMAKE_CURRENT_LIST_DIR}/layout_dump.cpp)
  find_package(ZLIB REQUIRED)
  target_link_libraries(layout_dump PRIVATE zel_layout_driver zel_layout img_deskew img_codecs zel_testing ZLIB::ZLIB)
  target_include_directories(layout_dump PRIVATE ${PROJECT_SOURCE_DIR})
  glyph_warnings(layout_dump)
endif()

# The dump on three corpus pages: the provisional lines make up exactly the text rows of
# the ground truth (one printed line per row), in order. Skipped without the corpus.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  set(_corpus "")
  foreach(_d ${PROJECT_SOURCE_DIR}/../shared/corpus /work/shared/corpus)
    if(NOT _corpus AND EXISTS ${_d}/p01.tif)
      set(_corpus ${_d})
    endif()
  endforeach()
  add_test(NAME layout_dump_corpus
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      for p in p01 p03 p13; do
        want=$(wc -l < $d/$p.txt)
        got=$($0 $d/$p.tif | sed -n 's/^rows //p')
        echo \"$p: rows $got, printed lines $want\"
        test \"$got\" -eq \"$want\"
      done"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_corpus PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The skew of the degraded corpus pages and of a clean page turned by known angles, within
# 0.2 degrees. Skipped without the corpus.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_skew
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      check() {
        got=$($0 $d/$1.tif --turn $2 | sed -n 's/.*turned \\(.*\\) degrees.*/\\1/p')
        echo \"$1 turned by $2 more, measured $got, expected $3\"
        awk -v g=$got -v w=$3 'BEGIN { d = g - w; if (d < 0) d = -d; exit !(d <= 0.2) }'
      }
      check p10 0 1.2; check p11 0 -0.7; check p12 0 1.8
      for a in -5 -2 -0.5 0.5 2 5; do check p01 $a $a; done"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_skew PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The picture of p08 (a 450 x 600 halftone at the right, text running around it) gives the
# only picture box, inside the picture; clean text gives none and no noise (letters' dots
# stay text); the specks of the degraded p10 are marked as noise. Skipped without the corpus.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_pictures
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      $0 $d/p08.tif --pictures > p08.out; grep '^picture' p08.out
      test \"$(grep -c '^picture x' p08.out)\" -eq 1
      grep '^picture x' p08.out | awk '{ split($3, x, /[.][.]/); split($5, y, /[.][.]/);
        exit !(x[1] >= 1750 && x[2] <= 2400 && y[1] >= 1200 && y[2] <= 1950) }'
      $0 $d/p01.tif --pictures | grep -q '^pictures 0$'
      $0 $d/p01.tif --pictures | grep -q '^noise 0 of'
      n=$($0 $d/p10.tif --pictures | sed -n 's/^noise \\([0-9]*\\) of.*/\\1/p'); echo \"p10 noise $n\"
      test \"$n\" -ge 15"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_pictures PROPERTIES SKIP_RETURN_CODE 77
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()

# Rulings in the non-text mask: p06's two ruled tables become frame blocks, p08's two rule
# lines are free horizontal rulings, p02's column rule a vertical one, clean text has none.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_rulings
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      check() {
        got=$($0 $d/$1.tif --rulings | grep '^rulings'); echo \"$1: $got\"
        test \"$got\" = \"rulings $2\"
      }
      check p06 '9 horizontal, 6 vertical, frames 2'
      check p08 '2 horizontal, 0 vertical, frames 0'
      check p02 '0 horizontal, 1 vertical, frames 0'
      check p01 '0 horizontal, 0 vertical, frames 0'"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_rulings PROPERTIES SKIP_RETURN_CODE 77)
endif()

# Side-by-side lines joined: on p01 (justified) and p13 every printed line is one line.
# The final lines inside the blocks: on one-column pages they fall into as many rows as
# the page has printed lines; on the two-column pages each printed line is one line.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_blocks
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      for p in p01 p13; do
        want=$(wc -l < $d/$p.txt)
        got=$($0 $d/$p.tif --blocks | sed -n 's/^lines //p')
        echo \"$p: lines $got, printed lines $want\"
        test \"$got\" -eq \"$want\"
        $0 $d/$p.tif --blocks | grep -q '^blocks [1-9]'
      done
      final() { $0 $d/$1.tif --blocks | sed -n 's/^final lines \\([0-9]*\\), rows \\([0-9]*\\)/\\'$2'/p'; }
      for p in p01 p03 p04 p05 p06 p08 p09 p13 p14 p15; do
        want=$(wc -l < $d/$p.txt); got=$(final $p 2)
        echo \"$p: final rows $got, printed lines $want\"; test \"$got\" -eq \"$want\"
      done
      for p in p02 p07; do
        want=$(wc -l < $d/$p.txt); got=$(final $p 1)
        echo \"$p: final lines $got, printed lines $want\"; test \"$got\" -eq \"$want\"
      done"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_blocks PROPERTIES SKIP_RETURN_CODE 77)
endif()

# Fixed pitch: every pitch of the Courier 10 pt listing p03 is its advance (25 pixels at
# 300 dpi), those of the DejaVu Sans Mono 9 pt print-out p14 within a pixel of 22.6, each
# on most of the page's lines; the proportional pages give no line a pitch.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_pitch
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      check() {
        got=$($0 $d/$1.tif --pitch | grep '^pitch lines'); echo \"$1: $got\"
        echo \"$got\" | awk -v lo=$2 -v hi=$3 '{ split($7, r, /[.][.]/); sub(/,/, \"\", $7)
          exit !($3 >= $5 / 2 && r[1] >= lo && r[2] + 0 <= hi) }'
      }
      check p03 25 25; check p14 22 23
      for p in p01 p02 p04 p05 p06 p07 p08 p09 p10 p11 p12 p13; do
        got=$($0 $d/$p.tif --pitch | grep '^pitch lines'); echo \"$p: $got\"
        echo \"$got\" | grep -q '^pitch lines 0 of'
      done"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_pitch PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The layout driver on every corpus page: its final lines cover every printed line of the
# ground truth once (text rows per column on the two-column pages p02, p07 and p12). p12,
# skewed and speckled, has one more: a round speck 12 pixels across between two lines of the
# right column, which nothing tells from a full stop, makes a line of its own (the zone
# clean-up drops the zone that holds only it).
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_driver
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      for i in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15; do
        p=p$i; c=1; extra=0
        case $p in p02|p07) c=2;; p12) c=2; extra=1;; esac
        want=$(($(wc -l < $d/$p.txt) + extra))
        got=$($0 $d/$p.tif --layout --columns $c | sed -n 's/^layout printed lines //p')
        echo \"$p: printed lines covered $got, ground truth $want\"
        test \"$got\" -eq \"$want\"
      done"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_driver PROPERTIES SKIP_RETURN_CODE 77)
endif()

# Tagged lists: a tag and the text beside it, and a piece of a justified or fixed-pitch line
# left apart by a wide space, come out as one final line, so every printed line of the
# hanging-tag list p05, the numbered items of p08 and p10 and the listing p15 is one line.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_tags
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      for p in p05 p08 p10 p15; do
        want=$(wc -l < $d/$p.txt)
        got=$($0 $d/$p.tif --layout | sed -n 's/^layout blocks [0-9]* lines \\([0-9]*\\) .*/\\1/p')
        echo \"$p: final lines $got, printed lines $want\"
        test \"$got\" -eq \"$want\"
      done"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_tags PROPERTIES SKIP_RETURN_CODE 77)
endif()

# Zone outlines made from the driver's blocks never cut a character: every component of
# every corpus page within the size limit lies wholly inside one zone or outside all, and
# no two zones overlap.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_zones
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      for i in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15; do
        got=$($0 $d/p$i.tif --layout --check-components | grep '^components'); echo \"p$i: $got\"
        echo \"$got\" | grep -q 'characters split by an outline 0,.*zone overlap pixels 0$'
      done"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_zones PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The same page turned by a quarter, a half and three quarters and laid out with the preset
# orientation that turns it back, and laid out for right-to-left reading (run mode 2), gives
# the upright result: the same final lines in the page frame, and blocks and zones within
# one reduced pixel (4 pixels; the reduced image is made before the turn).
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_turned
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      boxes() { grep \"^$1\" | sed 's/[^0-9 .]//g; s/[.][.]/ /g'; }
      same() {
        test \"$(grep '^line:' up.out)\" = \"$(grep '^line:' turned.out)\"
        for kind in block zone; do
          test $(grep -c \"^$kind \" up.out) -eq $(grep -c \"^$kind \" turned.out)
          boxes $kind < up.out > a.box; boxes $kind < turned.out > b.box
          paste a.box b.box | awk '{ n = NF / 2; for (i = 1; i <= n; ++i) { d = $i - $(i + n); if (d < -4 || d > 4) exit 1 } }'
        done
      }
      for p in p02 p06 p10 p12; do
        $0 $d/$p.tif --layout > up.out
        for q in '3 1' '2 2' '1 3'; do
          $0 $d/$p.tif --layout --quarter $q > turned.out
          echo \"$p turned $q: $(grep '^layout skew' turned.out)\"; same
        done
        $0 $d/$p.tif --layout --right-to-left > turned.out; echo \"$p right to left\"; same
      done"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_turned PROPERTIES SKIP_RETURN_CODE 77
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()

# The overlay PNG of a page (p08: picture, rules, text around the picture) read back by an
# independent reader (netpbm's pngtopnm) at the size asked for. Skipped without netpbm.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_overlay
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77; command -v pngtopnm >/dev/null || exit 77
      $0 $d/p08.tif --layout --png p08-layout.png --png-scale 2 | grep '^overlay'
      got=$(pngtopnm p08-layout.png | pnmfile); echo \"$got\"
      echo \"$got\" | grep -q 'PPM raw, 1240 by 1754'"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_overlay PROPERTIES SKIP_RETURN_CODE 77
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()

# Frames through the whole layout: of p06's two ruled tables the one with row rules (21
# ruling crossings) stays a framed region of cells; the boxed one with a single column rule
# (6 crossings, a narrow first column) is dissolved into text blocks, its rules left as
# ruling blocks. p01's stacked paragraphs stay plain text blocks.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME layout_dump_frames
    COMMAND sh -c "set -e; d=$1; test -n \"$d\" || exit 77
      $0 $d/p06.tif --layout | grep '^block' > p06.blocks; cat p06.blocks
      test \"$(grep -c ' kind 7 ' p06.blocks)\" -eq 1
      grep ' kind 7 ' p06.blocks | awk '{ exit !($5 == \"x\" && $10 >= 6) }'
      test \"$(grep -c ' kind 5 ' p06.blocks)\" -eq 2
      test \"$($0 $d/p01.tif --layout | grep '^block' | grep -vc ' kind 1 ')\" -eq 0"
    $<TARGET_FILE:layout_dump> "${_corpus}")
  set_tests_properties(layout_dump_frames PROPERTIES SKIP_RETURN_CODE 77
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
