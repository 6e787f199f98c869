# Cutting of word segments: boundary chains, crops, cut-cost maps and cut paths, the piece
# rules and the split of wide glyphs into learnt shapes. Part of the line pipeline's library.
target_sources(zel_reader PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/zr_cut_costs.cpp ${CMAKE_CURRENT_LIST_DIR}/zr_cut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zr_piece_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/zr_split.cpp)
target_link_libraries(zel_reader PUBLIC zel_glyphops zel_classdata)

glyph_test(zel_cut_costs_test SOURCES zr_cut_costs_test.cpp DEPS zel_reader zel_testing)
glyph_test(zel_cut_test SOURCES zr_cut_test.cpp DEPS zel_reader zel_testing)
glyph_test(zel_piece_rules_test SOURCES zr_piece_rules_test.cpp DEPS zel_reader zel_testing)
glyph_test(zel_split_test SOURCES zr_split_test.cpp DEPS zel_reader zel_banks_testing zel_testing)

# Touching pairs rendered with FreeType (natively): cut, and split into learnt shapes.
if(TARGET zel_reader_render_testing)
  glyph_library(zel_cut_testing SOURCES zr_cut_testing.cpp DEPS zel_reader zel_reader_render_testing zel_testing)
  glyph_test(zel_cut_render_test SOURCES zr_cut_render_test.cpp DEPS zel_cut_testing NATIVE_ONLY TIMEOUT 600)
  glyph_test(zel_split_render_test SOURCES zr_split_render_test.cpp
             DEPS zel_cut_testing zel_banks_testing NATIVE_ONLY TIMEOUT 600)
endif()
