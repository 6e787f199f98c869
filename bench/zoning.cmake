# Automatic zoning on the corpus: per-page check of the zones against the ground truth's
# lines and order, and milliseconds of do_zones on a 300 dpi A4 page. Linked with the whole
# engine (the benchmarks come after every engine library).
function(_zoning_bench)
  add_executable(zoning_bench ${PROJECT_SOURCE_DIR}/bench/zoning_bench.cpp)
  target_link_libraries(zoning_bench PRIVATE zel_run img_codecs zel_testing
    benchmark::benchmark)
  target_include_directories(zoning_bench PRIVATE ${PROJECT_SOURCE_DIR})
  glyph_warnings(zoning_bench)
endfunction()
_zoning_bench()
