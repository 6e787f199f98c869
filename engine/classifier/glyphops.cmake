# Glyph image operations and font-table matchers: thinning, slant, morphology, packed and
# grey matchers, font-table selection (scaling and the glyph planes are in zel_classdata).
glyph_engine_library(zel_glyphops
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/glyph_thin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glyph_morph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/packed_matcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/grey_matcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/font_select.cpp
  DEPS zel_core zel_classdata zel_binarize)

glyph_test(zel_glyph_scale_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/glyph_scale_test.cpp DEPS zel_glyphops)
glyph_test(zel_glyph_thin_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/glyph_thin_test.cpp DEPS zel_glyphops)
glyph_test(zel_glyph_morph_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/glyph_morph_test.cpp DEPS zel_glyphops)
glyph_test(zel_glyph_planes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/glyph_planes_test.cpp DEPS zel_glyphops)
glyph_test(zel_packed_matcher_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/packed_matcher_test.cpp DEPS zel_glyphops zel_testing)
glyph_test(zel_font_select_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/font_select_test.cpp DEPS zel_glyphops zel_testing)
