# Letter case from geometry: words rendered in many faces whose twin-shaped letters (c C,
# o O, s S, v V, w W, x X, z Z and accented pairs) are read in a random case; the share set
# right by the case step per face group (training, held-out, independent faces), printed
# before the timing of the word build.
if(TARGET glyphgen_render AND TARGET zel_wordcorrect_testing)
  add_executable(case_bench ${CMAKE_CURRENT_LIST_DIR}/case_bench.cpp)
  target_include_directories(case_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(case_bench PRIVATE GLYPHORA_DECISION_FILE="${GLYPHORA_DECISION_CTL}")
  add_dependencies(case_bench glyph_decision_data)
  target_link_libraries(case_bench PRIVATE glyphgen_render benchmark::benchmark)
  function(_case_bench_link)
    target_link_libraries(case_bench PRIVATE zel_wordcorrect_testing zel_run)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _case_bench_link)
endif()
