# Doubles of the seams for tests: fixed lists, a copying decision stage, banks with scripted
# alternatives and splits; and the loader of a decision file into an instance.
if(NOT GLYPHORA_LIBFUZZER)
  glyph_library(zel_run_doubles SOURCES seams_doubles.cpp decision_file.cpp DEPS zel_run)
endif()

glyph_test(zel_stream_test SOURCES stream_test.cpp DEPS zel_run zel_testing)

# Tests that need the instance run against the whole engine (zel_run and the layers below).
function(_zel_run_tests)
  set(_engine zel_run)
  glyph_test(zel_params_test SOURCES params_test.cpp DEPS zel_run_doubles ${_engine} zel_testing)
  # do_zones through an engine instance.
  glyph_test(zel_autozone_test SOURCES autozone_test.cpp DEPS ${_engine} zel_testing)
  glyph_test(zel_run_test SOURCES run_test.cpp DEPS zel_run_doubles ${_engine} zel_testing)
  glyph_test(zel_run_host_test SOURCES run_host_test.cpp DEPS zel_run_doubles ${_engine} zel_testing WIN32_ONLY)
  # The seams' real defaults, and a whole run on a grey page through the real binarisation,
  # despeckle, classifier data and glyph banks.
  glyph_test(zel_seams_real_test SOURCES seams_real_test.cpp
    DEPS zel_run_doubles ${_engine} classdata_writer zel_testing)
  glyph_uses_decision_data(zel_seams_real_test)
  glyph_test(zel_afe_driver_test SOURCES afe_driver_test.cpp
    DEPS zel_run_doubles ${_engine} zel_testing ovfe_testing)
  glyph_uses_decision_data(zel_afe_driver_test)
  # Whole runs through the engine's exports on rendered and corpus pages (natively, with
  # FreeType and the generated Latin data).
  if(TARGET zel_reader_render_testing)
    glyph_test(zel_zones_run_test SOURCES zr_zones_run_test.cpp
      DEPS zel_run_doubles zel_reader_render_testing ${_engine} zel_testing NATIVE_ONLY OPTIMISED TIMEOUT 900)
    target_compile_definitions(zel_zones_run_test PRIVATE GLYPHORA_LATIN_OCR="${GLYPHORA_LATIN_DIR}/latin.ocr")
    add_dependencies(zel_zones_run_test glyph_latin_data)
  endif()
endfunction()
if(NOT GLYPHORA_LIBFUZZER)
  cmake_language(DEFER CALL _zel_run_tests)
endif()
