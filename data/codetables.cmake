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
add_custom_target(glyph_cvt_tables DEPENDS ${cvt_files})
set_property(GLOBAL PROPERTY GLYPHORA_CVT_FILES "${cvt_files}")

# Makes the resource script rc_file of target carry the code tables: the script includes
# "cvt_resources.rc"; windres finds it and the generated tables through these paths.
set(GLYPHORA_CVT_RC_DIR ${CMAKE_CURRENT_SOURCE_DIR}/codetables CACHE INTERNAL "code table resource fragment")
function(glyph_cvt_resources target rc_file)
  get_property(_files GLOBAL PROPERTY GLYPHORA_CVT_FILES)
  glyph_data_resources(${target} ${rc_file} ${GLYPHORA_CVT_RC_DIR}/cvt_resources.rc "${_files}" glyph_cvt_tables)
endfunction()
