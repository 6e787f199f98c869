# Automatic zoning: the export do_zones, the zoning pass, graphic and frame zones, the
# second look at dense graphic zones and the reading order by columns.
glyph_engine_library(zel_autozone
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/autozone.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autozone_stages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/graphic_zones.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dense_zones.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zone_order.cpp
  DEPS zel_layout_driver zel_orient zel_layout zel_tables zel_run zel_api)

# do_zones through an engine instance, linked with the whole engine once every engine
# library is registered; and the reading order on rectangles.
function(_zel_autozone_tests)
  get_property(_libs GLOBAL PROPERTY GLYPHORA_ENGINE_LIBS)
  list(REMOVE_DUPLICATES _libs)
  string(REPLACE ";" "," _group "${_libs}")
  glyph_test(zel_autozone_test SOURCES ${PROJECT_SOURCE_DIR}/engine/pageanalysis/autozone_test.cpp
    DEPS "$<LINK_GROUP:RESCAN,${_group}>" zel_testing)
endfunction()

# Graphic and frame zones on small reduced images.
glyph_test(zel_graphic_zones_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphic_zones_test.cpp
  DEPS zel_autozone zel_testing)
if(NOT GLYPHORA_LIBFUZZER)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _zel_autozone_tests)
endif()
