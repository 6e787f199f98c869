# The paragraph measure's program: one corpus page recognised on the native road and laid out
# as the formatted writers lay it out (bench/paragraphs.py runs it over the corpus and scores
# it against the paragraph keys of bench/paragraph_key.py). It runs from zeljob's folder,
# where the engine's data files are.
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_executable(paragraph_layout ${PROJECT_SOURCE_DIR}/bench/paragraph_layout.cpp testing/wp_fixtures.cpp
    testing/wp_readers.cpp)
  target_link_libraries(paragraph_layout PRIVATE zeljob_core zel_run glyph_output_layout glyph_output_writers
    glyph_output_legacy glyph_output_legacy_bodies glyph_output_testing)
  target_include_directories(paragraph_layout PRIVATE ${PROJECT_SOURCE_DIR})
  glyph_warnings(paragraph_layout)
  add_dependencies(paragraph_layout zeljob)
  # The code tables the writers take, from the build's generated files.
  target_compile_definitions(paragraph_layout PRIVATE GLYPHORA_CVT_DIR="${GLYPHORA_CVT_DIR}")
  add_dependencies(paragraph_layout glyph_cvt_tables)

  # The measure's aims on a tagged page, a page of tables and a listing (the whole corpus is
  # the benchmark): paragraph-end F1 of at least 0.85 on each and 0.95 on their mean, 90 % of
  # the table rows and of the hanging tags tab-separated, no listing line joined. Skipped
  # without the corpus.
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME paragraph_measure COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/paragraphs.py --no-build
      --exe $<TARGET_FILE:paragraph_layout> --pages p05,p06,p14 --out ${CMAKE_CURRENT_BINARY_DIR}/paragraph_measure --check)
    set_tests_properties(paragraph_measure PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1200)
    # The written RTF as the office suite reads it, on two pages printed in narrow serif faces
    # (11 and 12 pt) and one whose title shares a zone with body text: paper, frames, the
    # Unicode files, body text within 0.5 pt of the printed size, a title above it and near its
    # printed size (bench/writers.py has every page). Skipped without the office suite or the
    # corpus.
    add_test(NAME writer_sizes COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/writers.py
      --exe $<TARGET_FILE:paragraph_layout> --pages p01,p02,p05 --out ${CMAKE_CURRENT_BINARY_DIR}/writer_sizes)
    set_tests_properties(writer_sizes PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
  endif()
endif()
