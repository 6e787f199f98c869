# The main job's program. zeljob.exe (Windows presets) loads zelcore.dll from its folder;
# the native zeljob links the engine's libraries and reads the data the library carries as
# resources from files copied beside it. Both run tools/zeljob_core.cpp.
if(NOT GLYPHORA_LIBFUZZER)
  glyph_library(zeljob_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/zeljob_core.cpp DEPS img_codecs kit_imaging zel_binarize zel_binarize_testpage glyph_charsets)
  if(GLYPHORA_WIN32)
    add_executable(zeljob ${CMAKE_CURRENT_LIST_DIR}/zeljob_win32.cpp)
    target_link_libraries(zeljob PRIVATE zeljob_core)
    glyph_warnings(zeljob)
    add_dependencies(zeljob zelcore glyph_lexicons)
  else()
    add_executable(zeljob ${CMAKE_CURRENT_LIST_DIR}/zeljob.cpp)
    target_link_libraries(zeljob PRIVATE zeljob_core zel_run)
    glyph_warnings(zeljob)
    add_dependencies(zeljob glyph_decision_data glyph_cvt_tables glyph_lexicons)
    # Every classifier data set the build ships (the Latin one with the field font).
    get_property(_job_sets GLOBAL PROPERTY GLYPHORA_CLASSIFIER_SETS)
    set(_job_ocr "")
    foreach(_set ${_job_sets})
      glyph_shipped_classifier_data(${_set} _ship)
      list(APPEND _job_ocr ${_ship_FILE})
      add_dependencies(zeljob ${_ship_TARGET})
    endforeach()
    add_custom_command(TARGET zeljob POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_job_ocr} ${GLYPHORA_DECISION_CTL}
        ${GLYPHORA_CVT_DIR}/ucod2lat.cvt ${GLYPHORA_CVT_DIR}/ucod2eas.cvt ${GLYPHORA_CVT_DIR}/ucod2bal.cvt
        ${GLYPHORA_CVT_DIR}/ucod2cyr.cvt ${GLYPHORA_CVT_DIR}/ucod2grk.cvt ${GLYPHORA_CVT_DIR}/ucod2trk.cvt
        $<TARGET_FILE_DIR:zeljob>
      VERBATIM)
  endif()

  # A page that cannot be read, a missing page and an unknown language each give one clear
  # line and a non-zero exit, and no output file; every page format gives the same text (grey
  # and colour binarised by the engine), and the Windows builds the native build's text.
  if(GLYPHORA_WIN32)
    set(_job_run ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:zeljob>)
  else()
    set(_job_run $<TARGET_FILE:zeljob>)
  endif()
  # the corpus beside the checkout (the tests skip without it)
  find_path(GLYPHORA_JOB_CORPUS p01.tif PATHS ${PROJECT_SOURCE_DIR}/../shared/corpus /work/shared/corpus NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
  set(_corpus "")
  if(GLYPHORA_JOB_CORPUS)
    set(_corpus ${GLYPHORA_JOB_CORPUS})
  endif()
  set(_job_test sh ${CMAKE_CURRENT_LIST_DIR}/zeljob_test.sh)
  if(GLYPHORA_I686)
    # every Wine start of a 32-bit program may be emulated (minutes): one run, p01 only, and
    # none of Wine's background services (a command-line program needs none; emulated they
    # cost more CPU than the page)
    add_test(NAME zeljob_same COMMAND ${_job_test} same "${_corpus}" ${_job_run})
    # (a prefix of its own: it runs beside the test runner, and the programs of one lean
    # prefix run one at a time)
    set_tests_properties(zeljob_same PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800
      ENVIRONMENT "GLYPHORA_WINE_LEAN=1;GLYPHORA_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-job" LABELS i686)
  else()
    add_test(NAME zeljob_errors COMMAND ${_job_test} errors ${_job_run})
    add_test(NAME zeljob_formats COMMAND ${_job_test} formats "${_corpus}" ${_job_run})
    set_tests_properties(zeljob_errors zeljob_formats PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  endif()
endif()

glyph_test(zeljob_core_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zeljob_core_test.cpp DEPS zeljob_core NATIVE_ONLY)

# Real zones: the engine's zone lists of the corpus pages in the zone table (native, linked).
glyph_test(zones_corpus_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zones_corpus_test.cpp DEPS zeljob_core zel_run app_zones
  NATIVE_ONLY TIMEOUT 600)

# The main job as a client of the package (tools/fncjob_win32.cpp): FolianComponent (folian.exe)
# drives glyphora.exe and, for a PDF, quirepress.exe, for every document it writes.
if(GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  add_executable(fncjob ${CMAKE_CURRENT_LIST_DIR}/fncjob_win32.cpp)
  target_link_libraries(fncjob PRIVATE zeljob_core folian_idl glyph_idl app_automation glyph_output)
  glyph_warnings(fncjob)
  add_dependencies(fncjob folian glyphora zelcore glyph_lexicons FNCps)
  foreach(_formatter quirepress quirepressps)
    if(TARGET ${_formatter})
      add_dependencies(fncjob ${_formatter})
    endif()
  endforeach()
endif()

# The main job's documents through the component, read back by unrtf, xmllint, Python's HTML
# parser, qpdf and pdftotext: the words of the text file.
if(GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER AND GLYPHORA_JOB_CORPUS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME main_job_documents COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/main_job_documents.py
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE_DIR:fncjob> ${GLYPHORA_JOB_CORPUS})
  set_tests_properties(main_job_documents PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  # A real PNG page without a density (corpus p01 through netpbm): read, its words the truth's.
  add_test(NAME main_job_png COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/main_job_png.py
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE_DIR:fncjob> ${GLYPHORA_JOB_CORPUS})
  set_tests_properties(main_job_png PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
  # A file of three different pages (corpus p01-p03 joined by tiffcp) as text, RTF, HTML and PDF:
  # every page in order, read back by unrtf, xmllint, pdfinfo and pdftotext.
  add_test(NAME main_job_pages COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/main_job_pages.py
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE_DIR:fncjob> ${GLYPHORA_JOB_CORPUS})
  set_tests_properties(main_job_pages PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800)
  # Each registers the package and runs its servers in its prefix: a prefix of the pool each.
  foreach(t main_job_documents main_job_png main_job_pages)
    glyph_wine_pool(${t})
  endforeach()
  # Many pages in one call of tools/main-job, one of them no page image: the others written as
  # read alone, the bad one named, exit 4, and no process of the job's prefix left after a call.
  add_test(NAME main_job_many COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/main_job_many.py
    ${CMAKE_CURRENT_LIST_DIR}/main-job $<TARGET_FILE_DIR:fncjob> ${GLYPHORA_JOB_CORPUS})
  set_tests_properties(main_job_many PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800 RESOURCE_LOCK wine_job_prefix)
endif()
