# Language switching and the load exports against the whole engine. Under Windows the
# program carries the code tables as its own resources, and also checks those of zelcore.dll.
function(_zel_lang_tests)
  set(_srcs language_test.cpp data_load_test.cpp)
  if(GLYPHORA_WIN32)
    list(APPEND _srcs language_test.rc language_dll_test_win32.cpp)
  endif()
  glyph_test(zel_language_test SOURCES ${_srcs}
    DEPS zel_run classdata_writer zel_testing)
  add_dependencies(zel_language_test glyph_cvt_tables)
  glyph_uses_decision_data(zel_language_test)
  if(GLYPHORA_WIN32)
    glyph_cvt_resources(zel_language_test language_test.rc)
    glyph_decision_resources(zel_language_test language_test.rc)
    add_dependencies(zel_language_test zelcore)
  endif()
  # The Learn dialog as a window on an Xvfb display, from a dialog template of its own program.
  if(GLYPHORA_WIN32)
    glyph_test(zel_learn_window_test SOURCES learn_dialog_win32_test.cpp learn_dialog.rc
      DEPS zel_wordcorrect_testing zel_run zel_testing WIN32_ONLY OWN_PROCESS TIMEOUT 2400)
    glyph_wine_pool(zel_learn_window_test WINDOW)
  endif()
endfunction()
if(NOT GLYPHORA_LIBFUZZER)
  cmake_language(DEFER CALL _zel_lang_tests)
endif()
