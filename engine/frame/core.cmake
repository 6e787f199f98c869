# zel_core: the portable base every engine subsystem links.
glyph_engine_library(zel_core
  SOURCES err.cpp record_pool.cpp
  WIN32_SOURCES err_box_win32.cpp)
if(GLYPHORA_WIN32)
  target_link_libraries(zel_core PUBLIC user32)
endif()

glyph_test(zel_err_test SOURCES err_test.cpp DEPS zel_core zel_testing)
glyph_test(zel_record_pool_test SOURCES record_pool_test.cpp DEPS zel_core zel_testing)
