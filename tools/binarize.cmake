# binarize_tool: PGM/PPM pages to PBM with each binarisation mode, plus the sample,
# degrade and compare helpers for looking at the results.
if(NOT GLYPHORA_LIBFUZZER)
  add_executable(binarize_tool ${CMAKE_CURRENT_LIST_DIR}/binarize_tool.cpp)
  target_link_libraries(binarize_tool PRIVATE zel_binarize zel_binarize_testpage)
  glyph_warnings(binarize_tool)
endif()

# End to end: a sample page, its scanned look, each mode, the agreement; a cut-off
# file is refused with a message and leaves no output behind.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_test(NAME binarize_tool_smoke
    COMMAND sh -c "set -e; t=$(mktemp -d); trap 'rm -rf $t' EXIT; cd $t
      $0 sample s.pbm --width 400 --height 300 --size 20 --seed 4
      $0 degrade s.pbm g.pgm --seed 4
      for m in fixed adaptive light enlarged enlarged-auto; do $0 binarize g.pgm $m.pbm --mode $m; done
      $0 compare s.pbm fixed.pbm | grep -q 'agreement 0.9'
      $0 compare s.pbm light.pbm | grep -q 'agreement 0.9'
      head -c 4000 g.pgm > cut.pgm
      if $0 binarize cut.pgm cut.pbm 2>err.txt; then exit 1; fi
      grep -q 'file ends early' err.txt; test ! -e cut.pbm; test ! -e cut.pbm.part"
    $<TARGET_FILE:binarize_tool>)
endif()
