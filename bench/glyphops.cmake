# Glyph normalisation and font-table matching against a store of a few thousand references
# (glyphs per second).
add_executable(glyphops_bench ${CMAKE_CURRENT_LIST_DIR}/glyphops_bench.cpp)
target_link_libraries(glyphops_bench PRIVATE zel_glyphops zel_testing benchmark::benchmark)
target_include_directories(glyphops_bench PRIVATE ${PROJECT_SOURCE_DIR})
glyph_warnings(glyphops_bench)
