# Zones, parameters, the result stream, the recognition drivers and the split pass, with
# the seams to the zone reader, decision stage, page analysis, classifier and glyph banks.
# The seams' defaults are the real zone reader, binarisation, despeckle, classifier data and glyph banks.
glyph_engine_library(zel_run
  SOURCES zones.cpp seams.cpp params.cpp result_stream.cpp result_stream_readers.cpp drivers.cpp split_pass.cpp
  WIN32_SOURCES drivers_win32.cpp
  DEPS zel_core zel_ucod zel_binarize zel_bits zel_classdata zel_banks zel_compare zel_zones zel_asian_driver)

# Doubles of the seams for tests: fixed lists, a copying decision stage, banks with
# scripted alternatives and splits.
if(NOT GLYPHORA_LIBFUZZER)
  glyph_library(zel_run_doubles SOURCES seams_doubles.cpp DEPS zel_run)
endif()

glyph_test(zel_zones_test SOURCES zones_test.cpp DEPS zel_run zel_testing)
glyph_test(zel_stream_test SOURCES stream_test.cpp DEPS zel_run zel_testing)

# Tests that need the instance run against the whole engine, linked as one group once every
# engine library is registered.
function(_zel_run_tests)
  get_property(_libs GLOBAL PROPERTY GLYPHORA_ENGINE_LIBS)
  list(REMOVE_DUPLICATES _libs)
  string(REPLACE ";" "," _group "${_libs}")
  set(_engine "$<LINK_GROUP:RESCAN,${_group}>")
  glyph_test(zel_params_test SOURCES params_test.cpp DEPS zel_run_doubles ${_engine} zel_testing)
  glyph_test(zel_run_test SOURCES run_test.cpp DEPS zel_run_doubles ${_engine} zel_testing)
  glyph_test(zel_run_host_test SOURCES run_host_test.cpp DEPS zel_run_doubles ${_engine} zel_testing WIN32_ONLY)
  # The seams' real defaults, and a whole run on a grey page through the real binarisation,
  # despeckle, classifier data and glyph banks.
  glyph_test(zel_seams_real_test SOURCES seams_real_test.cpp
    DEPS zel_run_doubles ${_engine} classdata_writer zel_testing)
  glyph_uses_decision_data(zel_seams_real_test)
endfunction()
if(NOT GLYPHORA_LIBFUZZER)
  cmake_language(DEFER CALL _zel_run_tests)
endif()
