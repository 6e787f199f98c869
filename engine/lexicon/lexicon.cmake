# Lexicon files and slots: the cipher, the binary reader, the text compiler, the triple
# tables, and the trie graphs the compiler and the lexicon builder (data/lexicon) share.
glyph_engine_library(zel_lexicon
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lex_cipher.cpp ${CMAKE_CURRENT_LIST_DIR}/lex_dag.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lex_load.cpp ${CMAKE_CURRENT_LIST_DIR}/lex_compile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ng_load.cpp
  DEPS zel_core)
if(TARGET zel_testing)
  glyph_library(zel_lexicon_testing SOURCES ${CMAKE_CURRENT_LIST_DIR}/lex_testing.cpp DEPS zel_lexicon zel_testing)
  glyph_test(zel_lexicon_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/lex_cipher_test.cpp ${CMAKE_CURRENT_LIST_DIR}/lex_load_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/lex_compile_test.cpp
    DEPS zel_lexicon_testing lexicon_writer)
  glyph_fuzz(zel_lexicon_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/lex_load_fuzz.cpp
    DEPS zel_lexicon_testing lexicon_writer RUNS 20000)
endif()

# The attach test goes through the decision store (made once the decision stage's testing
# kit is registered).
set(GLYPHORA_LEXICON_SRC ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "engine/lexicon sources")
function(_zel_lexicon_attach_test)
  if(NOT TARGET zel_decision_testing)
    return()
  endif()
  glyph_test(zel_lex_attach_test SOURCES ${GLYPHORA_LEXICON_SRC}/lex_attach_test.cpp
    DEPS zel_decision_testing lexicon_writer zel_decision zel_wordcorrect zel_testing)
  glyph_uses_decision_data(zel_lex_attach_test)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _zel_lexicon_attach_test)
