# Zone model: the rule check of a new zone against a full table, a 250-zone layout load.
add_executable(app_zones_bench ${CMAKE_CURRENT_LIST_DIR}/zones_bench.cpp)
target_link_libraries(app_zones_bench PRIVATE app_zones benchmark::benchmark)
target_include_directories(app_zones_bench PRIVATE ${PROJECT_SOURCE_DIR})
glyph_warnings(app_zones_bench)
