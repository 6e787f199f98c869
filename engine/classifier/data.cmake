# Character repertoire, glyph names, accent composition, the classifier data file with
# its language extent tables, class stores and class trees; with them the glyph bit
# helpers, scaling and the glyph planes, which the data's loader installs as its plane
# operators.
glyph_engine_library(zel_classdata
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/glyph_names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/repertoire.cpp
    ${CMAKE_CURRENT_LIST_DIR}/accents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/extent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/class_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/classdata.cpp
    ${CMAKE_CURRENT_LIST_DIR}/classdata_engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glyph_bits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glyph_scale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glyph_planes.cpp
  DEPS zel_core zel_bits zel_ucod)

if(NOT GLYPHORA_LIBFUZZER)
  glyph_test(zel_repertoire_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/repertoire_test.cpp
    DEPS zel_classdata zel_testing)
endif()

if(NOT GLYPHORA_LIBFUZZER)
  glyph_test(zel_classdata_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/classdata_test.cpp
    DEPS zel_classdata classdata_writer zel_testing)
endif()

if(NOT GLYPHORA_LIBFUZZER)
  glyph_test(zel_extent_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/extent_test.cpp
    DEPS zel_classdata classdata_writer zel_testing)
endif()

if(TARGET zel_testing)
  glyph_fuzz(zel_classdata_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/classdata_fuzz.cpp
    DEPS zel_classdata classdata_writer zel_testing RUNS 20000)
endif()
