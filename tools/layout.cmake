# layout_dump: components and provisional text lines of a page image, as text.
if(NOT GLYPHORA_LIBFUZZER)
  add_executable(layout_dump ${CMAKE_CURRENT_LIST_DIR}/layout_dump.cpp)
  target_link_libraries(layout_dump PRIVATE zel_layout img_codecs zel_testing)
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
