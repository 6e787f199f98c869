// The real glyphora.exe driven from one test client on an Xvfb display, a few starts in a
// program folder of its own (the program, the engine and the stand-in event hook): the main
// window shows (PNG) and WM_CLOSE ends the copy with 0 and its private temporary folder gone;
// a second copy ends at once with 0 and opens no window; a start after the first ended runs as
// the first copy; "/RegServer" opens no window; "-Embedding" runs hidden without a logo; a
// missing command-line file gives its warning and the window stays with an empty document;
// the event hook hears 1, 7 with the restored boot file's path, and 2; the program's import
// table binds the engine's five entries by ordinal; with an engine of another version the
// start fails with exit code 1, after OK in the version box, and without a box when COM
// started it. A watchdog ends the client if a step hangs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/shell/testing/program_runs.h"
#include "app/shell/testing/window_capture.h"

namespace {

constexpr DWORD kWatchdogMs = 600000;
constexpr DWORD kStartMs = 120000;  // a start under emulation costs a minute of CPU
constexpr DWORD kEndMs = 60000;

std::string own_folder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::strrchr(path, '\\')[1] = 0;
  return path;
}

std::string g_dir;  // the program folder of the runs
std::string program() { return g_dir + "glyphora.exe"; }

struct Started : shelltest::Started {
  explicit Started(const std::string& args) : shelltest::Started(program(), args) {}
};
using shelltest::windows_of;
HWND wait_window(DWORD pid, const char* cls, bool visible_only) {
  return shelltest::wait_window(pid, cls, visible_only, kStartMs);
}
std::string text_in(HWND dialog) { return shelltest::dialog_text(dialog); }
std::string private_folder_of(DWORD pid) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "glyphora." + std::to_string(pid) + "\\";
}
bool exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
std::string read_file(const std::string& p) { return shelltest::read_whole_file(p); }

class Program : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shelltest::start_watchdog(kWatchdogMs, "glyphora_run_test: watchdog: a step did not end");
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    g_dir = std::string(temp) + "glyphora_run_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(g_dir.c_str(), nullptr);
    const std::string bin = own_folder();
    CopyFileA((bin + "glyphora.exe").c_str(), program().c_str(), FALSE);
    CopyFileA((bin + "zelcore.dll").c_str(), (g_dir + "zelcore.dll").c_str(), FALSE);
    CopyFileA((bin + "..\\outside\\zelainfo\\zelainfo.dll").c_str(), (g_dir + "zelainfo.dll").c_str(), FALSE);
    // A boot file to restore: the magic 701 and a record of zeros.
    std::ofstream((g_dir + "restore.obt").c_str(), std::ios::binary) << std::string("\xBD\x02", 2) << std::string(1016, '\0');
  }
  static void TearDownTestSuite() {
    for (const char* f : {"glyphora.exe", "zelcore.dll", "zelainfo.dll", "zelainfo.log", "restore.obt", "saved.obt"})
      DeleteFileA((g_dir + f).c_str());
    RemoveDirectoryA(g_dir.c_str());
  }
};

// The ordinals and names the program imports from zelcore.dll, read from its PE file.
struct Imports {
  std::set<uint32_t> ordinals;
  std::set<std::string> names;
};
Imports zelcore_imports(const std::string& path) {
  const std::string f = read_file(path);
  auto u16 = [&](size_t o) { return o + 2 <= f.size() ? uint32_t(uint8_t(f[o]) | uint8_t(f[o + 1]) << 8) : 0u; };
  auto u32 = [&](size_t o) { return o + 4 <= f.size() ? u16(o) | u16(o + 2) << 16 : 0u; };
  Imports out;
  const size_t pe = u32(0x3C), opt = pe + 24;
  const bool pe64 = u16(opt) == 0x20B;
  const size_t dirs = opt + (pe64 ? 112 : 96);
  const uint32_t import_rva = u32(dirs + 8);
  const size_t sections = opt + u16(pe + 20), count = u16(pe + 6);
  auto offset = [&](uint32_t rva) -> size_t {
    for (size_t i = 0; i < count; ++i) {
      const size_t s = sections + 40 * i;
      const uint32_t va = u32(s + 12), size = std::max(u32(s + 8), u32(s + 16)), raw = u32(s + 20);
      if (rva >= va && rva < va + size) return raw + (rva - va);
    }
    return f.size();
  };
  for (size_t d = offset(import_rva); u32(d + 12) != 0 && d < f.size(); d += 20) {
    std::string dll = f.c_str() + std::min(offset(u32(d + 12)), f.size() - 1);
    std::transform(dll.begin(), dll.end(), dll.begin(), ::tolower);
    if (dll != "zelcore.dll") continue;
    const uint32_t thunks = u32(d) ? u32(d) : u32(d + 16);
    for (size_t t = offset(thunks);; t += pe64 ? 8 : 4) {
      const uint32_t low = u32(t), high = pe64 ? u32(t + 4) : 0;
      if (low == 0 && high == 0) break;
      const bool by_ordinal = pe64 ? (high & 0x80000000u) != 0 : (low & 0x80000000u) != 0;
      if (by_ordinal) out.ordinals.insert(low & 0xFFFF);
      else out.names.insert(f.c_str() + std::min(offset(low) + 2, f.size() - 1));
    }
  }
  return out;
}

TEST_F(Program, ImportTableBindsTheFiveEntriesByOrdinal) {
  const Imports im = zelcore_imports(program());
  EXPECT_EQ(im.ordinals, (std::set<uint32_t>{1, 2, 4, 14, 63}));
  for (const char* n : {"zel6_init", "set_param", "zel6_upset", "set_external_func", "get_zel_version"})
    EXPECT_EQ(im.names.count(n), 0u) << n;
  EXPECT_EQ(im.names.count("do_ocr_separ"), 1u) << "the rest by name";
}

TEST_F(Program, OneCopyRunsShowsItsWindowAndEndsCleanly) {
  DeleteFileA((g_dir + "zelainfo.log").c_str());
  Started first("-nologo");
  ASSERT_TRUE(first.started);
  HWND main = wait_window(first.pi.dwProcessId, "FNE", true);
  ASSERT_NE(main, nullptr) << "the main window shows";
  const std::string temp = private_folder_of(first.pi.dwProcessId);
  EXPECT_TRUE(exists(temp + "lock"));
  RECT r;
  GetWindowRect(main, &r);
  EXPECT_GE(r.bottom - r.top, 500);
  Sleep(500);
  shelltest::capture(main, "glyphora_main_window");

  // A second copy hands over and ends at once, with no window of its own.
  {
    Started second("");
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.wait(kStartMs), 0u);
    // Only these two copies count: other tests of the run may show windows of this class.
    EXPECT_EQ(windows_of(second.pi.dwProcessId, "FNE", false).size(), 0u);
    EXPECT_EQ(windows_of(first.pi.dwProcessId, "FNE", false).size(), 1u);
  }

  // Restore Settings: the event hook hears the boot file being read. Save Settings writes
  // the magic and the record. Each file dialog is given its name and OK.
  auto answer_file_dialog = [&](int32_t command, const std::string& path) {
    PostMessageA(main, WM_COMMAND, WPARAM(command), 0);
    HWND dialog = wait_window(first.pi.dwProcessId, "#32770", true);
    ASSERT_NE(dialog, nullptr) << command;
    // Answered once its folder view is built, as a user would (Wine's dialog fails an OK
    // that comes before).
    for (int i = 0; i < 100 && !FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr); ++i) Sleep(100);
    Sleep(300);
    SetDlgItemTextA(dialog, 0x47C, path.c_str());  // the file name box
    SetDlgItemTextA(dialog, 0x480, path.c_str());
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(100);
    EXPECT_FALSE(IsWindow(dialog)) << command;
  };
  const std::string boot = g_dir + "restore.obt", saved = g_dir + "saved.obt";
  answer_file_dialog(5403, boot);
  const char* keys[] = {"Scanner32", "Scanner", "Brightness", "Contrast", "Language"};
  std::vector<std::string> before;
  for (const char* k : keys) {
    char v[256];
    GetProfileStringA("FNE", k, "\x01", v, sizeof v);
    before.push_back(v);
  }
  answer_file_dialog(5402, saved);
  for (int i = 0; i < 50 && read_file(saved).size() < 1018; ++i) Sleep(100);
  const std::string bytes = read_file(saved);
  ASSERT_EQ(bytes.size(), 1018u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xBD\x02", 2));
  // The WIN.INI keys the save wrote, back as they were.
  for (size_t i = 0; i < before.size(); ++i)
    WriteProfileStringA("FNE", keys[i], before[i] == "\x01" ? nullptr : before[i].c_str());

  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.wait(kEndMs), 0u);
  EXPECT_FALSE(exists(temp)) << temp;
  EXPECT_EQ(read_file(g_dir + "zelainfo.log"), "1\n7 " + boot + "\n2\n");
}

TEST_F(Program, ServerStartsAndALaterFirstCopy) {
  {
    Started reg("/RegServer");
    ASSERT_TRUE(reg.started);
    // No window of its own while it lives: watched until it ends.
    size_t windows = 0;
    while (reg.wait(20) == STILL_ACTIVE) windows += windows_of(reg.pi.dwProcessId, "FNE", false).size();
    EXPECT_EQ(reg.wait(kStartMs), 0u);
    EXPECT_EQ(windows, 0u);
  }

  // Started by COM (after the copies above ended, so as the first copy): hidden, no logo.
  Started hidden("-Embedding");
  ASSERT_TRUE(hidden.started);
  HWND main = wait_window(hidden.pi.dwProcessId, "FNE", false);
  ASSERT_NE(main, nullptr) << "it runs as the first copy";
  Sleep(1000);
  EXPECT_TRUE(windows_of(hidden.pi.dwProcessId, nullptr, true).empty()) << "nothing shows";
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(hidden.wait(kEndMs), 0u);
}

TEST_F(Program, AnEngineOfAnotherVersionFailsTheStart) {
  // The program beside an engine that answers 2048.
  const std::string saved_dir = g_dir;
  g_dir += "old\\";
  CreateDirectoryA(g_dir.c_str(), nullptr);
  CopyFileA((saved_dir + "glyphora.exe").c_str(), program().c_str(), FALSE);
  CopyFileA((own_folder() + "..\\outside\\zelcore_2048\\zelcore.dll").c_str(), (g_dir + "zelcore.dll").c_str(), FALSE);
  {
    Started com("-Embedding");
    ASSERT_TRUE(com.started);
    size_t boxes = 0;
    while (com.wait(20) == STILL_ACTIVE) boxes += windows_of(com.pi.dwProcessId, "#32770", false).size();
    EXPECT_EQ(com.wait(kEndMs), 1u);
    EXPECT_EQ(boxes, 0u) << "nobody is there to answer";
  }
  {
    Started user("-nologo");
    ASSERT_TRUE(user.started);
    HWND box = wait_window(user.pi.dwProcessId, "#32770", true);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(text_in(box).find("Incorrect version of ZELxxx.DLL. Reinstall the software"), std::string::npos);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(user.wait(kEndMs), 1u);
  }
  for (const char* f : {"glyphora.exe", "zelcore.dll"}) DeleteFileA((g_dir + f).c_str());
  RemoveDirectoryA(g_dir.c_str());
  g_dir = saved_dir;
}

TEST_F(Program, AMissingCommandLineFileWarnsAndTheProgramGoesOn) {
  const std::string missing = g_dir + "no such page.tif";
  Started run("-nologo " + missing);
  ASSERT_TRUE(run.started);
  HWND box = wait_window(run.pi.dwProcessId, "#32770", true);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(text_in(box).find("Unable to open input file " + missing + " (from the command line)"), std::string::npos)
      << text_in(box);
  shelltest::capture(box, "glyphora_missing_file_box");
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  HWND main = wait_window(run.pi.dwProcessId, "FNE", true);
  ASSERT_NE(main, nullptr);
  Sleep(500);
  EXPECT_TRUE(windows_of(run.pi.dwProcessId, "#32770", true).empty());
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.wait(kEndMs), 0u);
}

}  // namespace
