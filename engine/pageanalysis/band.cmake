# The line band separator and its path tracing: the main text line of a one-line band
# image, with the ink of the lines above and below cleared.
glyph_engine_library(zel_band
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/band_separate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/band_trace.cpp
  DEPS zel_core)

glyph_test(zel_band_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/band_separate_test.cpp
  DEPS zel_band zel_testing)

# Bands of text rendered with FreeType (native: the renderer is a host tool).
if(TARGET glyphgen_render)
  glyph_test(zel_band_render_test NATIVE_ONLY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/band_render_test.cpp
    DEPS zel_band glyphgen_render zel_testing)
endif()

if(TARGET zel_testing)
  glyph_fuzz(zel_band_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/band_fuzz.cpp DEPS zel_band zel_testing)
endif()
