# Per-language character lists that hosts hand to the engine as its character filter.
glyph_library(glyph_charsets SOURCES ${CMAKE_CURRENT_LIST_DIR}/charsets.cpp)
glyph_test(glyph_charsets_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/charsets_test.cpp DEPS glyph_charsets)

# The main program's "chset" resources, one per recognition language, made from the same lists
# in each language's code page (gen_chset.py); GLYPHORA_CHSET_DIR holds chset_<n>.bin and the
# resource fragment chset_resources.rc naming them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(GLYPHORA_CHSET_DIR ${CMAKE_BINARY_DIR}/data/chset CACHE INTERNAL "generated character-set resources")
add_custom_command(
  OUTPUT ${GLYPHORA_CHSET_DIR}/chset_resources.rc ${GLYPHORA_CHSET_DIR}/chset_1.bin
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/gen_chset.py ${CMAKE_CURRENT_LIST_DIR}/charsets.cpp
    ${GLYPHORA_CHSET_DIR}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gen_chset.py ${CMAKE_CURRENT_LIST_DIR}/charsets.cpp
  COMMENT "Generating the character-set resources")
add_custom_target(glyph_chset_files DEPENDS ${GLYPHORA_CHSET_DIR}/chset_resources.rc)
function(glyph_chset_resources target rc_file)
  glyph_data_resources(${target} ${rc_file} ${GLYPHORA_CHSET_DIR}/chset_resources.rc
    "${GLYPHORA_CHSET_DIR}/chset_1.bin" glyph_chset_files)
endfunction()
