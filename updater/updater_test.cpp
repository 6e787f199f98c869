// The real updater.exe driven on an Xvfb display from a test client, on fixture folders of new
// versions (with the updater and its two stand-in libraries) and of an installed package whose
// registry values the test writes. Each dialog and box of the updater is found among the
// process's windows, read back (title and text), saved as a PNG and answered. Checked: each
// start-up check's box and that nothing was copied; Cancel; a full update with the checks'
// order; a failure at any one of the seven files, or an installed file held open so that its
// rename is refused, leaves every installed file byte-identical and nothing else behind; the
// installed formatter, still running after the wait, is ended only after Yes, and a copy of it
// started from another folder survives.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/shell/testing/program_runs.h"
#include "app/shell/testing/window_capture.h"

namespace {

constexpr DWORD kStepMs = 60000;  // one dialog to come or go
constexpr char kKey[] = "Software\\Tarvel-Quist\\Pictavo";
const char* const kFiles[] = {"bin\\Quirepress.exe", "bin\\Quirepressps.dll", "Folian\\Glyphora.exe", "Folian\\zelcore.dll",
                              "Folian\\brisolt.dll", "Folian\\Folian.exe",    "Folian\\FNCps.dll"};

std::string own_folder() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&own_folder), &self);
  char path[MAX_PATH];
  GetModuleFileNameA(self, path, MAX_PATH);
  std::strrchr(path, '\\')[1] = 0;
  return path;
}
std::string read_file(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void write_file(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
void remove_tree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName, path = folder + "\\" + name;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_tree(path);
      else DeleteFileA(path.c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}
// Every file below folder, by relative name, with its bytes.
void snapshot(const std::string& folder, const std::string& rel, std::map<std::string, std::string>* out) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + rel + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) snapshot(folder, rel + name + "\\", out);
    else (*out)[rel + name] = read_file(folder + rel + name);
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

void set_value(const char* name, const std::string* text) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), ERROR_SUCCESS);
  if (text) RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()), DWORD(text->size() + 1));
  else RegDeleteValueA(k, name);
  RegCloseKey(k);
}

struct Box {
  HWND window = nullptr;
  std::string title, text;
};

// One run of the updater from the new versions' folder.
class Updater : public ::testing::Test {
 public:
  std::string root_, new_, app_;
  std::map<std::string, std::string> installed_;  // the install folder before the run
  std::set<HWND> answered_;

  void SetUp() override {
    answered_.clear();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "glyphora_updater_" + std::to_string(GetCurrentProcessId());
    remove_tree(root_);
    new_ = root_ + "\\new\\", app_ = root_ + "\\App\\";
    for (const std::string& d : {root_, new_, new_ + "bin", new_ + "Folian", app_, app_ + "bin", app_ + "Folian"})
      CreateDirectoryA(d.c_str(), nullptr);
    for (const char* f : kFiles) write_file(new_ + f, std::string("new ") + f), write_file(app_ + f, std::string("old ") + f);
    const std::string bin = own_folder();
    for (const char* f : {"updater.exe", "wqlupdate.dll", "loc.dll"}) CopyFileA((bin + f).c_str(), (new_ + f).c_str(), FALSE);
    const std::string program = app_ + "bin\\tools", version = "1.1";
    set_value("ProgramDir", &program);
    set_value("ClientVersion", &version);
  }
  void TearDown() override {
    remove_tree(root_);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
  }
  void script(const std::string& lines) { write_file(new_ + "wqlupdate.script", lines); }
  std::string log() { return read_file(new_ + "wqlupdate.log"); }
  void remember_installed() { installed_.clear(), snapshot(app_, "", &installed_); }
  std::map<std::string, std::string> now_installed() {
    std::map<std::string, std::string> m;
    snapshot(app_, "", &m);
    return m;
  }

  // The next dialog or box of the process that is not the progress dialog, saved as name.png.
  Box next(DWORD pid, const char* name) {
    shelltest::Deadline deadline(kStepMs, name);
    Box b;
    while (!deadline.expired() && !b.window) {
      for (HWND w : shelltest::windows_of(pid, "#32770", true))
        if (!GetDlgItem(w, 2002) && !answered_.count(w)) b.window = w;
      if (!b.window) Sleep(50);
    }
    if (!b.window) return b;
    Sleep(200);  // painted
    char t[1024] = "";
    GetWindowTextA(b.window, t, sizeof t);
    b.title = t;
    t[0] = 0;
    GetDlgItemTextA(b.window, GetDlgItem(b.window, 2001) ? 2001 : 0xFFFF, t, sizeof t);
    b.text = t;
    shelltest::capture(b.window, name);
    return b;
  }
  // Presses button id and waits for the window to go.
  void press(const Box& b, int id) {
    ASSERT_TRUE(b.window);
    answered_.insert(b.window);
    PostMessageA(b.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(b.window, id)));
    shelltest::Deadline deadline(kStepMs, "updater_press");
    while (!deadline.expired() && IsWindow(b.window) && IsWindowVisible(b.window)) Sleep(50);
  }
  // Confirms the update in dialog 300.
  void confirm(DWORD pid) {
    const Box c = next(pid, "updater_confirm");
    ASSERT_TRUE(c.window);
    EXPECT_EQ(c.title, "TQ Scanning Software Update");
    press(c, IDOK);
  }
  void expect_unchanged() {
    EXPECT_EQ(now_installed(), installed_);
    EXPECT_EQ(log().find("CopyNonProtectedFile"), std::string::npos) << log();
  }
  void expect_all_new() {
    std::map<std::string, std::string> want;
    for (const char* f : kFiles) want[f] = std::string("new ") + f;
    EXPECT_EQ(now_installed(), want);
  }
};

// Each start-up check fails with its box and ends the program with nothing copied.
TEST_F(Updater, EachCheckEndsWithItsBoxAndNothingChanged) {
  struct Case {
    const char* name;
    std::function<void(Updater&)> setup;
    const char* title;
    std::string text;
  };
  HWND capture_window = nullptr;
  const std::string binaries = "C:\\Programs\\binaries\\x", empty;
  const std::string version = "1.101";
  const std::vector<Case> cases = {
      {"updater_no_loc", [](Updater& t) { DeleteFileA((t.new_ + "loc.dll").c_str()); }, "Error",
       "The file 'loc.dll' could not be found."},
      {"updater_old_windows", [](Updater& t) { t.script("IsWindowsNT5 0\nCheckForAdminPrivileges 0\n"); },
       "TQ Scanning Software Update", "This update needs Windows 2000 or a later version of Windows."},
      {"updater_no_admin", [](Updater& t) { t.script("CheckForAdminPrivileges 0\n"); }, "TQ Scanning Software Update",
       "Installing this update needs administrator rights."},
      {"updater_no_program_dir", [](Updater& t) { t.script("GetLumitraceInstallPath 2\n"); }, "TQ Scanning Software Update",
       "The installed scanning software was not found (Software\\Tarvel-Quist\\Pictavo\\ProgramDir)."},
      {"updater_binaries", [&](Updater&) { set_value("ProgramDir", &binaries); }, "TQ Scanning Software Update",
       "The installed scanning software was not found (C:\\Programs\\binaries\\x)."},
      {"updater_no_version", [](Updater&) { set_value("ClientVersion", nullptr); }, "TQ Scanning Software Update",
       "The installed scanning software was not found (Software\\Tarvel-Quist\\Pictavo\\ClientVersion)."},
      {"updater_version_1_101", [&](Updater&) { set_value("ClientVersion", &version); }, "TQ Scanning Software Update",
       "This update cannot be applied to version 1.101."},
      {"updater_version_empty", [&](Updater&) { set_value("ClientVersion", &empty); }, "TQ Scanning Software Update",
       "This update cannot be applied to version 10000.000."},
      {"updater_capture_open",
       [&](Updater&) {
         capture_window = CreateWindowExA(0, "STATIC", "Page Capture", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
       },
       "TQ Scanning Software Update", "A scanning application is open. Close it, then start the update again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.setup(*this);
    remember_installed();
    shelltest::Started run(new_ + "updater.exe", "");
    ASSERT_TRUE(run.started);
    const Box b = next(run.pi.dwProcessId, c.name);
    ASSERT_TRUE(b.window);
    EXPECT_EQ(b.title, c.title);
    EXPECT_EQ(b.text, c.text);
    press(b, IDOK);
    EXPECT_EQ(run.wait(kStepMs), 1u);
    expect_unchanged();
  }
  DestroyWindow(capture_window);
}

TEST_F(Updater, CancelChangesNothing) {
  remember_installed();
  shelltest::Started run(new_ + "updater.exe", "");
  const Box c = next(run.pi.dwProcessId, "updater_confirm");
  ASSERT_TRUE(c.window);
  EXPECT_EQ(c.text, "This installs new versions of the scanning software's programs. Close every scanning application, then press OK.");
  press(c, IDCANCEL);
  EXPECT_EQ(run.wait(kStepMs), 1u);
  expect_unchanged();
}

// ProgramDir "...\App\bin\tools" installs into "...\App"; version 1.1 passes; the checks run in
// their order, then the seven copies.
TEST_F(Updater, ReplacesAllSevenFiles) {
  shelltest::Started run(new_ + "updater.exe", "");
  confirm(run.pi.dwProcessId);
  const Box done = next(run.pi.dwProcessId, "updater_done");
  EXPECT_EQ(done.title, "TQ Scanning Software Update");
  EXPECT_EQ(done.text, "The new versions have been installed.");
  press(done, IDOK);
  EXPECT_EQ(run.wait(kStepMs), 0u);
  expect_all_new();
  std::string want = "IsWindowsNT5 -> 1\nCheckForAdminPrivileges -> 1\n"
                     "GetLumitraceInstallPath Software\\Tarvel-Quist\\Pictavo ProgramDir -> 0\n";
  for (const char* t : {"TQ Nexus", "tq capture", "Page Capture", "TQ Page Capture", "Photo Capture", "tq duplicating"})
    want += std::string("IsLumitraceRunning ") + t + " -> 0\n";
  for (const char* f : kFiles) want += std::string("CopyNonProtectedFile ") + f + " -> 0\n";
  EXPECT_EQ(log(), want);
}

// A copy that fails at any one of the seven files (two at once: two boxes) leaves the installed
// files as they were and no temporary file.
TEST_F(Updater, AFailedCopyLeavesTheInstallAsItWas) {
  std::vector<std::vector<std::string>> cases;
  for (const char* f : kFiles) cases.push_back({f});
  cases.push_back({kFiles[1], kFiles[5]});
  for (const auto& failing : cases) {
    SCOPED_TRACE(failing[0]);
    TearDown();
    SetUp();
    std::string lines;
    for (const std::string& f : failing) lines += "fail-copy " + f + "\n";
    script(lines);
    remember_installed();
    shelltest::Started run(new_ + "updater.exe", "");
    confirm(run.pi.dwProcessId);
    for (const std::string& f : failing) {
      const Box b = next(run.pi.dwProcessId, "updater_copy_failed");
      EXPECT_EQ(b.text, "This update cannot be applied to " + f + ".");
      press(b, IDOK);
    }
    const Box end = next(run.pi.dwProcessId, "updater_incomplete");
    EXPECT_EQ(end.text, "The update could not be completed. Nothing was changed.");
    press(end, IDOK);
    EXPECT_EQ(run.wait(kStepMs), 1u);
    EXPECT_EQ(now_installed(), installed_);
  }
}

// An installed file held open without delete sharing refuses its rename: the four files already
// swapped are put back.
TEST_F(Updater, ARefusedRenameRollsBack) {
  remember_installed();
  HANDLE held = CreateFileA((app_ + kFiles[4]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  shelltest::Started run(new_ + "updater.exe", "");
  confirm(run.pi.dwProcessId);
  const Box b = next(run.pi.dwProcessId, "updater_rename_refused");
  EXPECT_EQ(b.text, std::string("This update cannot be applied to ") + kFiles[4] + ".");
  press(b, IDOK);
  const Box end = next(run.pi.dwProcessId, "updater_incomplete");
  EXPECT_EQ(end.text, "The update could not be completed. Nothing was changed.");
  press(end, IDOK);
  EXPECT_EQ(run.wait(kStepMs), 1u);
  CloseHandle(held);
  EXPECT_EQ(now_installed(), installed_);
}

// The installed formatter, still running after the wait, is ended only after Yes; No changes
// nothing; a formatter started from another folder is never touched.
TEST_F(Updater, EndsOnlyTheInstalledFormatterAfterYes) {
  const std::string idle = own_folder() + "updater_formatter_idle.exe", other = root_ + "\\Other\\";
  CreateDirectoryA(other.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA(idle.c_str(), (app_ + kFiles[0]).c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(idle.c_str(), (other + "Quirepress.exe").c_str(), FALSE));
  const std::string test = std::to_string(GetCurrentProcessId());
  shelltest::Started elsewhere(other + "Quirepress.exe", test);
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    remember_installed();
    shelltest::Started formatter(app_ + kFiles[0], test);
    ASSERT_TRUE(formatter.started && elsewhere.started);
    shelltest::Started run(new_ + "updater.exe", "");
    confirm(run.pi.dwProcessId);
    if (answer == IDNO) {  // the progress dialog, alone while the updater waits for the formatter
      HWND progress = nullptr;
      char t[256] = "";
      {
        shelltest::Deadline shown(kStepMs, "updater_progress");
        for (; !shown.expired() && !t[0]; Sleep(20)) {
          for (HWND w : shelltest::windows_of(run.pi.dwProcessId, "#32770", true))
            if (GetDlgItem(w, 2002)) progress = w;
          if (progress) GetDlgItemTextA(progress, 2002, t, sizeof t);
        }
      }
      ASSERT_TRUE(progress);
      EXPECT_STREQ(t, "Installing the new versions. Please wait...");
      GetWindowTextA(progress, t, sizeof t);
      EXPECT_STREQ(t, "TQ Scanning Software Update");
      shelltest::capture(progress, "updater_progress");
    }
    const Box q = next(run.pi.dwProcessId, answer == IDYES ? "updater_formatter_yes" : "updater_formatter");
    EXPECT_EQ(q.text, "The PDF formatter " + app_ + kFiles[0] + " is still running.\n\nEnd it now and install the update?");
    press(q, answer);
    if (answer == IDNO) {
      EXPECT_EQ(run.wait(kStepMs), 1u);
      EXPECT_EQ(formatter.wait(0), STILL_ACTIVE);
      expect_unchanged();
      continue;
    }
    const Box done = next(run.pi.dwProcessId, "updater_done_after_formatter");
    EXPECT_EQ(done.text, "The new versions have been installed.");
    press(done, IDOK);
    EXPECT_EQ(run.wait(kStepMs), 0u);
    EXPECT_EQ(formatter.wait(kStepMs), 0u);
    expect_all_new();
  }
  EXPECT_EQ(elsewhere.wait(0), STILL_ACTIVE);
}

}  // namespace
