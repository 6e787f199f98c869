# The page layout driver, zones made from blocks, zone clean-up and zone measures.
glyph_engine_library(zel_layout_driver
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/layout_driver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zone_outline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zone_measures.cpp
  DEPS zel_tables zel_layout zel_zr_blocks)

glyph_test(zel_layout_driver_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/layout_driver_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zone_outline_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zone_measures_test.cpp
  DEPS zel_layout_driver zel_testing)
