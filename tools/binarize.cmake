# binarize_tool: PGM/PPM pages to PBM with each binarisation mode, plus the sample,
# degrade and compare helpers for looking at the results.
if(NOT GLYPHORA_LIBFUZZER)
  add_executable(binarize_tool ${CMAKE_CURRENT_LIST_DIR}/binarize_tool.cpp)
  target_link_libraries(binarize_tool PRIVATE zel_binarize zel_binarize_testpage)
  glyph_warnings(binarize_tool)
endif()
