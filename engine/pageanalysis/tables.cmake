# Block merging and underlines, tables from stacked blocks, cells of framed regions and
# tables, the row and column grid of a table, and the regrouping inside frames.
glyph_engine_library(zel_tables
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tables_records.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table_grid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/blk_merge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table_cells.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_frames.cpp
  DEPS zel_layout)

glyph_test(zel_tables_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/table_grid_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tables_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/blk_merge_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table_cells_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_frames_test.cpp
  DEPS zel_tables zel_testing)

# Ruled and unruled tables rendered with FreeType through the whole page layout (native
# only: the renderer is a host tool).
if(TARGET glyphgen_render AND NOT GLYPHORA_WIN32)
  glyph_test(zel_table_render_test NATIVE_ONLY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/table_render_test.cpp
    DEPS zel_layout_driver glyphgen_render zel_testing)
endif()
