# Bit-level primitives: run extraction and modified Huffman decoding of a 300 dpi page.
add_executable(bits_bench ${CMAKE_CURRENT_LIST_DIR}/bits_bench.cpp)
target_link_libraries(bits_bench PRIVATE zel_bits benchmark::benchmark)
target_include_directories(bits_bench PRIVATE ${PROJECT_SOURCE_DIR})
