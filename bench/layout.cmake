# Layout core: labelling of a 300 dpi text page (corpus p01), with and without run lists,
# the provisional lines, and the layout driver with zones from blocks; milliseconds per page
# (labelling must stay below 20 ms).
add_executable(layout_bench ${CMAKE_CURRENT_LIST_DIR}/layout_bench.cpp)
target_link_libraries(layout_bench PRIVATE zel_layout_driver zel_layout img_codecs zel_testing benchmark::benchmark)
target_include_directories(layout_bench PRIVATE ${PROJECT_SOURCE_DIR})
glyph_warnings(layout_bench)
