# Latin classifier data, generated at build time by data/glyphgen (FreeType renderings
# passed through the engine's own routing and normalisation code).
#
# The output is cached outside the build tree, in
#   ${GLYPHORA_DATA_CACHE:-$HOME/.cache/glyphora-data}/<hash>/latin.ocr
# where <hash> covers the generator, the engine code it links and the font files; an
# unchanged generator costs nothing on the next build or CI run, a fresh clone included
# (data/generate_once.cmake: the file depends on the key alone, never on the generator
# binary the build has just linked; a changed generator has another key and folder).
#
# The generator runs on the build host. Only the native preset builds it (host compiler);
# the Windows presets take the file from the cache that the native build fills
# (tools/test-all builds native first) and stop with a clear message when it is missing.
if(DEFINED ENV{GLYPHORA_DATA_CACHE})
  set(_cache_root $ENV{GLYPHORA_DATA_CACHE})
else()
  set(_cache_root $ENV{HOME}/.cache/glyphora-data)
endif()

file(GLOB _gen_inputs CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/data/glyphgen/*.cpp ${PROJECT_SOURCE_DIR}/data/glyphgen/*.h
  ${PROJECT_SOURCE_DIR}/data/classdata/*.cpp ${PROJECT_SOURCE_DIR}/data/classdata/*.h
  ${PROJECT_SOURCE_DIR}/engine/classifier/*.cpp ${PROJECT_SOURCE_DIR}/engine/classifier/*.h
  ${PROJECT_SOURCE_DIR}/engine/pageanalysis/grey_filter.cpp ${PROJECT_SOURCE_DIR}/engine/pageanalysis/grey_filter.h)
list(FILTER _gen_inputs EXCLUDE REGEX "_test\\.cpp$|_fuzz\\.cpp$")
list(SORT _gen_inputs)
file(GLOB _gen_fonts /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/fonts/truetype/liberation/*.ttf
  /usr/share/fonts/opentype/urw-base35/*.otf)
list(SORT _gen_fonts)
set(_gen_key "")
foreach(f ${_gen_inputs})
  file(SHA256 ${f} _h)
  string(APPEND _gen_key "${_h}\n")
endforeach()
foreach(f ${_gen_fonts})
  file(SIZE ${f} _s)
  string(APPEND _gen_key "${f} ${_s}\n")
endforeach()
# The key is computed at configure time: any change to an input reconfigures, so that a
# changed generator never writes into the folder of an earlier key.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_gen_inputs})
string(SHA256 _gen_hash "${_gen_key}")
string(SUBSTRING ${_gen_hash} 0 16 _gen_hash)
set(GLYPHORA_LATIN_DIR ${_cache_root}/${_gen_hash} CACHE INTERNAL "generated Latin classifier data")
set(_latin ${GLYPHORA_LATIN_DIR}/latin.ocr)

if(NOT CMAKE_CROSSCOMPILING AND NOT GLYPHORA_LIBFUZZER)
  find_package(Freetype REQUIRED)
  glyph_library(glyphgen_render
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/glyphgen/render.cpp ${CMAKE_CURRENT_LIST_DIR}/glyphgen/route.cpp
      ${CMAKE_CURRENT_LIST_DIR}/glyphgen/profile.cpp ${CMAKE_CURRENT_LIST_DIR}/glyphgen/tree.cpp
      ${CMAKE_CURRENT_LIST_DIR}/glyphgen/probe.cpp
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
    DEPS glyphgen_render classdata_writer NATIVE_ONLY)
  add_custom_command(OUTPUT ${_latin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GLYPHORA_LATIN_DIR}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${CMAKE_COMMAND} -DOUTPUTS=${_latin}
      -P ${PROJECT_SOURCE_DIR}/data/generate_once.cmake -- $<TARGET_FILE:glyphgen> ${_latin}
    COMMENT "Generating the Latin classifier data (unless cached)")
  # Part of every native build: the Windows builds take the file from the cache.
  add_custom_target(glyph_latin_data ALL DEPENDS ${_latin})
else()
  # No rule makes the file here: a target only checks that the native build made it.
  add_custom_target(glyph_latin_data
    COMMAND ${CMAKE_COMMAND} -DFILE=${_latin} -P ${CMAKE_CURRENT_LIST_DIR}/glyphgen/require_file.cmake)
endif()

# Makes zelcore.dll carry the data as resource "OCR" "LATIN" (the resource script holds
# `LATIN OCR "latin.ocr"`; windres finds the file through the include path). Called from
# the DLL's fragment together with that line.
function(glyph_latin_resources)
  if(TARGET zelcore)
    # The shipped copy carries the field font (data/fieldfont.cmake).
    target_include_directories(zelcore PRIVATE $<$<COMPILE_LANGUAGE:RC>:${GLYPHORA_FIELD_DIR}>)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/engine/frame/zelcore.rc DIRECTORY ${PROJECT_SOURCE_DIR}/engine/frame
      APPEND PROPERTY OBJECT_DEPENDS ${GLYPHORA_FIELD_DATA})
    add_dependencies(zelcore glyph_latin_data glyph_field_data)
  endif()
endfunction()
