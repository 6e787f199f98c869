# Group 4 decode and encode of an A4 page at 300 dpi, pages per second.
add_executable(img_codecs_bench ${CMAKE_CURRENT_LIST_DIR}/codecs_bench.cpp)
target_link_libraries(img_codecs_bench PRIVATE img_codecs benchmark::benchmark)
target_include_directories(img_codecs_bench PRIVATE ${PROJECT_SOURCE_DIR})
glyph_warnings(img_codecs_bench)
