# Glyph classification: the tiny, flat and ordinary paths, trimming, merging, final
# filtering, and the accent split.
glyph_engine_library(zel_classify
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/classify.cpp
    ${CMAKE_CURRENT_LIST_DIR}/accent_split.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bracket_tie.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dollar_tie.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mark_ties.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mark_shape.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ordinal_offer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/letter_ties.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quote_tie.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sign_ties.cpp
    ${CMAKE_CURRENT_LIST_DIR}/star_tie.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wide_letters.cpp
  DEPS zel_glyphops zel_classdata zel_ucod zel_binarize)

if(NOT GLYPHORA_LIBFUZZER)
  glyph_test(zel_classify_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/classify_test.cpp
    DEPS zel_classify classdata_writer zel_testing)
  glyph_test(zel_bracket_tie_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bracket_tie_test.cpp
    DEPS zel_classify zel_testing)
  glyph_test(zel_dollar_tie_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dollar_tie_test.cpp
    DEPS zel_classify zel_testing)
  glyph_test(zel_letter_ties_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/letter_ties_test.cpp DEPS zel_classify)
  glyph_test(zel_mark_ties_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mark_ties_test.cpp
    DEPS zel_classify classdata_writer zel_testing)
  glyph_test(zel_mark_shape_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mark_shape_test.cpp DEPS zel_classify)
  glyph_test(zel_ordinal_offer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ordinal_offer_test.cpp
    DEPS zel_classify zel_testing)
  glyph_test(zel_quote_tie_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/quote_tie_test.cpp
    DEPS zel_classify zel_testing)
  glyph_test(zel_sign_ties_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sign_ties_test.cpp
    DEPS zel_classify zel_testing)
  glyph_test(zel_star_tie_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/star_tie_test.cpp
    DEPS zel_classify zel_testing)
  glyph_test(zel_wide_letters_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/wide_letters_test.cpp
    DEPS zel_classify classdata_writer zel_testing)
endif()
