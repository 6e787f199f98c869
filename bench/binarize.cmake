# Binarisation of a 300 dpi A4 grey page in each mode (megapixels per second).
add_executable(binarize_bench ${CMAKE_CURRENT_LIST_DIR}/binarize_bench.cpp)
target_link_libraries(binarize_bench PRIVATE zel_binarize zel_binarize_testpage benchmark::benchmark)
glyph_warnings(binarize_bench)
