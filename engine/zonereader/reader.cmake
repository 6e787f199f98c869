# The zone reader's line pipeline: line reader, components, segments, word-space
# threshold, slant, classification dispatch and the passes over a segment's candidates.
# One library for the whole pipeline: the cutting fragment adds its sources to it with
# target_sources(zel_reader PRIVATE ...), so stages that call each other need no cycle
# between libraries.
glyph_engine_library(zel_reader
  SOURCES zr_stages.cpp zr_line_comp.cpp zr_space.cpp zr_line_bits.cpp zr_text_zone.cpp zr_classify.cpp
          zr_string_pool.cpp zr_readings.cpp zr_lattice.cpp zr_glyph_pass.cpp zr_merge.cpp zr_piece_pass.cpp
          zr_stroke_lean.cpp
  DEPS zel_compare zel_classify zel_bits zel_core zel_lexicon zel_decision)

glyph_test(zel_reader_test SOURCES zr_line_comp_test.cpp zr_space_test.cpp zr_text_zone_test.cpp zr_classify_test.cpp
                           zr_lattice_test.cpp zr_pass_test.cpp
           DEPS zel_reader zel_banks_testing zel_testing)

# Rendered lines (FreeType, natively), with the glyph generator's face lists.
if(TARGET glyphgen_render)
  glyph_library(zel_reader_render_testing SOURCES zr_render_testing.cpp
                DEPS glyphgen_render Freetype::Freetype zel_classdata zel_classify zel_core)
  glyph_test(zel_reader_render_test SOURCES zr_render_test.cpp
             DEPS zel_reader zel_reader_render_testing zel_testing NATIVE_ONLY TIMEOUT 600)
  # The whole zone reader with the generated Latin data.
  glyph_test(zel_zone_render_test SOURCES zr_zone_render_test.cpp
             DEPS zel_reader zel_reader_render_testing zel_banks_testing zel_testing NATIVE_ONLY TIMEOUT 900)
  target_compile_definitions(zel_zone_render_test PRIVATE GLYPHORA_LATIN_OCR="${GLYPHORA_LATIN_DIR}/latin.ocr")
  add_dependencies(zel_zone_render_test glyph_latin_data)
endif()
