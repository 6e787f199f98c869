// zelcore.dll carries the six code tables as "CVT" resources, found without regard to case.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/language_testing.h"

// Opens the DLL as a data file, so its resources can be read without running its code. It is
// expected beside the test program: C:\out\test.exe leads to C:\out\zelcore.dll.
TEST(ZelcoreResources, CarriesTheSixCodeTables) {
  char exe[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::string dll(exe, n);
  dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "zelcore.dll";
  HMODULE module = LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << dll;
  // The mixed case checks the lookup itself; lower() then gives the name of the reference file to
  // compare with.
  for (const char* name : {"ucod2lat", "UCOD2EAS", "ucod2bal", "Ucod2Cyr", "ucod2grk", "ucod2trk"}) {
    SCOPED_TRACE(name);
    HRSRC info = FindResourceA(module, name, "cvt");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(SizeofResource(module, info), static_cast<DWORD>(kCvtTableBytes));
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, info)));
    ASSERT_NE(data, nullptr);
    std::vector<uint8_t> want = langtest::table_file(langtest::lower(name));
    EXPECT_EQ(std::vector<uint8_t>(data, data + kCvtTableBytes), want);
  }
  FreeLibrary(module);
}
