# The layout core: component labelling, block and line records with their chain
# operations, provisional lines, character height, grouping and box merging, skew
# estimate, shear and box mapping, picture mask and component filter, dotted rules, reduced
# region images and the non-text mask, ruling lines and frame blocks, text and graphics
# separation, reversed text bands and the split of long components, blocks from text lines,
# the join of close lines, blocks straight from components, the fixed pitch of text lines.
glyph_engine_library(zel_layout
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/label.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_blocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_lines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_skew.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_mask.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_dotted.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_reduce.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_rulings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_pictures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_bands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_textblocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_textlines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_asianblocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_pitch.cpp
  DEPS zel_bits zel_records zel_zr_blocks)

glyph_test(zel_layout_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/label_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_blocks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_lines_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_skew_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_mask_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_dotted_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_reduce_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_rulings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_pictures_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_bands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_textblocks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_textlines_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_asianblocks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_pitch_test.cpp
  DEPS zel_layout zel_testing)

# Provisional lines of paragraphs rendered with FreeType (native only).
if(TARGET glyphgen_render AND NOT GLYPHORA_WIN32)
  glyph_test(zel_layout_render_test NATIVE_ONLY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_render_test.cpp
    DEPS zel_layout glyphgen_render zel_testing)
endif()
