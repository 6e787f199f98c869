# Automatic zoning on the corpus: per-page check of the zones against the ground truth's
# lines and order, and milliseconds of do_zones on a 300 dpi A4 page. Linked with the whole
# engine (the benchmarks come after every engine library).
function(_zoning_bench)
  get_property(_libs GLOBAL PROPERTY GLYPHORA_ENGINE_LIBS)
  list(REMOVE_DUPLICATES _libs)
  string(REPLACE ";" "," _group "${_libs}")
  add_executable(zoning_bench ${PROJECT_SOURCE_DIR}/bench/zoning_bench.cpp)
  target_link_libraries(zoning_bench PRIVATE "$<LINK_GROUP:RESCAN,${_group}>" img_codecs zel_testing
    benchmark::benchmark)
  target_include_directories(zoning_bench PRIVATE ${PROJECT_SOURCE_DIR})
  glyph_warnings(zoning_bench)
endfunction()
_zoning_bench()
