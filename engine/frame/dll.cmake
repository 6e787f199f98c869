# zelcore.dll from every engine library, and the programs and tests that need all of them.

# The instance lifecycle and the init exports, natively and under Wine.
glyph_test(zel_instance_test SOURCES instance_test.cpp DEPS zel_run zel_testing)

# The data files written and read alike by the three builds (tools/test-all compares them).
glyph_test(zel_cross_build_test SOURCES cross_build_test.cpp
  DEPS zel_run zel_banks_testing classdata_writer zel_testing)
if(TARGET zel_cross_build_test AND GLYPHORA_WIN32)
  target_sources(zel_cross_build_test PRIVATE cross_build_win32.cpp)  # the data zelcore.dll carries
elseif(TARGET zel_cross_build_test)
  target_compile_definitions(zel_cross_build_test PRIVATE GLYPHORA_LATIN_OCR="${GLYPHORA_FIELD_DATA}")
  add_dependencies(zel_cross_build_test glyph_field_data)
endif()

if(GLYPHORA_WIN32)
  add_library(zelcore SHARED dllmain_win32.cpp zelcore.def zelcore.rc)
  set_target_properties(zelcore PROPERTIES PREFIX "" OUTPUT_NAME zelcore)
  target_link_libraries(zelcore PRIVATE zel_run)
  target_include_directories(zelcore PRIVATE ${PROJECT_SOURCE_DIR})
  glyph_cvt_resources(zelcore zelcore.rc)
  glyph_classifier_resources()
  glyph_decision_resources(zelcore zelcore.rc)
  glyph_warnings(zelcore)
  if(GLYPHORA_I686)
    # LearnDlgProc is a dialog procedure (stdcall): export it under its plain name, and take the
    # Learn dialog's object from its library (an export alone pulls in no decorated symbol).
    target_link_options(zelcore PRIVATE -Wl,--enable-stdcall-fixup -Wl,--undefined=_LearnDlgProc@16)
  endif()

  # An import library that binds by ordinal, as the main program does for 1, 2, 4, 14, 63.
  if(GLYPHORA_I686)
    set(_dlltool_arch -m i386)
    find_program(ZEL_DLLTOOL32 i686-w64-mingw32-dlltool)
    set(ZEL_DLLTOOL ${ZEL_DLLTOOL32})
  else()
    set(_dlltool_arch -m i386:x86-64)
    find_program(ZEL_DLLTOOL64 x86_64-w64-mingw32-dlltool)
    set(ZEL_DLLTOOL ${ZEL_DLLTOOL64})
  endif()
  set(_ordinal_lib ${CMAKE_CURRENT_BINARY_DIR}/libzelcore_ordinals.a)
  add_custom_command(OUTPUT ${_ordinal_lib}
    COMMAND ${ZEL_DLLTOOL} ${_dlltool_arch} -d ${CMAKE_CURRENT_SOURCE_DIR}/zelcore_ordinals.def -l ${_ordinal_lib}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/zelcore_ordinals.def
    COMMENT "import library of zelcore.dll by ordinal")
  add_custom_target(zelcore_ordinals DEPENDS ${_ordinal_lib})

  add_dependencies(zel_cross_build_test zelcore)

  # A corpus page through zelcore.dll's exports, under Wine.
  glyph_test(zel_dll_page_test SOURCES zr_dll_page_test.cpp WIN32_ONLY TIMEOUT 1800)
  add_dependencies(zel_dll_page_test zelcore)
  target_link_libraries(zel_dll_page_test PRIVATE zelcore img_codecs)

  glyph_test(zel_dll_test SOURCES zelcore_dll_test.cpp WIN32_ONLY)
  add_dependencies(zel_dll_test zelcore zelcore_ordinals)
  target_link_libraries(zel_dll_test PRIVATE ${_ordinal_lib} zelcore)
  if(GLYPHORA_I686)
    # Calling conventions and shared records as a 32-bit host sees them.
    glyph_test(zel_abi_test SOURCES zelcore_abi_test.cpp WIN32_ONLY)
    add_dependencies(zel_abi_test zelcore)
  endif()
endif()
