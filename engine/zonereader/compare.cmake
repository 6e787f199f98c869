# Glyph comparison, bank index and search, bank entries and find-or-add.
glyph_engine_library(zel_compare
  SOURCES separating_pixels.cpp template_compare.cpp bank_index.cpp bank_entries.cpp
  DEPS zel_banks zel_glyphops zel_decision)

glyph_test(zel_glyph_compare_test SOURCES glyph_compare_test.cpp DEPS zel_compare zel_testing)
glyph_test(zel_bank_search_test SOURCES bank_search_test.cpp DEPS zel_compare zel_banks_testing zel_testing)

# Rendered glyphs (FreeType, natively) and a corpus page read with netpbm.
if(NOT GLYPHORA_WIN32)
  find_package(Freetype)
  if(FREETYPE_FOUND)
    glyph_test(zel_bank_render_test SOURCES bank_render_test.cpp
               DEPS zel_compare zel_banks_testing zel_testing Freetype::Freetype NATIVE_ONLY TIMEOUT 600)
  endif()
endif()
