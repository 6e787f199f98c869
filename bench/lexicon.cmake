# Lexicon lookups on the generated English and German lexicons: lookups per second of a
# word with two uncertain letters of three alternatives each, through the whole lookup
# (readings copied, the language-group search, the fall-backs).
add_executable(lexicon_bench ${CMAKE_CURRENT_LIST_DIR}/lexicon_bench.cpp)
target_link_libraries(lexicon_bench PRIVATE zel_lex_search_testing zel_run
                      zel_testing benchmark::benchmark)
target_include_directories(lexicon_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(lexicon_bench PRIVATE GLYPHORA_LEXICON_DIR="${GLYPHORA_LEXICON_DIR}")
add_dependencies(lexicon_bench glyph_lexicons)
