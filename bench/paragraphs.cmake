# The paragraph measure's program: one corpus page recognised on the native road and laid out
# as the formatted writers lay it out (bench/paragraphs.py runs it over the corpus and scores
# it against the paragraph keys of bench/paragraph_key.py). It runs from zeljob's folder,
# where the engine's data files are.
add_executable(paragraph_layout ${CMAKE_CURRENT_LIST_DIR}/paragraph_layout.cpp)
target_link_libraries(paragraph_layout PRIVATE zeljob_core zel_run glyph_output_layout glyph_output_writers)
target_include_directories(paragraph_layout PRIVATE ${PROJECT_SOURCE_DIR})
glyph_warnings(paragraph_layout)
add_dependencies(paragraph_layout zeljob)
# The code tables the writers take, from the build's generated files.
target_compile_definitions(paragraph_layout PRIVATE GLYPHORA_CVT_DIR="${GLYPHORA_CVT_DIR}")
add_dependencies(paragraph_layout glyph_cvt_tables)
