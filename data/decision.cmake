# Decision data ("decision.ctl", 37,520 bytes), generated at build time by data/decision
# from Debian's Unicode character database (package unicode-data) and the classifier's
# repertoire.
#
# The output is cached outside the build tree, in
#   ${GLYPHORA_DATA_CACHE:-$HOME/.cache/glyphora-data}/decision-<hash>/decision.ctl
# where <hash> covers the generator, the engine code it links and UnicodeData.txt. Only
# the native and fuzz presets build the generator; the Windows presets take the file from the cache.
set(GLYPHORA_UNICODE_DATA /usr/share/unicode/UnicodeData.txt)
if(NOT EXISTS ${GLYPHORA_UNICODE_DATA})
  message(FATAL_ERROR "${GLYPHORA_UNICODE_DATA} missing: install the unicode-data package (tools/setup)")
endif()
set(_dec_inputs
  ${PROJECT_SOURCE_DIR}/data/decision/decgen.cpp ${PROJECT_SOURCE_DIR}/data/decision/decision_build.cpp
  ${PROJECT_SOURCE_DIR}/data/decision/decision_build.h ${PROJECT_SOURCE_DIR}/engine/decision/dec_tables.h
  ${PROJECT_SOURCE_DIR}/engine/decision/dec_state.h ${PROJECT_SOURCE_DIR}/engine/classifier/glyph_names.cpp
  ${PROJECT_SOURCE_DIR}/engine/classifier/repertoire.cpp ${GLYPHORA_UNICODE_DATA})
set(_dec_key "")
glyph_key_append_hashes(_dec_key ${_dec_inputs})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_dec_inputs})
string(SHA256 _dec_hash "${_dec_key}")
string(SUBSTRING ${_dec_hash} 0 16 _dec_hash)
set(GLYPHORA_DECISION_DIR ${GLYPHORA_DATA_CACHE_ROOT}/decision-${_dec_hash} CACHE INTERNAL "generated decision data")
set(GLYPHORA_DECISION_CTL ${GLYPHORA_DECISION_DIR}/decision.ctl CACHE INTERNAL "generated decision data file")

# The fuzz preset builds it too (a fuzz target seeds from the file): either preset fills the
# cache for both.
if(NOT CMAKE_CROSSCOMPILING)
  glyph_library(decision_build SOURCES ${CMAKE_CURRENT_LIST_DIR}/decision/decision_build.cpp DEPS zel_classdata)
  add_executable(decgen ${CMAKE_CURRENT_LIST_DIR}/decision/decgen.cpp)
  target_link_libraries(decgen PRIVATE decision_build)
  glyph_warnings(decgen)
  add_custom_command(OUTPUT ${GLYPHORA_DECISION_CTL}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GLYPHORA_DECISION_DIR}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${CMAKE_COMMAND} -DOUTPUTS=${GLYPHORA_DECISION_CTL}
      -P ${PROJECT_SOURCE_DIR}/data/generate_once.cmake -- $<TARGET_FILE:decgen> ${GLYPHORA_UNICODE_DATA}
      ${GLYPHORA_DECISION_CTL}
    COMMENT "Generating the decision data (unless cached)")
  add_custom_target(glyph_decision_data ALL DEPENDS ${GLYPHORA_DECISION_CTL})
else()
  add_custom_target(glyph_decision_data
    COMMAND ${CMAKE_COMMAND} -DFILE=${GLYPHORA_DECISION_CTL} -P ${CMAKE_CURRENT_LIST_DIR}/glyphgen/require_file.cmake)
endif()

# Tests that read the generated file get its path as GLYPHORA_DECISION_CTL.
function(glyph_uses_decision_data target)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE GLYPHORA_DECISION_CTL="${GLYPHORA_DECISION_CTL}")
    add_dependencies(${target} glyph_decision_data)
  endif()
endfunction()

# Makes a Windows target carry the data as resource "CTL" "DECISION" (its resource script
# holds `DECISION CTL "decision.ctl"`; windres finds the file through the include path).
function(glyph_decision_resources target rc_file)
  if(TARGET ${target})
    target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${GLYPHORA_DECISION_DIR}>)
    set_property(SOURCE ${rc_file} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      APPEND PROPERTY OBJECT_DEPENDS ${GLYPHORA_DECISION_CTL})
    add_dependencies(${target} glyph_decision_data)
  endif()
endfunction()
