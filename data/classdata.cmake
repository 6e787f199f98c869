# Writer of the classifier data format, for the data generator and the tests.
glyph_library(classdata_writer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/classdata/classdata_writer.cpp
  DEPS zel_classdata zel_bits)
