# Zone cut-outs: the page pixels inside zone outlines as images of their own.
glyph_engine_library(zel_zoneimage
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zone_image.cpp
  DEPS zel_records zel_layout)

glyph_test(zel_zoneimage_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zone_image_test.cpp
  DEPS zel_zoneimage zel_testing)
