# Per-language character lists that hosts hand to the engine as its character filter.
glyph_library(glyph_charsets SOURCES ${CMAKE_CURRENT_LIST_DIR}/charsets.cpp)
glyph_test(glyph_charsets_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/charsets_test.cpp DEPS glyph_charsets)
