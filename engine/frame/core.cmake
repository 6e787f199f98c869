# zel_core: the portable base every engine subsystem links: errors, record pools, host
# services (adapters, cell handles, the default shim and its channel table).
glyph_engine_library(zel_core
  SOURCES err.cpp record_pool.cpp host.cpp shim.cpp
  WIN32_SOURCES err_box_win32.cpp shim_res_win32.cpp)
if(GLYPHORA_WIN32)
  target_link_libraries(zel_core PUBLIC user32)
endif()

glyph_test(zel_err_test SOURCES err_test.cpp DEPS zel_core zel_testing)
glyph_test(zel_record_pool_test SOURCES record_pool_test.cpp DEPS zel_core zel_testing)
glyph_test(zel_host_test SOURCES host_test.cpp DEPS zel_core zel_testing)
glyph_test(zel_shim_test SOURCES shim_test.cpp DEPS zel_core zel_testing)
if(GLYPHORA_WIN32 AND TARGET zel_shim_test)
  target_sources(zel_shim_test PRIVATE shim_test.rc)
endif()

# zel_api: the engine instance and the exports of its lifecycle (with the stand-ins of
# exports built later). It reaches the zone list, the glyph banks and the decision store.
glyph_engine_library(zel_api
  SOURCES instance.cpp api.cpp pending_exports.cpp
  WIN32_SOURCES api_win32.cpp
  DEPS zel_core)
