# The imaging kit: loading each kind of page file the fixtures hold (the corpus page at 300
# dpi and the grey, colour and palette pages rendered from it), and the kit's operations on
# an A4 page, pages per second.
if(TARGET kit_fixtures)
  add_executable(kit_bench ${CMAKE_CURRENT_LIST_DIR}/kit_bench.cpp)
  target_link_libraries(kit_bench PRIVATE kit_imaging benchmark::benchmark)
  target_include_directories(kit_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(kit_bench PRIVATE KIT_FIXTURES="${CMAKE_BINARY_DIR}/kit-fixtures")
  glyph_warnings(kit_bench)
  add_dependencies(kit_bench kit_fixtures)
endif()
