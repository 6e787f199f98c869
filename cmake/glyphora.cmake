# Helpers shared by every folder.
#
#   glyph_library(name [STATIC] SOURCES ... [WIN32_SOURCES ...] [DEPS ...])
#       a static library of the portable core; WIN32_SOURCES only in the win32 build.
#   glyph_test(name SOURCES ... [DEPS ...] [NATIVE_ONLY] [WIN32_ONLY] [OWN_PROCESS] [WINDOW] [OPTIMISED] [DRIVEN] [TIMEOUT s] [LABELS ...])
#       a GoogleTest program, registered with ctest as one entry (run under Wine in the
#       Windows builds), compiled without optimisation unless OPTIMISED (a test whose own
#       sources do heavy work, such as reading whole word lists). In the 32-bit build it is a DLL instead, and one runner program
#       (ctest entry glyph_win32_tests) runs every such DLL in a single Wine process: where
#       32-bit x86 is emulated each Wine process start costs over a minute. OWN_PROCESS keeps
#       a test that cannot share a process an EXE of its own. WINDOW: a test that opens
#       windows on an Xvfb display (GLYPHORA_XVFB) in a prefix of the pool (glyph_wine_pool);
#       in the 32-bit build its DLL goes to a second runner process, ctest entry
#       glyph_window_tests (docs/development.md, window tests).
#       DRIVEN (with OWN_PROCESS): built, but run only by a ctest entry of its own that drives it.
#   glyph_window_test(name SOURCES ... [DEPS ...] [SHELL] [WINDOW] [OWN_PROCESS] [TIMEOUT s])
#       a Windows test on the window-test harness (app/shell/testing: pictures of windows as PNG,
#       deadlines, started programs) and the message pump of testing/: a glyph_test WIN32_ONLY
#       with the harness's sources, built where the PNG writer (the stb header) is. SHELL: a test
#       of the program's own code, with the shell's state helpers and the program's resources
#       (glyphora.rc with its pictures and code tables).
#   glyph_wine_pool(test [WINDOW])
#       the Windows test runs in a Wine prefix of the build's pool, alone (tools/wine-run,
#       GLYPHORA_WINE_POOL); WINDOW: on an Xvfb display of its own as well.
#   glyph_fuzz(name SOURCES ... [DEPS ...] [SEEDS dir] [RUNS n] [DICT file])
#       a fuzz target (LLVMFuzzerTestOneInput). Native g++ builds link our bounded
#       mutation driver and run it as a test, over the seeds and the crash inputs kept in
#       <name>_regressions beside it; the `fuzz` preset links libFuzzer, writes the seed
#       corpus at build time and lists the target for tools/fuzz-all (DICT: a libFuzzer
#       dictionary of the format's magic words, beside the sources).

function(glyph_warnings target)
  target_compile_options(${target} PRIVATE ${GLYPHORA_WARNINGS})
endfunction()

# Test programs are compiled without optimisation: their sources are tables of cases and
# calls into the libraries (which keep the build's optimisation), and the optimiser spends
# four to five times longer on them than the compiler's front end does.
set(GLYPHORA_TEST_COMPILE_OPTIONS -O0)
function(glyph_test_compile_options target)
  target_compile_options(${target} PRIVATE ${GLYPHORA_TEST_COMPILE_OPTIONS})
endfunction()

function(glyph_library name)
  cmake_parse_arguments(A "" "" "SOURCES;WIN32_SOURCES;DEPS;PUBLIC_INCLUDES" ${ARGN})
  set(srcs ${A_SOURCES})
  if(GLYPHORA_WIN32)
    list(APPEND srcs ${A_WIN32_SOURCES})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${A_PUBLIC_INCLUDES})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  glyph_warnings(${name})
endfunction()

# Every GoogleTest program writes its results as XML into one folder of the build
# (<program>.xml), from which tools/test-report names the skipped cases; a Windows program
# under Wine reaches it through the drive Wine maps to the root.
if(GLYPHORA_WIN32)
  set(GLYPHORA_TEST_XML "GTEST_OUTPUT=xml:Z:${CMAKE_BINARY_DIR}/test-results/")
else()
  set(GLYPHORA_TEST_XML "GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/test-results/")
endif()

# The pool of Wine prefixes. A test that changes its prefix (WIN.INI, the registry, COM classes,
# DDE names, the clipboard) or opens windows (the Wine server of a prefix is bound to one
# display) takes one prefix of the pool for its whole run, so such tests run side by side
# instead of one at a time. ctest hands the prefixes out as resources ("wineprefix", one each)
# from wine-pool.json: the test presets and tools/test-all pass it to ctest as its resource file.
# One prefix for every two cores, at least two: the tests that take one mostly wait on Wine
# and its windows. A prefix costs 150 MB of disk (tools/wine-run links Wine's own files).
if(GLYPHORA_WIN32)
  cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
  math(EXPR _pool "${_cores} / 2")
  if(_pool LESS 2)
    set(_pool 2)
  endif()
  set(GLYPHORA_WINE_POOL_SIZE ${_pool} CACHE STRING "Wine prefixes in the pool of the Windows tests")
  set(_slots "")
  math(EXPR _last "${GLYPHORA_WINE_POOL_SIZE} - 1")
  foreach(i RANGE ${_last})
    if(_slots)
      string(APPEND _slots ", ")
    endif()
    string(APPEND _slots "{\"id\": \"${i}\", \"slots\": 1}")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/wine-pool.json
    "{\"version\": {\"major\": 1, \"minor\": 0},\n \"local\": [{\"wineprefix\": [${_slots}]}]}\n")
endif()

function(glyph_wine_pool name)
  cmake_parse_arguments(A "WINDOW" "" "" ${ARGN})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT GLYPHORA_WINE_POOL=1)
  if(A_WINDOW)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT GLYPHORA_XVFB=1)
  endif()
  set_property(TEST ${name} PROPERTY RESOURCE_GROUPS wineprefix:1)
endfunction()

function(glyph_test name)
  cmake_parse_arguments(A "NATIVE_ONLY;WIN32_ONLY;OWN_PROCESS;OPTIMISED;WINDOW;DRIVEN" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(GLYPHORA_LIBFUZZER)
    return()
  endif()
  if(A_NATIVE_ONLY AND GLYPHORA_WIN32)
    return()
  endif()
  if(A_WIN32_ONLY AND NOT GLYPHORA_WIN32)
    return()
  endif()
  if(GLYPHORA_I686 AND NOT A_OWN_PROCESS)
    add_library(${name} SHARED ${A_SOURCES} ${PROJECT_SOURCE_DIR}/testing/gtest_dll_entry.cpp)
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    glyph_warnings(${name})
    if(NOT A_OPTIMISED)
      glyph_test_compile_options(${name})
    endif()
    if(A_WINDOW)
      set_property(GLOBAL APPEND PROPERTY GLYPHORA_WINDOW_TESTS ${name})
    else()
      set_property(GLOBAL APPEND PROPERTY GLYPHORA_RUNNER_TESTS ${name})
      set_property(GLOBAL APPEND PROPERTY GLYPHORA_RUNNER_LABELS ${A_LABELS})
    endif()
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  glyph_warnings(${name})
  if(NOT A_OPTIMISED)
    glyph_test_compile_options(${name})
  endif()
  if(A_DRIVEN)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "GLYPHORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};GLYPHORA_BINARY_DIR=${CMAKE_BINARY_DIR};${GLYPHORA_TEST_XML}"
    SKIP_RETURN_CODE 77)
  if(A_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  endif()
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
  if(A_WINDOW)
    glyph_wine_pool(${name} WINDOW)
  endif()
endfunction()

function(glyph_window_test name)
  cmake_parse_arguments(A "SHELL;WINDOW;OWN_PROCESS" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT GLYPHORA_WIN32 OR NOT EXISTS /usr/include/stb/stb_image_write.h)
    return()
  endif()
  set(harness ${PROJECT_SOURCE_DIR}/app/shell/testing)
  set(rc ${PROJECT_SOURCE_DIR}/app/shell/resources/glyphora.rc)
  set(srcs ${A_SOURCES})
  if(A_SHELL)
    list(APPEND srcs ${harness}/shell_test_util.cpp)
  endif()
  list(APPEND srcs ${harness}/window_capture.cpp ${harness}/program_runs.cpp)
  if(A_SHELL)
    list(APPEND srcs ${rc})
  endif()
  set(flags WIN32_ONLY)
  foreach(f WINDOW OWN_PROCESS)
    if(A_${f})
      list(APPEND flags ${f})
    endif()
  endforeach()
  if(A_TIMEOUT)
    list(APPEND flags TIMEOUT ${A_TIMEOUT})
  endif()
  glyph_test(${name} SOURCES ${srcs} DEPS ${A_DEPS} glyph_message_pump ${flags})
  target_include_directories(${name} SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/stb)
  if(A_SHELL)
    glyph_picture_resources(${name} ${rc})
    glyph_cvt_resources(${name} ${rc})
  endif()
endfunction()

# The tests only the shipped 32-bit build can prove: its calling conventions and structure
# layouts, its export table and ordinals, its data files against the other builds', the
# shipped DLL reading a page, and the main program's start bound to it by ordinal. Where 32-bit x86 is emulated (every Wine start costs minutes)
# tools/test-all runs only these (label i686) and leaves the rest to the 64-bit tree.
set(GLYPHORA_I686_PROOFS zel_abi_test zel_dll_test zel_cross_build_test zel_dll_page_test)

# The runners of the 32-bit build's test DLLs, called once the whole tree is read: one ctest
# entry and one Wine process for every glyph_test of the tree (glyph_win32_tests), and one
# for those of GLYPHORA_I686_PROOFS (glyph_win32_i686_tests, label i686).
function(_glyph_test_runner)
  get_property(_tests GLOBAL PROPERTY GLYPHORA_RUNNER_TESTS)
  get_property(_labels GLOBAL PROPERTY GLYPHORA_RUNNER_LABELS)
  get_property(_windows GLOBAL PROPERTY GLYPHORA_WINDOW_TESTS)
  add_executable(glyph_test_runner ${PROJECT_SOURCE_DIR}/testing/test_runner_win32.cpp)
  glyph_warnings(glyph_test_runner)
  # The window tests (glyph_test WINDOW): one Wine process on an Xvfb display, with Wine's
  # services (the common dialogs need them), in a prefix of the pool.
  if(_windows)
    add_dependencies(glyph_test_runner ${_windows})
    add_test(NAME glyph_window_tests COMMAND glyph_test_runner --gtest_brief=1 ${_windows})
    set_tests_properties(glyph_window_tests PROPERTIES
      ENVIRONMENT "GLYPHORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};GLYPHORA_BINARY_DIR=${CMAKE_BINARY_DIR};${GLYPHORA_TEST_XML}"
      SKIP_RETURN_CODE 77 TIMEOUT 1800)
    glyph_wine_pool(glyph_window_tests WINDOW)
  endif()
  if(NOT _tests)
    return()
  endif()
  add_dependencies(glyph_test_runner ${_tests})
  set(_proofs "")
  foreach(t ${GLYPHORA_I686_PROOFS})
    if(t IN_LIST _tests)
      list(APPEND _proofs ${t})
    endif()
  endforeach()
  add_test(NAME glyph_win32_tests COMMAND glyph_test_runner --gtest_brief=1 ${_tests})
  add_test(NAME glyph_win32_i686_tests COMMAND glyph_test_runner --gtest_brief=1 ${_proofs})
  # In-process tests need none of Wine's background services (GLYPHORA_WINE_LEAN, see
  # tools/wine-run). Emulated, the whole run takes minutes; natively seconds. The shell's tests
  # among them write WIN.INI: the lean prefix is theirs (its programs run one at a time).
  set_tests_properties(glyph_win32_tests glyph_win32_i686_tests PROPERTIES
    ENVIRONMENT "GLYPHORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};GLYPHORA_BINARY_DIR=${CMAKE_BINARY_DIR};GLYPHORA_WINE_LEAN=1;${GLYPHORA_TEST_XML}"
    SKIP_RETURN_CODE 77 TIMEOUT 3600)
  set_tests_properties(glyph_win32_i686_tests PROPERTIES LABELS i686)
  if(_labels)
    list(REMOVE_DUPLICATES _labels)
    set_tests_properties(glyph_win32_tests PROPERTIES LABELS "${_labels}")
  endif()
endfunction()
if(GLYPHORA_I686 AND NOT GLYPHORA_LIBFUZZER)
  cmake_language(DEFER CALL _glyph_test_runner)
endif()

function(glyph_fuzz name)
  cmake_parse_arguments(A "" "SEEDS;RUNS;DICT" "SOURCES;DEPS" ${ARGN})
  if(GLYPHORA_WIN32)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  glyph_warnings(${name})
  # Crashes that tools/fuzz-all found, kept as inputs every build runs again, beside the
  # target's first source (a deferred call runs in another directory).
  list(GET A_SOURCES 0 first)
  get_filename_component(first ${first} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(src_dir ${first} DIRECTORY)
  set(regressions ${src_dir}/${name}_regressions)
  if(GLYPHORA_LIBFUZZER)
    # The seed corpus: what the target's glyph_fuzz_seeds builds, plus the SEEDS folder.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/fuzz_seed_writer.cpp)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(seeds ${CMAKE_BINARY_DIR}/fuzz-seeds/${name})
    set(copy_seeds)
    if(A_SEEDS)
      set(copy_seeds COMMAND ${CMAKE_COMMAND} -E copy_directory ${A_SEEDS} ${seeds})
    endif()
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${seeds}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
      COMMAND ${CMAKE_COMMAND} -E env GLYPHORA_FUZZ_WRITE_SEEDS=${seeds} ASAN_OPTIONS=detect_leaks=0
        $<TARGET_FILE:${name}>
      ${copy_seeds}
      VERBATIM)
    set(dict "")
    if(A_DICT)
      set(dict ${src_dir}/${A_DICT})
    endif()
    # What tools/fuzz-all needs to run the target.
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${name}.txt
      CONTENT "binary=$<TARGET_FILE:${name}>\nseeds=${seeds}\ndict=${dict}\nregressions=${regressions}\n")
    add_dependencies(glyph_fuzz_all ${name})
    return()
  endif()
  target_link_libraries(${name} PRIVATE glyph_fuzz_driver)
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  set(args --runs=${A_RUNS} --seeds=${regressions})
  if(A_SEEDS)
    list(APPEND args --seeds=${A_SEEDS})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${args})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# An engine library: a glyph_library of one layer of the engine (engine/README.md). Its DEPS
# name only layers below it; zelcore.dll links the top one, zel_run, and through it the rest.
function(glyph_engine_library name)
  glyph_library(${name} ${ARGN})
endfunction()
