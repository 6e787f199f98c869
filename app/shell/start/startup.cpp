// app_startup step by step, with the services it needs of the rest of the shell; where a later
// part is not built yet its stand-in (later_parts.h) takes the call. The main window's procedure
// here handles the logo, the close request and the end; the frame (main_window.h) does the rest.
// The bars and the canvas get placeholder procedures.
#include "app/shell/delivery/delivery.h"
#include "app/shell/start/startup.h"

#include <cstdio>
#include <cstring>

#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/services/event_hook.h"
#include "app/shell/dialogs/image_dialogs.h"
#include "app/shell/frame/image_services.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/frame/page_commands.h"
#include "app/shell/runs/converter_host.h"
#include "app/shell/runs/private_temp.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/runs/runs.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/services/title.h"
#include "app/shell/view/zone_canvas.h"
#include "app/shell/runs/zel_binding.h"
#include "app/shell/bars/button_bar.h"
#include "app/shell/view/zone_editor.h"

// Brings the shell up in a fixed order, with early steps filling globals that later ones read:
// command line, names, program folder, window classes, main window, host services, settings,
// engine. From then on the window procedure is in control: it drops an open logo on user input and
// passes what it does not settle to the frame. Closing has two stages: app_close_request refuses
// or ends the engine, then DestroyWindow leads to app_on_destroy, which posts the quit message.
int32_t g_auto_flags = 0;
std::string g_auto_boot;
std::string g_cmdline_file;
int32_t g_startup_done = 0;
int32_t g_cache_dstream = 0;
int32_t g_close_enabled = 1;
std::string g_image_comment;

namespace {

constexpr int32_t kMinMainHeight = 500;
constexpr int32_t kCommandToolbar = 5495, kCommandToEngine = 5909;
// The short name and the title name (the caption stands in where the catalog has neither).
constexpr uint32_t kTextShortName = 0x1745, kTextTitleName = 0x1746;

// A failed lookup gives an empty string, so a caller cannot tell a missing text from an empty one.
std::string text_of(uint32_t id) {
  char t[512];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}

// N is deduced from the target, so out must be a real array, not a pointer; a longer text is cut
// to N - 1 characters and still terminated.
template <size_t N>
void copy_to(char (&out)[N], const std::string& s) {
  std::snprintf(out, N, "%s", s.c_str());
}

// A null cursor becomes the arrow, and a class that is already registered counts as success.
bool register_class(const char* name, WNDPROC proc, HCURSOR cursor, HBRUSH brush, HICON icon) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = g_instance;
  wc.lpszClassName = name;
  wc.hCursor = cursor ? cursor : LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = brush;
  wc.hIcon = icon;
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool register_classes() {
  bool all = register_class(g_caption, app_main_wnd_proc, LoadCursor(nullptr, IDC_ARROW),
                            static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)), LoadIconA(g_instance, "bird"));
  // The call stands to the left of "&& all" so that it runs even when an earlier registration
  // failed.
  all = bar_register_classes(g_instance) && all;
  g_bar_services.close_logos = app_close_logo_dialogs;
  // g_zone_canvas is read at each call, so a canvas created after registration is still the one
  // addressed.
  g_bar_services.editor = [](int32_t id, int32_t line, int32_t x) {
    return zed_command(g_zone_canvas, id, line, x, 0, 0, 0, 0, nullptr);
  };
  // A hidden program (started by COM for a client's job) shows no page: its runs keep the
  // main window's road, where a page without zones reads nothing instead of a whole-page picture.
  g_edit_current_page = [] {
    if (g_main_window && IsWindowVisible(g_main_window)) zed_edit_page(nullptr, g_instance, g_main_window, g_page_bitmap);
  };
  all = register_class("ppc", pv_canvas_wndproc, LoadCursor(nullptr, IDC_CROSS), CreateSolidBrush(RGB(0, 0, 255)),
                       nullptr) && all;
  return all;
}

void fit_main_window(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  const WindowRect fitted = app_fit_main_window({r.left, r.top, r.right, r.bottom});
  if (fitted.top != r.top || fitted.bottom != r.bottom)
    MoveWindow(w, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, TRUE);
}

}  // namespace

int32_t app_find_program_folder() {
  char given[MAX_PATH] = "";
  // A WIN.INI entry in the section g_app_name wins over the module's own path, so g_app_name must
  // be filled before this runs.
  GetProfileStringA(g_app_name, text_of(CAT_INSTALL_DIR_KEY).c_str(), "", given, sizeof given);
  std::string path = given;
  if (path.empty()) {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A return of MAX_PATH means the path was cut, which is treated like a failure.
    if (n == 0 || n >= MAX_PATH) return -1;
    path = self;
  }
  const std::string folder = app_folder_of(path);
  // The size test leaves room for the terminator, so copy_to cannot shorten the program folder.
  if (folder.empty() || folder.size() >= sizeof g_program_dir) return -1;
  copy_to(g_program_dir, folder);
  copy_to(g_install_dir, app_install_dir_of(folder));
  return 1;
}

int32_t __cdecl rec_string_callback(int32_t id, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  std::string t;
  if (id == 6452) {
    const int32_t mode = g_settings_record.dictionary_mode;
    const uint32_t mode_text = mode == kSourceFile ? CAT_APPEND_DICTIONARY
                               : mode == kDictionaryRead ? CAT_READ_DICTIONARY : CAT_NEW_DICTIONARY;
    t = rec_bank_mode_text(text_of(mode_text), g_settings_record.dictionary_path, size);
  } else {
    char found[512];
    // The id is split into its high and low byte: 0x1745 asks for 0x1700 and 0x45. Bits above the
    // low 16 are dropped.
    if (!msg_get(uint32_t(id) & 0xFF00, uint32_t(id) & 0xFF, found, sizeof found)) return 0;
    t = found;
  }
  // One byte is kept for the terminator: with size 10 at most 9 characters stay, and the copy
  // below writes up to 10 bytes. The returned length leaves the terminator out.
  if (t.size() > size_t(size - 1)) t.resize(size_t(size - 1));
  std::memcpy(buffer, t.c_str(), t.size() + 1);
  return int32_t(t.size());
}

int32_t app_check_engine_version() {
  if (g_zel->get_zel_version() == kEngineVersion) return 1;
  // Nobody can answer in a process COM started: it ends without asking.
  if (g_com_started) return 0;
  const std::string t = text_of(CAT_WRONG_ENGINE_VERSION);
  // OK gives 0, which makes app_startup fail and the process end; Cancel gives 1 and start-up goes
  // on with the differing engine.
  return ui_message_box(g_main_window, t.c_str(), g_caption, MB_OKCANCEL | MB_ICONERROR | MB_TASKMODAL) == IDOK ? 0 : 1;
}

int32_t app_keep_window_on_screen(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  WindowRect w{r.left, r.top, r.right, r.bottom};
  if (!app_keep_rect_on_screen(&w, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN))) return 0;
  // SWP_NOSIZE and SWP_NOZORDER make the call ignore the zero sizes and the null window, so just
  // the position changes.
  SetWindowPos(window, nullptr, w.left, w.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 1;
}

void app_open_command_line_file() {
  if (g_cmdline_file.empty()) return;
  const std::string name = g_cmdline_file;
  // Cleared before anything can fail, so a second call does nothing, even after a missing file.
  g_cmdline_file.clear();
  if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const std::string t = msg_fill(text_of(CAT_UNABLE_TO_OPEN_INPUT).c_str(), {name});
    ui_message_box(g_main_window, t.c_str(), g_caption, MB_OK | MB_ICONWARNING);
    return;
  }
  app_close_logo_dialogs(false);
  pipe_empty_page_table();
  app_empty_private_temp();
  g_settings_record.input_source = kSourceFile;
  // A name too long for the record leaves the old input_path in place, while pipe_add_pages below
  // still gets the full name.
  if (name.size() < kSettingsPathSize) copy_to(g_settings_record.input_path, name);
  set_menu_from_settings();
  // Posted, not sent, so the command waits until messages are next pumped; a negative result posts
  // nothing.
  if (pipe_add_pages(name.c_str()) >= 0) PostMessageA(g_main_window, WM_COMMAND, kCommandToEngine, 0);
}

int32_t app_startup(HINSTANCE instance, const char* command_line, int32_t show, int32_t, bool first_copy,
                    bool com_started) {
  g_instance = instance;
  g_main_window = nullptr;
  g_com_started = com_started;

  StartCommand cmd;
  // A null line counts as empty, and anything past the first 250 characters is dropped before
  // parsing.
  app_parse_command_line(std::string(command_line ? command_line : "").substr(0, 250), &cmd);
  g_logo = cmd.nologo ? 0 : 1;
  g_logo_alt = 0;
  g_cmdline_file = cmd.file;
  g_auto_flags = cmd.auto_flags;
  g_auto_boot = cmd.auto_boot;

  // The names are looked up under this value; ui_set_ui_language runs later, once the program
  // folder is known.
  g_ui_language = 1;
  const AppNames names = app_names_from(text_of(CAT_CAPTION), text_of(kTextShortName), text_of(kTextTitleName));
  copy_to(g_caption, names.caption);
  copy_to(g_app_name, names.app_name);
  copy_to(g_short_name, names.short_name);
  copy_to(g_title_name, names.title_name);

  if (app_find_program_folder() < 0) return 0;
  ui_set_ui_language(nullptr);

  if (!register_classes()) return 0;

  // The mirrored layout depends on the UI language, so this must follow ui_set_ui_language.
  const DWORD ex = WS_EX_OVERLAPPEDWINDOW | (ui_is_rtl_language() ? WS_EX_LAYOUTRTL : 0);
  // The class name is g_caption, as in register_classes. app_main_wnd_proc already receives
  // messages during this call, while g_main_window is still null.
  g_main_window = CreateWindowExA(ex, g_caption, g_caption, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!g_main_window) return 0;
  app_rebuild_menu();
  fit_main_window(g_main_window);

  pipe_empty_page_table();
  app_make_private_temp();
  settings_install_host();
  app_install_image_services();
  isave_install_host();
  exp_install_shell_writers();
  exp_install_converter_host();
  app_install_page_pipeline();
  runs_install();
  // A negative result cancels the automatic flags, so the program carries on as an ordinary
  // interactive start and WinMain posts no automatic command.
  if (set_load_boot_file(g_auto_boot) < 0) g_auto_flags = 0;
  // Runs after the boot file is loaded, so in an automatic start the command line decides
  // interactive_learning; without flags the setting is left alone.
  if (g_auto_flags) g_settings_record.interactive_learning = (g_auto_flags & kAutoLearn) ? 1 : 0;
  // WIN.INI "Wizard": the wizard opens once the user dismisses the logo.
  set_read_wizard_profile();
  g_wizard_after_logo = g_wizard_pending;

  // Sent, so the command has been handled before the page selector is created and the window
  // shown.
  SendMessageA(g_main_window, WM_COMMAND, kCommandToolbar, 0);
  bar_create_page_selector(g_main_window);
  g_cache_dstream = int32_t(GetProfileIntA(g_app_name, "cache_dstream", 0));

  ShowWindow(g_main_window, com_started ? SW_HIDE : show);
  UpdateWindow(g_main_window);
  ui_set_menu_mode(0);
  set_menu_from_settings();

  g_startup_done = 1;
  // A hidden process has nobody to dismiss a logo, so both logos and the wizard that would follow
  // are switched off.
  if (com_started) g_logo = g_logo_alt = g_wizard_after_logo = 0;
  if (!g_auto_flags && !cmd.list_file) {
    if (g_logo_alt) app_show_logo_alt();
    else if (g_logo) app_show_logo();
    else g_wizard_after_logo = 0;
  }

  // From here a 0 leaves a created, perhaps visible, window and a private temporary folder behind;
  // WinMain destroys the one and removes the other.
  if (!app_check_engine_version()) return 0;
  if (first_copy) dde_server_start(g_main_window);
  g_image_comment = std::string("Saved by ") + g_caption;

  g_engine = g_zel->zel6_init(rec_progress_callback, g_program_dir, rec_string_callback, ui_error_callback,
                              g_main_window);
  app_event_hook(1, nullptr);
  ui_set_title();
  return 1;
}

bool app_close_request(HWND window) {
  if (!g_close_enabled) return false;
  // The close itself is refused here; setting the two flags merely releases the waiting job.
  if (g_dde_mode) {
    g_ui_idle = 1;
    g_run_finished = 1;  // the DDE job waiting for a run ends
    return false;
  }
  if (!g_ui_idle) return false;
  // Scanned pages that were never recognised would be lost: ask first.
  if (g_zone_canvas && pipe_current_page_unrecognised() && g_settings_record.input_source == kSourceScanner) {
    const std::string q = text_of(CAT_THESE_SCANNED_PAGES_HAVE);
    if (ui_message_box(window, q.c_str(), g_caption, MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL) return false;
  }
  // Reached after all refusals are past. A true answer means that the engine is already gone, also
  // for WM_QUERYENDSESSION, which does not destroy the window.
  g_zel->zel6_upset(g_engine);
  g_engine = nullptr;
  return true;
}

void app_on_destroy() {
  dde_server_stop();
  app_empty_private_temp();
  app_event_hook(2, nullptr);
  // No main window first: a window going away starts no zone editing.
  g_main_window = nullptr;
  app_close_logo_dialogs(false);
  // Ends the GetMessageA loop in WinMain, which then stops the shutdown monitor and removes the
  // temporary folder.
  PostQuitMessage(0);
}

LRESULT CALLBACK app_main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_LBUTTONDOWN:
      // An open logo goes as soon as the user does something.
      if (g_logo_dialog || g_logo_alt_dialog) app_close_logo_dialogs(true);
      // The message is not used up: it goes on to app_frame_proc, so the key or click that closes
      // a logo keeps its own effect.
      break;
    case WM_QUERYENDSESSION:
      return app_close_request(window) ? TRUE : FALSE;
    case WM_CLOSE:
      // The result is 0 even after a refusal, so the shutdown monitor checks whether the window
      // still exists.
      if (app_close_request(window)) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      app_on_destroy();
      return 0;
  }
  return app_frame_proc(window, message, wparam, lparam);
}
