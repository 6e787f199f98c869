// The updater's start-up in plain Win32: one pass of checks, each failure ending the program
// after one message box (texts from "loc.dll", system checks and copies through `CWqlupdate`);
// then the confirmation dialog 300, the progress dialog 302, the installed formatter stopped
// (after a bounded wait and the user's Yes) and the copy list replaced as one transaction
// (update_files.cpp); a final box tells whether the new versions are in or nothing changed.
#include "updater/updater.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "outside/wqlupdate/wqlupdate.h"
#include "updater/update_files.h"

// Start-up state lives in one `Updater` value on the stack of `upd_init_instance`, which fills it,
// hands it by reference to `run` and the box helpers, and frees its library afterwards. `run` is a
// chain of guards: the registry checks yield the install folder, which `stop_formatter` and the
// file replacement then use, and the result is 0 only when that replacement succeeds. The message
// helpers need `loc` loaded, so that happens before `run`. The order of this list matters too,
// because `stop_formatter` takes entry 0 as the program to wait for.
const char* const kUpdCopyList[kUpdCopyCount] = {
    "bin\\Quirepress.exe", "bin\\Quirepressps.dll", "Folian\\Glyphora.exe", "Folian\\zelcore.dll",
    "Folian\\brisolt.dll", "Folian\\Folian.exe",    "Folian\\FNCps.dll"};

namespace {

constexpr char kPackageKey[] = "Software\\Tarvel-Quist\\Pictavo";
constexpr DWORD kTextMax = 260;  // a loc.dll text's buffer
const char* const kBusyTitles[] = {"TQ Nexus", "tq capture", "Page Capture", "TQ Page Capture", "Photo Capture",
                                   "tq duplicating"};
// Kept as a float like the parsed version: "1.1" read by `%f` then equals this limit and passes,
// whereas against a double 1.1 the slightly larger float would be refused.
constexpr float kNewestClient = 1.1f;       // installed versions above this are not updated
constexpr DWORD kFormatterGraceMs = 5000;   // the formatter's time to end its job by itself
constexpr DWORD kFormatterEndMs = 10000;    // its time to end once terminated

struct Updater {
  HINSTANCE instance = nullptr;
  HMODULE loc = nullptr;
  HICON icon = nullptr;
  CWqlupdate wql;
  char exec[MAX_PATH] = "";  // the new versions' folder
};

// Box of two "loc.dll" ids, shown by the system from that library's strings.
int upd_show_message(Updater& u, int32_t text, int32_t caption, UINT style) {
  // The ids travel as resource pointers that the system resolves in `hInstance`, so `loc` must
  // still be loaded here.
  MSGBOXPARAMSA p{};
  p.cbSize = sizeof p;
  p.hInstance = u.loc;
  p.lpszText = MAKEINTRESOURCEA(text);
  p.lpszCaption = MAKEINTRESOURCEA(caption);
  p.dwStyle = style;
  p.dwLanguageId = 1024;
  return MessageBoxIndirectA(&p);
}

// Text beyond 259 characters is cut; an id that is not found leaves the buffer empty and gives an
// empty string.
std::string loc_text(Updater& u, int32_t id) {
  char buffer[kTextMax] = "";
  LoadStringA(u.loc, UINT(id), buffer, kTextMax);
  return buffer;
}

// Box of a "loc.dll" text formatted with one string argument.
int upd_show_message_text(Updater& u, int32_t text, int32_t caption, const char* argument, UINT style) {
  const std::string format = loc_text(u, text), title = loc_text(u, caption);
  // Format length plus argument length plus the terminator is enough, because the argument takes
  // the place of the two characters of `%s`. A 6-character "a %s b" with a 3-character argument
  // gets 10 bytes and uses 8.
  std::vector<char> out(format.size() + std::strlen(argument) + 1);
  std::snprintf(out.data(), out.size(), format.c_str(), argument);
  MSGBOXPARAMSA p{};
  p.cbSize = sizeof p;
  p.hInstance = u.loc;
  p.lpszText = out.data();
  p.lpszCaption = title.c_str();
  p.dwStyle = style;
  p.dwLanguageId = 1024;
  return MessageBoxIndirectA(&p);
}

INT_PTR CALLBACK confirm_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored the pointer, and a dialog can receive messages before
  // that, hence the test of `u` in WM_PAINT.
  auto* u = reinterpret_cast<Updater*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      u = reinterpret_cast<Updater*>(lparam);
      SetWindowLongPtrA(dialog, DWLP_USER, lparam);
      SetDlgItemTextA(dialog, kUpdConfirmText, loc_text(*u, 114).c_str());
      SetDlgItemTextA(dialog, IDOK, loc_text(*u, 8).c_str());
      SetDlgItemTextA(dialog, IDCANCEL, loc_text(*u, 9).c_str());
      SendMessageA(dialog, WM_SETICON, ICON_BIG, LPARAM(u->icon));
      SendMessageA(dialog, WM_SETICON, ICON_SMALL, LPARAM(u->icon));
      return TRUE;
    case WM_PAINT:
      if (IsIconic(dialog) && u) {  // minimised: the icon centred in the client area
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        RECT r;
        GetClientRect(dialog, &r);
        // With a client area 36 wide and an icon 32 wide, the left edge is (36 - 32 + 1) / 2 = 2.
        DrawIcon(dc, (r.right - GetSystemMetrics(SM_CXICON) + 1) / 2, (r.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2, u->icon);
        EndPaint(dialog, &ps);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      // The button id becomes the result of `DialogBoxParamA`, which `run` compares with IDOK.
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) EndDialog(dialog, LOWORD(wparam));
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK progress_proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The progress dialog is modeless and has no message loop of its own. This empties the queue and
// returns at once, so `run` calls it after showing the dialog and before each copy.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// The installed formatter is left to end its job for a while, then ended only with the user's
// Yes. False when the user keeps it running.
bool stop_formatter(Updater& u, const std::string& install) {
  const std::string exe = install + "\\" + kUpdCopyList[0];
  std::vector<HANDLE> running = upd_processes_of(exe);
  bool go_on = true;
  // The empty list is tested first because a wait on zero handles is an error. The wait is for all
  // processes together, and only a timeout leads to the question.
  if (!running.empty() &&
      WaitForMultipleObjects(DWORD(running.size()), running.data(), TRUE, kFormatterGraceMs) == WAIT_TIMEOUT) {
    char format[kTextMax] = "";
    LoadStringA(u.instance, kUpdFormatterQuestion, format, kTextMax);
    std::vector<char> text(std::strlen(format) + exe.size() + 1);
    std::snprintf(text.data(), text.size(), format, exe.c_str());
    // No is the default button, so pressing Enter by reflex keeps the formatter running.
    go_on = MessageBoxA(nullptr, text.data(), loc_text(u, 80).c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    if (go_on) {
      upd_terminate_process_by_module(exe.c_str());
      // `TerminateProcess` returns before the process is gone, so the handles opened at the start
      // are waited on again. They stay valid because the call above opens and closes its own set.
      WaitForMultipleObjects(DWORD(running.size()), running.data(), TRUE, kFormatterEndMs);
    }
  }
  for (HANDLE p : running) CloseHandle(p);
  return go_on;
}

int run(Updater& u, int show) {
  if (!u.wql.IsWindowsNT5()) return upd_show_message(u, 41, 80, MB_ICONEXCLAMATION), 1;
  if (!u.wql.CheckForAdminPrivileges()) return upd_show_message(u, 100, 80, MB_OK), 1;
  const std::string where = std::string(kPackageKey) + "\\";
  char program[MAX_PATH] = "";
  if (u.wql.GetLumitraceInstallPath(program, HKEY_LOCAL_MACHINE, kPackageKey, "ProgramDir") != 0)
    return upd_show_message_text(u, 31, 80, (where + "ProgramDir").c_str(), MB_OK), 1;
  std::string install;
  if (!upd_install_folder(program, &install)) return upd_show_message_text(u, 31, 80, program, MB_OK), 1;
  char version_text[kTextMax];
  if (upd_read_reg_string(HKEY_LOCAL_MACHINE, kPackageKey, "ClientVersion", version_text, kTextMax) != 0)
    return upd_show_message_text(u, 31, 80, (where + "ClientVersion").c_str(), MB_OK), 1;
  // The fallback lies above the limit, so text that does not parse is refused: an empty value is
  // reported as "version 10000.000", while "1.101" is reported as "version 1.101".
  float version = 10000.0f;
  if (std::sscanf(version_text, "%f", &version) != 1) version = 10000.0f;
  if (version > kNewestClient) {
    char text[64];
    std::snprintf(text, sizeof text, "version %.3f", double(version));
    return upd_show_message_text(u, 59, 80, text, MB_OK), 1;
  }
  for (const char* title : kBusyTitles)
    if (u.wql.IsLumitraceRunning(title)) return upd_show_message(u, 26, 80, MB_OK), 1;

  // A dialog that cannot be created does not return IDOK either, so it ends the program like
  // Cancel.
  if (DialogBoxParamA(u.instance, MAKEINTRESOURCEA(kUpdConfirmDialog), nullptr, confirm_proc, LPARAM(&u)) != IDOK) return 1;
  // May be null; the update then goes on without a progress window, which is why each later use
  // tests it.
  HWND progress = CreateDialogParamA(u.instance, MAKEINTRESOURCEA(kUpdProgressDialog), nullptr, progress_proc, 0);
  if (progress) {
    SetWindowTextA(progress, loc_text(u, 7).c_str());
    SetDlgItemTextA(progress, kUpdProgressText, loc_text(u, 111).c_str());
    ShowWindow(progress, show);
    UpdateWindow(progress);
    pump();
  }
  if (!stop_formatter(u, install)) {
    if (progress) DestroyWindow(progress);
    return 1;
  }
  const std::vector<std::string> rels(kUpdCopyList, kUpdCopyList + kUpdCopyCount);
  const bool replaced = upd_replace_files(
      rels, u.exec, install,
      [&](const char* rel, const char* source, const char* staging) {
        pump();
        return long(u.wql.CopyNonProtectedFile(rel, source, staging, nullptr));
      },
      [&](const char* rel) { upd_show_message_text(u, 59, 80, rel, MB_OK); });
  if (progress) DestroyWindow(progress);
  if (replaced) upd_show_message(u, 3, 12, MB_OK);
  else upd_show_message(u, 101, 12, MB_ICONEXCLAMATION);
  return replaced ? 0 : 1;
}

}  // namespace

int32_t upd_read_reg_string(HKEY root, const char* key, const char* value, char* buffer, DWORD size) {
  if (!root || !key || !value || !buffer || size == 0) return -2;
  std::memset(buffer, 0, size);
  HKEY k;
  if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return -1;
  // With a size of 260 at most 259 bytes are read, so the last byte stays zero. A longer value
  // makes the query fail and ends in -1.
  DWORD type = 0, bytes = size - 1;  // room for the terminating zero the value may lack
  const LONG r = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(k);
  // A value of another type can be read successfully, so its raw bytes are cleared before -1 is
  // returned. REG_EXPAND_SZ text is returned unexpanded.
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    std::memset(buffer, 0, size);
    return -1;
  }
  return 0;
}

bool upd_install_folder(const std::string& program_path, std::string* folder) {
  size_t start = 0;
  while (start <= program_path.size()) {
    size_t end = program_path.find('\\', start);
    if (end == std::string::npos) end = program_path.size();
    // In "C:\App\bin\tools" the component at index 7 matches and the folder is the first 6
    // characters, "C:\App". "binaries" fails on its length. `start > 0` rules out a leading "bin",
    // which has no folder before it and would make `start - 1` wrap.
    if (start > 0 && end - start == 3 && _strnicmp(program_path.c_str() + start, "bin", 3) == 0) {
      *folder = program_path.substr(0, start - 1);
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Looks the processes up afresh, so one started since an earlier lookup is included. It counts
// accepted terminations and does not wait for them; that is left to the caller.
int32_t upd_terminate_process_by_module(const char* exe) {
  int32_t ended = 0;
  for (HANDLE p : upd_processes_of(exe)) {
    if (TerminateProcess(p, 0)) ++ended;
    CloseHandle(p);
  }
  return ended;
}

int upd_init_instance(HINSTANCE instance, int show) {
  Updater u;
  u.instance = instance;
  u.wql.GetExecutionPath(u.exec, nullptr);
  u.loc = LoadLibraryA("loc.dll");
  // No texts are available without the library, so this message is built in; the null caption
  // makes the system use its own "Error" title.
  if (!u.loc) {
    char text[128];
    std::snprintf(text, sizeof text, "The file '%s' could not be found.", "loc.dll");
    MessageBoxA(nullptr, text, nullptr, MB_ICONWARNING);
    return 1;
  }
  u.icon = LoadIconA(instance, MAKEINTRESOURCEA(kUpdIcon));
  const int code = run(u, show);
  FreeLibrary(u.loc);
  return code;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) { return upd_init_instance(instance, show); }
