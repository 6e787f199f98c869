# Binarisation of grey and colour pages, the adaptive threshold map, grey filters and
# resampling, the text size of a page and its enlargement for small text. binarize_core.cpp and threshold_map.cpp are the part that glyphora.exe
# compiles in as well (settings block, fixed and adaptive converters); binarize.cpp
# (page bitmap, enlarged output, wrappers) and grey_filter.cpp serve the engine.
glyph_engine_library(zel_binarize
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/binarize_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/threshold_map.cpp
    ${CMAKE_CURRENT_LIST_DIR}/binarize.cpp
    ${CMAKE_CURRENT_LIST_DIR}/grey_filter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ground_binarize.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_scale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/page_ready.cpp
  DEPS zel_core zel_bits)

# Synthetic scanned pages, netpbm files and an in-memory row source: tests, the
# binarize tool and the benchmark.
glyph_library(zel_binarize_testpage
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/binarize_testpage.cpp
  DEPS zel_core)

glyph_test(zel_binarize_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/binarize_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/threshold_map_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/binarize_scan_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ground_binarize_test.cpp
  DEPS zel_binarize zel_binarize_testpage)

glyph_test(zel_text_scale_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_scale_test.cpp ${CMAKE_CURRENT_LIST_DIR}/page_ready_test.cpp
  DEPS zel_binarize zel_binarize_testpage)

glyph_test(zel_grey_filter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grey_filter_test.cpp
  DEPS zel_binarize)
