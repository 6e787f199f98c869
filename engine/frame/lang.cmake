# Languages, code tables and data loading; the Learn dialog (its window only under Windows, where
# the instance's learn callback is the dialog's).
glyph_engine_library(zel_lang SOURCES cvt_table.cpp language.cpp data_load.cpp learn_dialog.cpp
  WIN32_SOURCES learn_dialog_win32.cpp DEPS zel_core zel_asian)
if(GLYPHORA_WIN32)
  target_link_libraries(zel_lang PUBLIC gdi32)
endif()
glyph_test(zel_learn_dialog_test SOURCES learn_dialog_test.cpp DEPS zel_lang)
glyph_test(zel_cvt_table_test SOURCES cvt_table_test.cpp DEPS zel_lang)
if(TARGET zel_cvt_table_test)
  add_dependencies(zel_cvt_table_test glyph_cvt_tables)
endif()

# Language switching and the load exports against the whole engine (linked as one group
# once every engine library is registered). Under Windows the program carries the code
# tables as its own resources, and also checks those of zelcore.dll.
function(_zel_lang_tests)
  get_property(_libs GLOBAL PROPERTY GLYPHORA_ENGINE_LIBS)
  list(REMOVE_DUPLICATES _libs)
  string(REPLACE ";" "," _group "${_libs}")
  set(_srcs language_test.cpp data_load_test.cpp)
  if(GLYPHORA_WIN32)
    list(APPEND _srcs language_test.rc language_dll_test_win32.cpp)
  endif()
  glyph_test(zel_language_test SOURCES ${_srcs}
    DEPS "$<LINK_GROUP:RESCAN,${_group}>" classdata_writer zel_testing)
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
      DEPS zel_wordcorrect_testing "$<LINK_GROUP:RESCAN,${_group}>" zel_testing WIN32_ONLY OWN_PROCESS TIMEOUT 2400)
    set_property(TEST zel_learn_window_test APPEND PROPERTY ENVIRONMENT GLYPHORA_XVFB=1)
  endif()
endfunction()
if(NOT GLYPHORA_LIBFUZZER)
  cmake_language(DEFER CALL _zel_lang_tests)
endif()
