# Cutting of touching glyphs: cut-cost maps with their cut paths, and splits of wide
# glyphs into learnt shapes (pieces per second).
add_executable(cutting_bench ${CMAKE_CURRENT_LIST_DIR}/cutting_bench.cpp)
target_link_libraries(cutting_bench PRIVATE zel_reader zel_banks_testing zel_testing benchmark::benchmark)
target_include_directories(cutting_bench PRIVATE ${PROJECT_SOURCE_DIR})
glyph_warnings(cutting_bench)
