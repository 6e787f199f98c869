# Zone drivers of a run: page analysis inside each zone, line and group reading, words
# and line spacing. The run seam of the frame points at zr_read_zones.
glyph_engine_library(zel_zones
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zr_zones.cpp ${CMAKE_CURRENT_LIST_DIR}/zr_group.cpp
          ${CMAKE_CURRENT_LIST_DIR}/zr_words.cpp ${CMAKE_CURRENT_LIST_DIR}/zr_space_channel.cpp
          ${CMAKE_CURRENT_LIST_DIR}/zr_lines.cpp
          ${CMAKE_CURRENT_LIST_DIR}/zr_asian_slice.cpp
  DEPS zel_reader zel_layout zel_layout_driver zel_band zel_records zel_banks zel_asian)

glyph_test(zel_zone_drivers_test SOURCES zr_zones_test.cpp zr_lines_test.cpp DEPS zel_zones zel_testing)
glyph_test(zel_space_channel_test SOURCES zr_space_channel_test.cpp DEPS zel_zones zel_testing)

# The line band of field mode on rendered lines (natively, with FreeType and the generated
# Latin data).
set(GLYPHORA_ZONES_SRC ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "engine/zonereader")
function(_zel_zones_tests)
  glyph_test(zel_field_band_test SOURCES ${GLYPHORA_ZONES_SRC}/zr_band_render_test.cpp
    DEPS zel_reader_render_testing zel_banks_testing zel_zones zel_testing NATIVE_ONLY TIMEOUT 600)
  target_compile_definitions(zel_field_band_test PRIVATE GLYPHORA_LATIN_OCR="${GLYPHORA_LATIN_DIR}/latin.ocr")
  add_dependencies(zel_field_band_test glyph_latin_data)
endfunction()
if(TARGET zel_reader_render_testing AND NOT GLYPHORA_LIBFUZZER)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _zel_zones_tests)
endif()
