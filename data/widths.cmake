# The advance-width table of the text writers (app/output), generated from a proportional
# face by data/widths/gen_widths and cached as C++ source in
#   ${GLYPHORA_DATA_CACHE:-$HOME/.cache/glyphora-data}/widths-<hash>/advance_widths.cpp
# where <hash> covers the generator and the face file. Only native builds run the generator;
# the Windows builds take the file from the cache.
set(GLYPHORA_WIDTH_FACE /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf)
set(_widths_gen ${CMAKE_CURRENT_LIST_DIR}/widths/gen_widths.cpp)
set(_widths_key "")
glyph_key_append_hashes(_widths_key ${_widths_gen})
if(EXISTS ${GLYPHORA_WIDTH_FACE})
  glyph_key_append_hashes(_widths_key WITH_PATHS ${GLYPHORA_WIDTH_FACE})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GLYPHORA_WIDTH_FACE})
else()
  message(WARNING "${GLYPHORA_WIDTH_FACE} is missing (package fonts-liberation): no advance-width table")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_widths_gen})
string(SHA256 _widths_hash "${_widths_key}")
string(SUBSTRING ${_widths_hash} 0 16 _widths_hash)
set(GLYPHORA_WIDTHS_DIR ${GLYPHORA_DATA_CACHE_ROOT}/widths-${_widths_hash})
set(GLYPHORA_WIDTHS_SOURCE ${GLYPHORA_WIDTHS_DIR}/advance_widths.cpp CACHE INTERNAL "advance-width table")
set_source_files_properties(${GLYPHORA_WIDTHS_SOURCE} PROPERTIES GENERATED TRUE)

if(NOT CMAKE_CROSSCOMPILING AND NOT GLYPHORA_LIBFUZZER)
  find_package(Freetype REQUIRED)
  add_executable(gen_widths ${_widths_gen})
  target_link_libraries(gen_widths PRIVATE Freetype::Freetype)
  glyph_warnings(gen_widths)
  add_custom_command(OUTPUT ${GLYPHORA_WIDTHS_SOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GLYPHORA_WIDTHS_DIR}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${CMAKE_COMMAND} -DOUTPUTS=${GLYPHORA_WIDTHS_SOURCE}
      -P ${PROJECT_SOURCE_DIR}/data/generate_once.cmake -- $<TARGET_FILE:gen_widths> ${GLYPHORA_WIDTH_FACE}
      ${GLYPHORA_WIDTHS_SOURCE}
    DEPENDS gen_widths
    COMMENT "Generating the advance-width table (unless cached)")
  add_custom_target(glyph_width_table DEPENDS ${GLYPHORA_WIDTHS_SOURCE})
else()
  add_custom_target(glyph_width_table
    COMMAND ${CMAKE_COMMAND} -DFILE=${GLYPHORA_WIDTHS_SOURCE} -P ${CMAKE_CURRENT_LIST_DIR}/glyphgen/require_file.cmake)
endif()
