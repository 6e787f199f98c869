# Automatic zoning: the zoning pass, graphic and frame zones, the second look at dense
# graphic zones and the reading order by columns (the export do_zones is the run's).
glyph_engine_library(zel_autozone
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/autozone.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autozone_stages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/graphic_zones.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dense_zones.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zone_order.cpp
  DEPS zel_layout_driver zel_layout zel_tables zel_records)

# Graphic and frame zones on small reduced images.
glyph_test(zel_graphic_zones_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphic_zones_test.cpp
  DEPS zel_autozone zel_testing)
