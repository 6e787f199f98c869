# Code tables: generated from the published code pages; carried by zelcore.dll and
# glyphora.exe as "CVT" resources. GLYPHORA_CVT_DIR holds ucod2lat.cvt ... ucod2trk.cvt.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(GLYPHORA_CVT_DIR ${CMAKE_BINARY_DIR}/data/cvt CACHE INTERNAL "generated code tables")
set(cvt_names ucod2lat ucod2eas ucod2bal ucod2cyr ucod2grk ucod2trk)
set(cvt_files "")
foreach(n ${cvt_names})
  list(APPEND cvt_files ${GLYPHORA_CVT_DIR}/${n}.cvt)
endforeach()
add_custom_command(
  OUTPUT ${cvt_files}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/codetables/gen_cvt.py ${GLYPHORA_CVT_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/codetables/gen_cvt.py
  COMMENT "Generating code tables")
# The legacy writers' table "pseudo" (pseudo code to ANSI and back), carried by glyphora.exe.
set(GLYPHORA_PSEUDO_CVT ${GLYPHORA_CVT_DIR}/pseudo.cvt CACHE INTERNAL "legacy pseudo-code table")
add_custom_command(
  OUTPUT ${GLYPHORA_PSEUDO_CVT}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/codetables/gen_pseudo.py ${GLYPHORA_CVT_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/codetables/gen_pseudo.py
  COMMENT "Generating the pseudo-code table")
add_custom_target(glyph_cvt_tables DEPENDS ${cvt_files} ${GLYPHORA_PSEUDO_CVT})
set_property(GLOBAL PROPERTY GLYPHORA_CVT_FILES "${cvt_files};${GLYPHORA_PSEUDO_CVT}")

# Makes the resource script rc_file of target carry the code tables: the script includes
# "cvt_resources.rc"; windres finds it and the generated tables through these paths.
set(GLYPHORA_CVT_RC_DIR ${CMAKE_CURRENT_SOURCE_DIR}/codetables CACHE INTERNAL "code table resource fragment")
function(glyph_cvt_resources target rc_file)
  get_property(_files GLOBAL PROPERTY GLYPHORA_CVT_FILES)
  glyph_data_resources(${target} ${rc_file} ${GLYPHORA_CVT_RC_DIR}/cvt_resources.rc "${_files}" glyph_cvt_tables)
endfunction()

# The Unicode-to-code-page tables of the double-byte pages 932, 936, 949 and 950 as C++ source
# for app/output, cached in ${GLYPHORA_DATA_CACHE_ROOT}/widecp-<hash>/ under the generator's hash.
set(_widecp_gen ${CMAKE_CURRENT_SOURCE_DIR}/codetables/gen_wide_cp.py)
set(_widecp_key "")
glyph_key_append_hashes(_widecp_key ${_widecp_gen})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_widecp_gen})
string(SHA256 _widecp_hash "${_widecp_key}")
string(SUBSTRING ${_widecp_hash} 0 16 _widecp_hash)
set(GLYPHORA_WIDECP_SOURCE ${GLYPHORA_DATA_CACHE_ROOT}/widecp-${_widecp_hash}/wide_code_pages.cpp
  CACHE INTERNAL "double-byte code-page tables")
set_source_files_properties(${GLYPHORA_WIDECP_SOURCE} PROPERTIES GENERATED TRUE)
add_custom_command(OUTPUT ${GLYPHORA_WIDECP_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DOUTPUTS=${GLYPHORA_WIDECP_SOURCE} -P ${PROJECT_SOURCE_DIR}/data/generate_once.cmake --
    ${Python3_EXECUTABLE} ${_widecp_gen} ${GLYPHORA_WIDECP_SOURCE}
  DEPENDS ${_widecp_gen}
  COMMENT "Generating the double-byte code-page tables (unless cached)")
add_custom_target(glyph_widecp_tables DEPENDS ${GLYPHORA_WIDECP_SOURCE})
