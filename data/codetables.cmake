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
# The legacy writers' tables "pseudo" (pseudo code to ANSI and back) and "ebcdt500" (to EBCDIC
# and back), carried by glyphora.exe.
set(GLYPHORA_PSEUDO_CVT ${GLYPHORA_CVT_DIR}/pseudo.cvt CACHE INTERNAL "legacy pseudo-code table")
set(GLYPHORA_EBCDIC_CVT ${GLYPHORA_CVT_DIR}/ebcdt500.cvt CACHE INTERNAL "legacy EBCDIC code table")
add_custom_command(
  OUTPUT ${GLYPHORA_PSEUDO_CVT} ${GLYPHORA_EBCDIC_CVT}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/codetables/gen_pseudo.py ${GLYPHORA_CVT_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/codetables/gen_pseudo.py
  COMMENT "Generating the legacy code tables")
add_custom_target(glyph_cvt_tables DEPENDS ${cvt_files} ${GLYPHORA_PSEUDO_CVT} ${GLYPHORA_EBCDIC_CVT})
set_property(GLOBAL PROPERTY GLYPHORA_CVT_FILES "${cvt_files};${GLYPHORA_PSEUDO_CVT};${GLYPHORA_EBCDIC_CVT}")

# Makes the resource script rc_file of target carry the code tables: the script includes
# "cvt_resources.rc"; windres finds it and the generated tables through these paths.
set(GLYPHORA_CVT_RC_DIR ${CMAKE_CURRENT_SOURCE_DIR}/codetables CACHE INTERNAL "code table resource fragment")
function(glyph_cvt_resources target rc_file)
  get_property(_files GLOBAL PROPERTY GLYPHORA_CVT_FILES)
  glyph_data_resources(${target} ${rc_file} ${GLYPHORA_CVT_RC_DIR}/cvt_resources.rc "${_files}" glyph_cvt_tables)
  glyph_chset_resources(${target} ${rc_file})  # the scripts that carry code tables carry the character sets
endfunction()

# A C++ source made by a generator script, cached in ${GLYPHORA_DATA_CACHE_ROOT}/<stem>-<hash>/
# under the generator's hash: var names the source, target the target that makes it.
function(glyph_generated_source var target stem generator file comment)
  set(_key "")
  glyph_key_append_hashes(_key ${generator})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${generator})
  string(SHA256 _hash "${_key}")
  string(SUBSTRING ${_hash} 0 16 _hash)
  set(_out ${GLYPHORA_DATA_CACHE_ROOT}/${stem}-${_hash}/${file})
  set(${var} ${_out} CACHE INTERNAL "${comment}")
  set_source_files_properties(${_out} PROPERTIES GENERATED TRUE)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DOUTPUTS=${_out} -P ${PROJECT_SOURCE_DIR}/data/generate_once.cmake --
      ${Python3_EXECUTABLE} ${generator} ${_out}
    DEPENDS ${generator}
    COMMENT "Generating the ${comment} (unless cached)")
  add_custom_target(${target} DEPENDS ${_out})
endfunction()

# The Unicode-to-code-page tables of the double-byte pages 932, 936, 949 and 950 as C++ source
# for app/output.
glyph_generated_source(GLYPHORA_WIDECP_SOURCE glyph_widecp_tables widecp
  ${CMAKE_CURRENT_SOURCE_DIR}/codetables/gen_wide_cp.py wide_code_pages.cpp "double-byte code-page tables")
# The native build's ANSI-to-OEM byte conversion of the legacy writers (Windows converts itself).
glyph_generated_source(GLYPHORA_OEM_SOURCE glyph_oem_table oem
  ${CMAKE_CURRENT_SOURCE_DIR}/codetables/gen_oem.py ansi_to_oem.cpp "ANSI-to-OEM table")
# The byte-to-Unicode tables of code pages 1255 and 1256 for the Unicode writer's byte path.
glyph_generated_source(GLYPHORA_RTLCP_SOURCE glyph_rtlcp_tables rtlcp
  ${CMAKE_CURRENT_SOURCE_DIR}/codetables/gen_rtl_cp.py rtl_code_pages.cpp "right-to-left code-page tables")
