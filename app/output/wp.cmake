# The legacy route's core: the layout converters, the code tables and headers, and the plain-
# text and clipboard writers. The native build converts to OEM through a generated table.
set(_wp_native_sources "")
if(NOT GLYPHORA_WIN32)
  set(_wp_native_sources ${GLYPHORA_OEM_SOURCE})
endif()
glyph_library(glyph_output_legacy
  SOURCES wp_layout.cpp wp_codes.cpp wp_headers.cpp wp_body.cpp ${_wp_native_sources}
  WIN32_SOURCES wp_codes_win32.cpp
  DEPS glyph_output)
if(NOT GLYPHORA_WIN32)
  add_dependencies(glyph_output_legacy glyph_oem_table)
endif()

glyph_test(glyph_output_legacy_test
  SOURCES wp_layout_test.cpp wp_codes_test.cpp wp_headers_test.cpp wp_body_test.cpp testing/wp_fixtures.cpp
  DEPS glyph_output_legacy glyph_output_testing)

# Under Wine: the resources of the program (headers, "pseudo", "ebcdt500"), the system's OEM
# conversion with code page 437 (the locale is fixed), and text mode. An executable of its own:
# it carries the resources.
glyph_test(glyph_output_legacy_win32_test
  SOURCES wp_win32_test.cpp wp_test_win32.rc testing/wp_fixtures.cpp
  DEPS glyph_output_legacy glyph_output_testing WIN32_ONLY OWN_PROCESS)
if(TARGET glyph_output_legacy_win32_test)
  glyph_cvt_resources(glyph_output_legacy_win32_test wp_test_win32.rc)
  set_property(TEST glyph_output_legacy_win32_test APPEND PROPERTY ENVIRONMENT "LANG=en_US.UTF-8;LC_ALL=en_US.UTF-8")
endif()
