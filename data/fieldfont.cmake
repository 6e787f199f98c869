# The field font: the classifier data with a field-font section, generated at build time
# by data/fieldfont/fieldgen from the Latin data and the installed field faces.
#
# Cached like the Latin data, in
#   ${GLYPHORA_DATA_CACHE:-$HOME/.cache/glyphora-data}/field-<hash>/latin.ocr
# where <hash> covers the Latin data's folder, the generator and the content of the face files. Only the
# native preset runs the generator; the other presets take the file from the cache. This
# is the Latin data the engine ships (zelcore's resource, the job program's folder).
file(GLOB _field_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/fieldfont/*.cpp
  ${PROJECT_SOURCE_DIR}/data/fieldfont/*.h)
list(SORT _field_inputs)
# The field faces. Their paths reach the generator and the printer as compile definitions,
# and the key covers the content of every face file present, so installing, removing or
# upgrading a face makes new data under a new key.
set(GLYPHORA_FIELD_FACE_OCRB /usr/share/fonts/opentype/ocr-b/OCRB.otf)
set(GLYPHORA_FIELD_FACE_MONO /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf)
set(GLYPHORA_FIELD_FACE_TYPEWRITER /usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf)
set(_field_faces)
foreach(f ${GLYPHORA_FIELD_FACE_OCRB} ${GLYPHORA_FIELD_FACE_MONO} ${GLYPHORA_FIELD_FACE_TYPEWRITER})
  if(EXISTS ${f})
    list(APPEND _field_faces ${f})
  endif()
endforeach()
if(NOT EXISTS ${GLYPHORA_FIELD_FACE_OCRB})
  message(WARNING "${GLYPHORA_FIELD_FACE_OCRB} is missing (package fonts-ocr-b): the field font falls back to a stand-in face")
endif()
set(_field_key "${GLYPHORA_LATIN_DIR}\n")
glyph_key_append_hashes(_field_key ${_field_inputs})
glyph_key_append_hashes(_field_key WITH_PATHS ${_field_faces})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_field_faces})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_field_inputs})
string(SHA256 _field_hash "${_field_key}")
string(SUBSTRING ${_field_hash} 0 16 _field_hash)
set(GLYPHORA_FIELD_DIR ${GLYPHORA_DATA_CACHE_ROOT}/field-${_field_hash} CACHE INTERNAL "classifier data with the field font")
set(GLYPHORA_FIELD_DATA ${GLYPHORA_FIELD_DIR}/latin.ocr CACHE INTERNAL "classifier data with the field font")

if(NOT CMAKE_CROSSCOMPILING AND NOT GLYPHORA_LIBFUZZER)
  glyph_library(fieldfont_faces SOURCES ${CMAKE_CURRENT_LIST_DIR}/fieldfont/faces.cpp DEPS glyphgen_render)
  target_include_directories(fieldfont_faces PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(fieldfont_faces PRIVATE FIELD_FACE_OCRB="${GLYPHORA_FIELD_FACE_OCRB}"
    FIELD_FACE_MONO="${GLYPHORA_FIELD_FACE_MONO}" FIELD_FACE_TYPEWRITER="${GLYPHORA_FIELD_FACE_TYPEWRITER}")
  glyph_library(fieldfont_prints SOURCES ${CMAKE_CURRENT_LIST_DIR}/fieldfont/print.cpp DEPS fieldfont_faces)
  add_executable(fieldgen ${CMAKE_CURRENT_LIST_DIR}/fieldfont/fieldgen.cpp)
  target_link_libraries(fieldgen PRIVATE fieldfont_faces classdata_writer)
  target_include_directories(fieldgen PRIVATE ${PROJECT_SOURCE_DIR})
  add_custom_command(OUTPUT ${GLYPHORA_FIELD_DATA}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GLYPHORA_FIELD_DIR}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${CMAKE_COMMAND} -DOUTPUTS=${GLYPHORA_FIELD_DATA}
      -P ${PROJECT_SOURCE_DIR}/data/generate_once.cmake -- $<TARGET_FILE:fieldgen> ${GLYPHORA_LATIN_DIR}/latin.ocr
      ${GLYPHORA_FIELD_DATA}
    DEPENDS ${GLYPHORA_LATIN_DIR}/latin.ocr
    COMMENT "Generating the field font (unless cached)")
  add_custom_target(glyph_field_data ALL DEPENDS ${GLYPHORA_FIELD_DATA})
else()
  add_custom_target(glyph_field_data
    COMMAND ${CMAKE_COMMAND} -DFILE=${GLYPHORA_FIELD_DATA} -P ${CMAKE_CURRENT_LIST_DIR}/glyphgen/require_file.cmake)
endif()
