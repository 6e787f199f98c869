# Cutting of word segments: boundary chains, crops, cut-cost maps and cut paths, the piece
# rules and the split of wide glyphs into learnt shapes.
glyph_engine_library(zel_cutting
  SOURCES zr_cut_costs.cpp zr_cut.cpp zr_piece_rules.cpp zr_split.cpp
  DEPS zel_core zel_compare zel_glyphops zel_classdata)

glyph_test(zel_cut_costs_test SOURCES zr_cut_costs_test.cpp DEPS zel_cutting zel_testing)
glyph_test(zel_cut_test SOURCES zr_cut_test.cpp DEPS zel_cutting zel_testing)
glyph_test(zel_piece_rules_test SOURCES zr_piece_rules_test.cpp DEPS zel_cutting zel_testing)
glyph_test(zel_split_test SOURCES zr_split_test.cpp DEPS zel_cutting zel_banks_testing zel_testing)
