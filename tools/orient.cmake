# orient_dump: the page orientation test on a page image with the generated Latin data,
# linked with the whole engine, zel_run (natively).
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER AND TARGET glyph_latin_data AND TARGET zel_reader_render_testing)
  set(GLYPHORA_TOOLS_SRC ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "tools")
  set(GLYPHORA_TOOLS_CORPUS "${_corpus}" CACHE INTERNAL "the corpus of layout.cmake")
  function(_orient_dump_tool)
    add_executable(orient_dump ${GLYPHORA_TOOLS_SRC}/orient_dump.cpp)
    target_link_libraries(orient_dump PRIVATE zel_run zel_reader_render_testing img_codecs
                                              zel_testing)
    target_include_directories(orient_dump PRIVATE ${PROJECT_SOURCE_DIR})
    glyph_warnings(orient_dump)
    add_dependencies(orient_dump glyph_latin_data)

    # Every corpus page upright gives 0 except the upside-down p13, which gives 2; pages
    # turned by 90, 180 and 270 degrees clockwise give 1, 2 and 3 (p13 turned by 180 is
    # upright). p15 turned by 270 holds wide glyphs that split into shapes learnt without
    # a reading. Through the whole page layout, p13 and p01 turned by 90 give their
    # orientation and as many text lines as they have printed lines. Skipped without the
    # corpus.
    add_test(NAME orient_dump_corpus
      COMMAND sh -c "set -e; d=$2; test -n \"$d\" || exit 77
        check() {
          got=$($0 $1 $d/$2.tif --turn $3 | sed -n 's/^orientation //p'); echo \"$2 turned $3: $got, expected $4\"
          test \"$got\" = \"$4\"
        }
        for p in p01 p02 p03 p04 p05 p06 p07 p08 p09 p10 p11 p12 p14 p15; do check $1 $p 0 0; done
        check $1 p13 0 2; check $1 p13 180 0
        for p in p01 p06 p10 p14 p15; do check $1 $p 90 1; check $1 $p 180 2; check $1 $p 270 3; done
        layout() {
          got=$($0 $1 $d/$2.tif --turn $3 --layout); echo \"$2 turned $3, whole layout: $got, expected $4\"
          test \"$got\" = \"$4\"
        }
        layout $1 p13 0 'orientation 2 lines 35'; layout $1 p01 90 'orientation 1 lines 41'"
      $<TARGET_FILE:orient_dump> "${GLYPHORA_LATIN_DIR}/latin.ocr" "${GLYPHORA_TOOLS_CORPUS}")
    set_tests_properties(orient_dump_corpus PROPERTIES SKIP_RETURN_CODE 77)
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _orient_dump_tool)
endif()
