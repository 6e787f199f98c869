# The converter's page pictures: the sample page (2550 x 3300, 300 dpi) as a Group 4 picture
# and as a grey JPEG picture, time and size.
add_executable(pictures_bench ${CMAKE_CURRENT_LIST_DIR}/pictures_bench.cpp)
target_link_libraries(pictures_bench PRIVATE kit_imaging benchmark::benchmark)
target_include_directories(pictures_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(pictures_bench PRIVATE SAMPLE_PAGE="${PROJECT_SOURCE_DIR}/samples/page.tif")
glyph_warnings(pictures_bench)
