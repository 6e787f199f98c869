# Deskew: skew detection and rotation of an A4 page at 300 dpi (1-bit, grey, colour).
add_executable(deskew_bench
  ${CMAKE_CURRENT_LIST_DIR}/deskew_bench.cpp
  ${PROJECT_SOURCE_DIR}/app/images/deskew_test_page.cpp)
target_link_libraries(deskew_bench PRIVATE img_deskew benchmark::benchmark)
target_include_directories(deskew_bench PRIVATE ${PROJECT_SOURCE_DIR})
