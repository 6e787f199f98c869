# Bit images and their primitives, run lists and components from runs, the modified
# Huffman row decoder with the T.4 code tables, run smoothing and morphology, layout
# settings. Also compiled into glyphora.exe and the main program's deskew library.
glyph_engine_library(zel_bits
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/t4_codes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mh_decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bitimage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/runs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_morph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_settings.cpp
  DEPS zel_core)

glyph_test(zel_bits_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bitimage_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/runs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_morph_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_settings_test.cpp
  DEPS zel_bits zel_testing)

glyph_test(zel_bits_mh_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mh_decode_test.cpp
  DEPS zel_bits)

# libtiff as an independent encoder and decoder of compression-2 rows (native only).
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  find_package(TIFF)
  if(TIFF_FOUND)
    glyph_test(zel_bits_mh_tiff_test NATIVE_ONLY
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/mh_tiff_test.cpp
      DEPS zel_bits TIFF::TIFF)
  endif()
endif()
