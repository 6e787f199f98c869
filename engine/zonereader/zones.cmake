# Zone drivers of a run: page analysis inside each zone, line and group reading, words
# and line spacing. The run seam of the frame points at zr_read_zones.
glyph_engine_library(zel_zones
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zr_zones.cpp ${CMAKE_CURRENT_LIST_DIR}/zr_group.cpp
          ${CMAKE_CURRENT_LIST_DIR}/zr_words.cpp ${CMAKE_CURRENT_LIST_DIR}/zr_lines.cpp
  DEPS zel_reader zel_layout zel_layout_driver zel_band zel_run zel_banks zel_field zel_asian)

glyph_test(zel_zone_drivers_test SOURCES zr_zones_test.cpp zr_lines_test.cpp DEPS zel_zones zel_testing)

# Whole runs through the engine's exports on rendered and corpus pages (natively, with
# FreeType and the generated Latin data), linked with the whole engine as one group.
set(GLYPHORA_ZONES_SRC ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "engine/zonereader")
function(_zel_zones_tests)
  get_property(_libs GLOBAL PROPERTY GLYPHORA_ENGINE_LIBS)
  list(REMOVE_DUPLICATES _libs)
  string(REPLACE ";" "," _group "${_libs}")
  glyph_test(zel_zones_run_test SOURCES ${GLYPHORA_ZONES_SRC}/zr_zones_run_test.cpp
    DEPS zel_run_doubles zel_reader_render_testing "$<LINK_GROUP:RESCAN,${_group}>" zel_testing NATIVE_ONLY OPTIMISED TIMEOUT 900)
  target_compile_definitions(zel_zones_run_test PRIVATE GLYPHORA_LATIN_OCR="${GLYPHORA_LATIN_DIR}/latin.ocr")
  add_dependencies(zel_zones_run_test glyph_latin_data)
  glyph_test(zel_field_band_test SOURCES ${GLYPHORA_ZONES_SRC}/zr_band_render_test.cpp
    DEPS zel_reader_render_testing zel_banks_testing "$<LINK_GROUP:RESCAN,${_group}>" zel_testing NATIVE_ONLY TIMEOUT 600)
  target_compile_definitions(zel_field_band_test PRIVATE GLYPHORA_LATIN_OCR="${GLYPHORA_LATIN_DIR}/latin.ocr")
  add_dependencies(zel_field_band_test glyph_latin_data)
endfunction()
if(TARGET zel_reader_render_testing AND NOT GLYPHORA_LIBFUZZER)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _zel_zones_tests)
endif()

# A corpus page through zelcore.dll's exports, under Wine.
if(GLYPHORA_WIN32)
  glyph_test(zel_dll_page_test SOURCES zr_dll_page_test.cpp WIN32_ONLY TIMEOUT 1800)
  add_dependencies(zel_dll_page_test zelcore)
  target_link_libraries(zel_dll_page_test PRIVATE zelcore img_codecs)
endif()
