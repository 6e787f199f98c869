# Glyph bank set, slot tables and bank files.
set(_bank_platform bank_platform.cpp)
if(GLYPHORA_WIN32)
  set(_bank_platform)
endif()
glyph_engine_library(zel_banks
  SOURCES bank_slots.cpp bank_params.cpp bank_set.cpp bank_file.cpp bank_host.cpp
          bank_host_engine.cpp bank_exports.cpp ${_bank_platform}
  WIN32_SOURCES bank_platform_win32.cpp
  DEPS zel_core)

# Test support: an in-memory shape-file channel and banks populated through the entry layout.
glyph_library(zel_banks_testing SOURCES bank_testing.cpp DEPS zel_banks)

glyph_test(zel_bank_slots_test SOURCES bank_slots_test.cpp DEPS zel_banks_testing zel_testing)
glyph_test(zel_bank_set_test SOURCES bank_set_test.cpp DEPS zel_banks_testing zel_testing)
glyph_test(zel_bank_file_test SOURCES bank_file_test.cpp DEPS zel_banks_testing zel_testing)
glyph_test(zel_bank_exports_test SOURCES bank_exports_test.cpp DEPS zel_banks_testing zel_testing)
glyph_fuzz(zel_bank_load_fuzz SOURCES bank_load_fuzz.cpp DEPS zel_banks_testing RUNS 60000
  DICT bank_load_fuzz.dict)
