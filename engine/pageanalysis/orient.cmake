# The page orientation test: samples read in four orientations by the zone reader with
# glyph banks. Above the zone reader, which it drives.
glyph_engine_library(zel_orient
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_orient.cpp
  DEPS zel_zones zel_reader zel_banks zel_classdata zel_layout zel_asian)

glyph_test(zel_orient_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_orient_test.cpp
  DEPS zel_orient zel_testing)
