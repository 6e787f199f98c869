# Classifier data sets, generated at build time by data/glyphgen (renderings passed through
# the engine's own routing and normalisation code), one file per set:
#
#   glyph_classifier_data(<name> [FONTS <font files or globs>...] [ARGS <generator options>...])
#
# runs `glyphgen --set <name> <ARGS> <file>` and caches the file outside the build tree, in
#   ${GLYPHORA_DATA_CACHE:-$HOME/.cache/glyphora-data}/<name>-<hash>/<name>.ocr
# where <hash> covers the generator, the engine code it links, the set's name and options
# and the font files (path and size); an unchanged set costs nothing on the next build or
# CI run, a fresh clone included (data/generate_once.cmake: the file depends on the key
# alone, never on the generator binary the build has just linked). It defines GLYPHORA_<NAME>_DIR (the folder), GLYPHORA_<NAME>_OCR (the file) and
# the target glyph_<name>_data, and lists the set for glyph_classifier_resources().
#
# The generator runs on the build host. Only the native preset builds it (host compiler);
# the Windows presets take the files from the cache that the native build fills
# (tools/test-all builds native first) and stop with a clear message when one is missing.
file(GLOB _gen_inputs CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/data/glyphgen/*.cpp ${PROJECT_SOURCE_DIR}/data/glyphgen/*.h
  ${PROJECT_SOURCE_DIR}/data/classdata/*.cpp ${PROJECT_SOURCE_DIR}/data/classdata/*.h
  ${PROJECT_SOURCE_DIR}/engine/classifier/*.cpp ${PROJECT_SOURCE_DIR}/engine/classifier/*.h
  ${PROJECT_SOURCE_DIR}/engine/bits/grey_filter.cpp ${PROJECT_SOURCE_DIR}/engine/bits/grey_filter.h)
list(FILTER _gen_inputs EXCLUDE REGEX "_test\\.cpp$|_fuzz\\.cpp$")
list(SORT _gen_inputs)
# The key is computed at configure time: any change to an input reconfigures, so that a
# changed generator never writes into the folder of an earlier key.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_gen_inputs})
set(_gen_key "")
glyph_key_append_hashes(_gen_key ${_gen_inputs})
set_property(GLOBAL PROPERTY GLYPHORA_GENERATOR_KEY "${_gen_key}")

if(NOT CMAKE_CROSSCOMPILING AND NOT GLYPHORA_LIBFUZZER)
  find_package(Freetype REQUIRED)
  glyph_library(glyphgen_render
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/glyphgen/render.cpp ${CMAKE_CURRENT_LIST_DIR}/glyphgen/route.cpp
      ${CMAKE_CURRENT_LIST_DIR}/glyphgen/profile.cpp ${CMAKE_CURRENT_LIST_DIR}/glyphgen/tree.cpp
      ${CMAKE_CURRENT_LIST_DIR}/glyphgen/probe.cpp ${CMAKE_CURRENT_LIST_DIR}/glyphgen/sets.cpp
      ${CMAKE_CURRENT_LIST_DIR}/glyphgen/cheque.cpp
    DEPS zel_classify zel_glyphops zel_classdata classdata_writer Freetype::Freetype)
  # GCC 12 at -O3 (bench preset) sees a false overflow in the writer's vector copies.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND TARGET classdata_writer)
    target_compile_options(classdata_writer PRIVATE -Wno-stringop-overflow)
  endif()
  add_executable(glyphgen ${CMAKE_CURRENT_LIST_DIR}/glyphgen/glyphgen.cpp)
  target_link_libraries(glyphgen PRIVATE glyphgen_render classdata_writer)
  # The generator compares images by bit counts: the host's own instruction, not a call.
  if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(glyphgen PRIVATE -mpopcnt)
    target_compile_options(glyphgen_render PRIVATE -mpopcnt)
  endif()
  target_include_directories(glyphgen PRIVATE ${PROJECT_SOURCE_DIR})
  glyph_test(glyphgen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/glyphgen/glyphgen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glyphgen/sets_test.cpp
    DEPS glyphgen_render classdata_writer NATIVE_ONLY)
endif()

function(glyph_classifier_data name)
  cmake_parse_arguments(A "" "" "FONTS;ARGS" ${ARGN})
  string(TOUPPER ${name} _up)
  set(_fonts "")
  if(A_FONTS)
    file(GLOB _fonts ${A_FONTS})
    list(SORT _fonts)
  endif()
  get_property(_key GLOBAL PROPERTY GLYPHORA_GENERATOR_KEY)
  string(APPEND _key "${name}\n${A_ARGS}\n")
  foreach(f ${_fonts})
    file(SIZE ${f} _s)
    string(APPEND _key "${f} ${_s}\n")
  endforeach()
  string(SHA256 _hash "${_key}")
  string(SUBSTRING ${_hash} 0 16 _hash)
  set(_dir ${GLYPHORA_DATA_CACHE_ROOT}/${name}-${_hash})
  set(_file ${_dir}/${name}.ocr)
  set(GLYPHORA_${_up}_DIR ${_dir} CACHE INTERNAL "generated classifier data: ${name}")
  set(GLYPHORA_${_up}_OCR ${_file} CACHE INTERNAL "generated classifier data file: ${name}")
  set_property(GLOBAL APPEND PROPERTY GLYPHORA_CLASSIFIER_SETS ${name})
  if(TARGET glyphgen)
    add_custom_command(OUTPUT ${_file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${CMAKE_COMMAND} -DOUTPUTS=${_file}
        -P ${PROJECT_SOURCE_DIR}/data/generate_once.cmake -- $<TARGET_FILE:glyphgen> --set ${name} ${A_ARGS} ${_file}
      COMMENT "Generating the classifier data: ${name} (unless cached)")
    # Part of every native build: the Windows builds take the file from the cache.
    add_custom_target(glyph_${name}_data ALL DEPENDS ${_file})
  else()
    # No rule makes the file here: a target only checks that the native build made it.
    add_custom_target(glyph_${name}_data
      COMMAND ${CMAKE_COMMAND} -DFILE=${_file} -P ${PROJECT_SOURCE_DIR}/data/glyphgen/require_file.cmake)
  endif()
endfunction()

# The sets the engine loads by script name (language switch); sets.cpp lists their faces.
set(_faces /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/fonts/truetype/liberation/*.ttf
  /usr/share/fonts/opentype/urw-base35/*.otf)
glyph_classifier_data(latin FONTS ${_faces} /usr/share/fonts/truetype/beteckna/BetecknaGS.ttf
  /usr/share/fonts/opentype/league-spartan/LeagueSpartan-Regular.otf
  /usr/share/fonts/truetype/adf/BaskervaldADFStd-BoldItalic.otf /usr/share/fonts/truetype/charis/CharisSIL-BoldItalic.ttf
  /usr/share/fonts/truetype/noto/NotoSerif-BoldItalic.ttf)
glyph_classifier_data(cyrillic FONTS ${_faces} /usr/share/fonts/truetype/freefont/*.ttf
  /usr/share/fonts/truetype/paratype/*.ttf)
glyph_classifier_data(greek FONTS ${_faces} /usr/share/fonts/truetype/freefont/*.ttf)
# The cheque fonts are drawn by the generator (cheque.cpp): no font files.
glyph_classifier_data(e13b)
glyph_classifier_data(cmc7)

# The shipped file of a set: the Latin data carry the field font (data/fieldfont.cmake).
# Sets the folder, the file and the target that makes it in the caller's <prefix>_DIR,
# <prefix>_FILE and <prefix>_TARGET.
function(glyph_shipped_classifier_data name prefix)
  string(TOUPPER ${name} _up)
  if(name STREQUAL "latin" AND GLYPHORA_FIELD_DIR)
    set(${prefix}_DIR ${GLYPHORA_FIELD_DIR} PARENT_SCOPE)
    set(${prefix}_FILE ${GLYPHORA_FIELD_DATA} PARENT_SCOPE)
    set(${prefix}_TARGET glyph_field_data PARENT_SCOPE)
  else()
    set(${prefix}_DIR ${GLYPHORA_${_up}_DIR} PARENT_SCOPE)
    set(${prefix}_FILE ${GLYPHORA_${_up}_OCR} PARENT_SCOPE)
    set(${prefix}_TARGET glyph_${name}_data PARENT_SCOPE)
  endif()
endfunction()

# Makes zelcore.dll carry every set as resource "OCR" "<NAME>" (the resource script holds
# `<NAME> OCR "<name>.ocr"` for each; windres finds the files through the include path).
# Called from the DLL's fragment.
function(glyph_classifier_resources)
  if(NOT TARGET zelcore)
    return()
  endif()
  get_property(_sets GLOBAL PROPERTY GLYPHORA_CLASSIFIER_SETS)
  foreach(name ${_sets})
    glyph_shipped_classifier_data(${name} _ship)
    target_include_directories(zelcore PRIVATE $<$<COMPILE_LANGUAGE:RC>:${_ship_DIR}>)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/engine/frame/zelcore.rc DIRECTORY ${PROJECT_SOURCE_DIR}/engine/frame
      APPEND PROPERTY OBJECT_DEPENDS ${_ship_FILE})
    add_dependencies(zelcore ${_ship_TARGET})
  endforeach()
endfunction()

# Switching to a Greek or Cyrillic language loads its set, which reads a rendered word (the
# whole engine, zel_run).
function(_glyph_script_road_test)
  glyph_test(glyphgen_script_road_test SOURCES ${PROJECT_SOURCE_DIR}/data/glyphgen/script_road_test.cpp
    DEPS zel_run glyphgen_render classdata_writer zel_testing NATIVE_ONLY)
  target_compile_definitions(glyphgen_script_road_test PRIVATE
    GLYPHORA_GREEK_OCR="${GLYPHORA_GREEK_OCR}" GLYPHORA_CYRILLIC_OCR="${GLYPHORA_CYRILLIC_OCR}")
  add_dependencies(glyphgen_script_road_test glyph_greek_data glyph_cyrillic_data glyph_cvt_tables)
  glyph_uses_decision_data(glyphgen_script_road_test)
endfunction()
if(TARGET glyphgen)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _glyph_script_road_test)
endif()
