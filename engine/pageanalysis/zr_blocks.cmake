# Block and list services of page analysis: sort by top, block deletion.
glyph_engine_library(zel_zr_blocks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zr_blocks.cpp
  DEPS zel_records)
