// The entry of a GoogleTest program built as a DLL for the 32-bit test runner: the runner
// loads the DLL and calls glyph_run_tests with the program's name and the GoogleTest flags.
// Each DLL carries its own copy of GoogleTest and its own list of tests, so the programs stay
// as separate as they are when each one is an EXE, but share one Wine process.
#include <gtest/gtest.h>

extern "C" __declspec(dllexport) int glyph_run_tests(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
