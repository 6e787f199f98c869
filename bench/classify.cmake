# Glyph classification with the generated Latin data: accuracy on held-out font families
# and sizes (printed before the timings), glyphs per second with and without class trees,
# and the size of the data.
if(TARGET glyphgen_render)
  add_executable(classify_bench ${CMAKE_CURRENT_LIST_DIR}/classify_bench.cpp)
  target_link_libraries(classify_bench PRIVATE glyphgen_render zel_classify zel_core zel_testing benchmark::benchmark)
  target_include_directories(classify_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(classify_bench PRIVATE GLYPHORA_LATIN_OCR="${GLYPHORA_LATIN_DIR}/latin.ocr")
  add_dependencies(classify_bench glyph_latin_data)
endif()
