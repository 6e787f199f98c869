# Page bitmap, run-length and CCITT codecs, raster file reader and writer, bilevel saving.
glyph_library(img_codecs
  SOURCES
    image_host.cpp
    page_bitmap.cpp
    rle_codecs.cpp
    ccitt_g4.cpp
    raster_writer.cpp
    raster_reader.cpp
  DEPS zel_bits)

glyph_test(img_page_bitmap_test SOURCES page_bitmap_test.cpp DEPS img_codecs)
glyph_test(img_rle_codecs_test SOURCES rle_codecs_test.cpp DEPS img_codecs)
glyph_test(img_ccitt_g4_test SOURCES ccitt_g4_test.cpp DEPS img_codecs)
glyph_test(img_raster_io_test SOURCES raster_io_test.cpp DEPS img_codecs)
