# Page bitmap, run-length and CCITT codecs, raster file reader and writer, bilevel saving,
# whole-page TIFF of every depth (Deflate through zlib, linked statically in the Windows builds).
if(GLYPHORA_WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
glyph_library(img_codecs
  SOURCES
    image_host.cpp
    page_bitmap.cpp
    rle_codecs.cpp
    ccitt_g4.cpp
    raster_writer.cpp
    raster_reader.cpp
    bilevel_save.cpp
    raster_image.cpp
    tiff_pages.cpp
  DEPS zel_bits kit_files ZLIB::ZLIB)

glyph_test(img_page_bitmap_test SOURCES page_bitmap_test.cpp DEPS img_codecs)
glyph_test(img_rle_codecs_test SOURCES rle_codecs_test.cpp DEPS img_codecs)
glyph_test(img_ccitt_g4_test SOURCES ccitt_g4_test.cpp DEPS img_codecs)
glyph_test(img_raster_io_test SOURCES raster_io_test.cpp DEPS img_codecs)
glyph_test(img_bilevel_save_test SOURCES bilevel_save_test.cpp DEPS img_codecs)

# libtiff and netpbm as independent readers and writers (native only).
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  find_package(TIFF)
  if(TIFF_FOUND)
    glyph_test(img_raster_interop_test NATIVE_ONLY TIMEOUT 600
      SOURCES raster_interop_test.cpp
      DEPS img_codecs TIFF::TIFF)
  endif()
endif()

glyph_fuzz(img_raster_reader_fuzz SOURCES raster_reader_fuzz.cpp DEPS img_codecs RUNS 4000
  DICT raster_reader_fuzz.dict)
