# Glyph bank find-or-add against banks of a few thousand entries (glyphs per second).
add_executable(compare_bench ${CMAKE_CURRENT_LIST_DIR}/compare_bench.cpp)
target_link_libraries(compare_bench PRIVATE zel_compare zel_banks_testing zel_testing benchmark::benchmark)
target_include_directories(compare_bench PRIVATE ${PROJECT_SOURCE_DIR})
glyph_warnings(compare_bench)
