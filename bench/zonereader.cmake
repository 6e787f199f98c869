# The whole text-zone reader on corpus page p01 (its bands of inked rows handed over as
# lines), with the generated Latin data and fresh glyph banks: glyphs per second.
if(TARGET glyphgen_render)
  add_executable(zonereader_bench ${CMAKE_CURRENT_LIST_DIR}/zonereader_bench.cpp)
  target_link_libraries(zonereader_bench PRIVATE zel_reader zel_banks_testing glyphgen_render zel_testing
                        benchmark::benchmark)
  target_include_directories(zonereader_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(zonereader_bench PRIVATE GLYPHORA_LATIN_OCR="${GLYPHORA_LATIN_DIR}/latin.ocr")
  add_dependencies(zonereader_bench glyph_latin_data)
endif()
