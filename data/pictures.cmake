# The program's pictures (bitmaps), drawn at build time by pictures/gen_pictures.py into
# GLYPHORA_PICTURES_DIR; a resource script carries them by including "pictures.rc".
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(GLYPHORA_PICTURES_DIR ${CMAKE_BINARY_DIR}/data/pictures CACHE INTERNAL "generated pictures")
set(_pictures "")
foreach(f 1 2 3 4)
  foreach(s 1 2 3 4 5 6)
    list(APPEND _pictures ${GLYPHORA_PICTURES_DIR}/car${f}0${s}.bmp)
  endforeach()
endforeach()
foreach(s 1 2 3 4 5 6)
  list(APPEND _pictures ${GLYPHORA_PICTURES_DIR}/keyb0${s}.bmp)
endforeach()
list(APPEND _pictures ${GLYPHORA_PICTURES_DIR}/bird.ico ${GLYPHORA_PICTURES_DIR}/update.ico)
list(APPEND _pictures ${GLYPHORA_PICTURES_DIR}/null_bck.bmp)
foreach(m 1 2 3)
  list(APPEND _pictures ${GLYPHORA_PICTURES_DIR}/fmtopt${m}.bmp)
endforeach()
list(APPEND _pictures ${GLYPHORA_PICTURES_DIR}/firstsplash.bmp ${GLYPHORA_PICTURES_DIR}/splash.bmp
  ${GLYPHORA_PICTURES_DIR}/webhand.cur)
foreach(s 1 2 3 4 5 6)
  list(APPEND _pictures ${GLYPHORA_PICTURES_DIR}/wizard${s}.bmp)
endforeach()
add_custom_command(
  OUTPUT ${_pictures}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pictures/gen_pictures.py ${GLYPHORA_PICTURES_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/pictures/gen_pictures.py
  COMMENT "Drawing the program's pictures")
add_custom_target(glyph_pictures DEPENDS ${_pictures})
set_property(GLOBAL PROPERTY GLYPHORA_PICTURE_FILES "${_pictures}")
set(GLYPHORA_PICTURES_RC_DIR ${CMAKE_CURRENT_SOURCE_DIR}/pictures CACHE INTERNAL "picture resource fragment")

# Makes the resource script rc_file of target carry the pictures.
function(glyph_picture_resources target rc_file)
  get_property(_files GLOBAL PROPERTY GLYPHORA_PICTURE_FILES)
  glyph_data_resources(${target} ${rc_file} ${GLYPHORA_PICTURES_RC_DIR}/pictures.rc "${_files}" glyph_pictures)
endfunction()

# The button bars' pictures and the zone tools' cursors, drawn by pictures/gen_bar_pictures.py.
set(_bar_pictures "")
foreach(n autoocr scan scfl sort ocr globe flatb00 file1 anal00 anal01 auto00 lrn00 format scanset2)
  list(APPEND _bar_pictures ${GLYPHORA_PICTURES_DIR}/tb_${n}.bmp)
endforeach()
foreach(n arrow texttool graptool tabltool doblocks dodeskew v_fit v_width v_100 rot270 rot90 rot180)
  list(APPEND _bar_pictures ${GLYPHORA_PICTURES_DIR}/pal_${n}.bmp)
endforeach()
foreach(n selpage selpagea prevpage nextpage)
  list(APPEND _bar_pictures ${GLYPHORA_PICTURES_DIR}/${n}.bmp)
endforeach()
foreach(n hand poly newcross)
  list(APPEND _bar_pictures ${GLYPHORA_PICTURES_DIR}/cur_${n}.cur)
endforeach()
add_custom_command(
  OUTPUT ${_bar_pictures}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pictures/gen_bar_pictures.py ${GLYPHORA_PICTURES_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/pictures/gen_bar_pictures.py ${CMAKE_CURRENT_SOURCE_DIR}/pictures/gen_pictures.py
  COMMENT "Drawing the button bars' pictures")
add_custom_target(glyph_bar_pictures DEPENDS ${_bar_pictures})
add_dependencies(glyph_pictures glyph_bar_pictures)
set_property(GLOBAL APPEND PROPERTY GLYPHORA_PICTURE_FILES ${_bar_pictures})
