// Scanner modules and scan sessions. A module is a library "<program folder><name>.d32" whose
// name is a plain file name (no folder parts), loaded once for a name and source index and
// refused unless it exports ordinals 1, 10 and 11. Sessions are zero-filled blocks the module
// completes; one may be kept open across pages (the cache switch). A scan sends the
// parameters in their fixed order, settles the feeder, starts with Retry and Cancel on an
// empty feeder, and copies rows or the module's packed DIB into a page after checking every
// size the module reports against the others and against the block it handed over.
#include "app/shell/scan/scan_binding.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/services/event_hook.h"
#include "app/shell/scan/scan_dialogs.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"

// While this is nonzero scan_close_session does nothing, so one session serves several pages until
// the module is unloaded. It comes from the profile at the first open, or else from the module's
// own "MustCacheDstream".
int32_t g_scan_cache_dstream = 0;
// Decided on the first page by pipe_scan_page and kept for the pages after it; scan_acquire_pages
// goes on to another page only while it is set.
int32_t g_scan_feeder = 0;
int32_t (*g_scan_options_command)(HWND window) = scan_options_command;

namespace {

// Also sizes LoadedModule::name, so a name that passed plain_module_name fits with its terminator.
constexpr int32_t kMaxModuleName = 120;
constexpr int32_t kMaxSide = 1 << 20;            // pixels or rows: far past any scanner's page
constexpr int64_t kMaxPageBytes = int64_t(1) << 30;  // one page's rows at most
constexpr int32_t kScanFailedError = 5;          // the job's error: the image could not be read

// The one module loaded at a time. `hook` is code inside the library and `cached` is a session
// made by it, so both must be gone before the library is freed. `cached` holds the open session
// even when the cache switch is off, which lets an unload release it.
struct LoadedModule {
  HMODULE handle = nullptr;
  char name[kMaxModuleName + 1] = "";
  int32_t index = -1;
  bool opened_before = false;
  ScanProcessMsgFn hook = nullptr;
  ScanSession* cached = nullptr;
} g_module;

bool g_cache_switch_read = false;
// Set while the module's configuration command runs; scan_configure refuses a second call made in
// that time.
bool g_configuring = false;
// The scan in progress: set by pipe_scan_page or reopen, read by the transfer, cleared by
// pipe_scan_close. With caching on the session itself lives on in g_module.cached.
ScanSession* g_scan_session = nullptr;
HMODULE g_scan_module = nullptr;
HGLOBAL g_scan_dib = nullptr;
// The mode the scanner accepted, which may differ from the one in the settings. The transfer
// derives the row layout from it.
int32_t g_scan_mode = 0;

template <class F>
F export_named(HMODULE m, const char* name) {
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}
// GetProcAddress takes an ordinal in place of a name when the high part of the pointer is zero,
// which is what MAKEINTRESOURCEA builds.
template <class F>
F export_ordinal(HMODULE m, int32_t ordinal) {
  return export_named<F>(m, MAKEINTRESOURCEA(ordinal));
}
// Asks the loaded module a question without arguments. With no module, or one lacking the export,
// the fallback is the answer, so optional exports need no check by the callers.
int32_t ask(const char* name, int32_t fallback) {
  ScanAskFn f = export_named<ScanAskFn>(g_module.handle, name);
  return f ? f() : fallback;
}

// A module name names a file of the program folder: no folder parts, no drive, no "..".
bool plain_module_name(const char* name) {
  // "twain" passes; "sub\twain", "c:twain", "a..b" and an empty name are refused. The length limit
  // also protects the fixed buffer that scan_load_module copies the name into.
  const size_t n = std::strlen(name);
  if (n == 0 || n > size_t(kMaxModuleName)) return false;
  if (std::strpbrk(name, "\\/:") || std::strstr(name, "..")) return false;
  return true;
}

std::string text_of(uint32_t id) {
  char t[300];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}

// A scan box behind the gate; unattended it is withheld and the job records the failure.
int32_t scan_box(HWND owner, uint32_t id, uint32_t style) {
  const int32_t answer = ui_message_box(owner, text_of(id).c_str(), g_caption, style);
  if (ui_unattended()) pipe_set_error(kScanFailedError);
  return answer;
}

// For a session whose open failed: unlike scan_release_session it does not call the session's
// release operation, only frees the context, if there is one, and the block.
void free_session_block(ScanSession* s) {
  ScanFreeFn free_context = export_ordinal<ScanFreeFn>(g_module.handle, kScanOrdFree);
  if (s->context && free_context) free_context(s->context);
  std::free(s);
}

// Shows the hourglass for the length of a scope and puts the earlier cursor back on every way out.
class WaitCursor {
 public:
  WaitCursor() : old_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(old_); }

 private:
  HCURSOR old_;
};

// A missing session or operation gives -1, the same as a refusal by the module, so callers that
// try a second value need one test only.
int32_t set_param(ScanSession* s, int32_t code, int32_t value) {
  return s && s->ops.set_param ? s->ops.set_param(s, code, value) : -1;
}
// 0 when the session offers no queries, so an unknown feeder reads as not loaded.
int32_t query(ScanSession* s, int32_t param, int32_t item) {
  return s && s->queries && s->queries[0] ? s->queries[0](s, param, item, 0) : 0;
}

}  // namespace

// Returns the module for this name and source index, loading it when it is not the one in place.
// The previous module is unloaded before the new one is tried, so after a failed load none is
// loaded. A name refused at the top leaves the loaded module alone.
HMODULE scan_load_module(const char* name, int32_t index, HWND window) {
  if (!name || !plain_module_name(name)) return nullptr;
  // The name is compared without regard to case, as Windows file names are. The index must match
  // too: another source of the same library means a full reload.
  if (g_module.handle && _stricmp(g_module.name, name) == 0 && g_module.index == index) {
    if (ScanPutHwndFn put = export_named<ScanPutHwndFn>(g_module.handle, "dsc_puthwnd")) put(window);
    return g_module.handle;
  }
  scan_unload_module();
  const std::string path = std::string(g_program_dir) + name + ".d32";
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) return nullptr;
  if (!export_ordinal<ScanOpenFn>(h, kScanOrdOpen) || !export_ordinal<ScanModelNameFn>(h, kScanOrdModelName) ||
      !export_ordinal<ScanCommandFn>(h, kScanOrdCommand)) {
    FreeLibrary(h);  // a module lacking open, model name or command cannot be driven
    return nullptr;
  }
  g_module.handle = h;
  std::strcpy(g_module.name, name);
  g_module.index = index;
  if (ScanPutHwndFn put = export_named<ScanPutHwndFn>(h, "dsc_puthwnd")) put(window);
  if (ScanSetLangFn lang = export_named<ScanSetLangFn>(h, "dsc_set_lang_menu")) lang(g_ui_language);
  // Called for its side effect: it selects the source `index` in the module before any session is
  // opened. The name it returns is not used.
  scan_module_model_name(h, index);
  return h;
}

// Releases the open session first, because its release operation and context free are code of the
// library that is freed next.
void scan_unload_module() {
  g_module.hook = nullptr;
  if (g_module.cached) {
    ScanSession* s = g_module.cached;
    g_module.cached = nullptr;
    // The scan in progress may be this same session; its globals must not outlive the block.
    if (s == g_scan_session) g_scan_session = nullptr, g_scan_module = nullptr;
    scan_release_session(g_module.handle, s);
  }
  if (g_module.handle) FreeLibrary(g_module.handle);
  // Also clears `opened_before`, so the first session after a reload is opened with
  // kScanFlagsFirst again.
  g_module = LoadedModule();
}

const char* scan_loaded_module_name() { return g_module.name; }
int32_t scan_loaded_module_index() { return g_module.handle ? g_module.index : -1; }

// Selects the source before asking, since the model name belongs to the selected source; a
// negative index leaves the selection as it is. The answer is never null.
const char* scan_module_model_name(HMODULE module, int32_t index) {
  ScanCommandFn command = export_ordinal<ScanCommandFn>(module, kScanOrdCommand);
  ScanModelNameFn model = export_ordinal<ScanModelNameFn>(module, kScanOrdModelName);
  if (command && index >= 0) command(kScanCmdSelectSource + index);
  const char* name = model ? model() : nullptr;
  return name ? name : "";
}

// Loads the settings' module as a side effect and unloads another one that was in place.
const char* scan_settings_model_name() {
  const SettingsRecord& s = g_settings_record;
  HMODULE m = scan_load_module(s.scanner_name, s.scanner_index, g_main_window);
  return m ? scan_module_model_name(m, s.scanner_index) : "";
}

int32_t scan_command(int32_t code) {
  ScanCommandFn command = export_ordinal<ScanCommandFn>(g_module.handle, kScanOrdCommand);
  return command ? command(code) : 0;
}

// Accepts only the module now loaded, because the exports and the cached session are kept in
// g_module. With caching on, an open session is handed back unchanged and `window` is not used.
ScanSession* scan_open_session(HMODULE module, HWND window) {
  if (!module || module != g_module.handle) return nullptr;
  if (!g_cache_switch_read) {
    g_scan_cache_dstream = int32_t(GetProfileIntA(g_app_name, "cache_dstream", 0));
    g_cache_switch_read = true;
  }
  if (g_scan_cache_dstream && g_module.cached) return g_module.cached;
  auto* s = static_cast<ScanSession*>(std::calloc(1, sizeof(ScanSession)));
  if (!s) return nullptr;
  // These pointers lead into the block itself, so a session must stay at its address and cannot be
  // copied.
  s->operations = &s->ops;
  s->parameters = &s->reserved;
  s->mode = 0;
  s->flags = g_module.opened_before ? kScanFlagsLater : kScanFlagsFirst;
  s->magic = kScanMagic;
  s->language_or_dpi = uint32_t(g_ui_language);
  // Fetched before the open call, so that scan_forward_message can already reach the module while
  // it opens.
  g_module.hook = export_named<ScanProcessMsgFn>(module, "ProcessMsg");
  ScanOpenFn open = export_ordinal<ScanOpenFn>(module, kScanOrdOpen);
  if (open(s, window) < 0) {
    g_module.hook = nullptr;
    free_session_block(s);
    scan_box(window, CAT_CAN_NOT_GET_INFORMATION, MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  g_module.opened_before = true;
  // The module is asked only when the switch is still off. A yes takes effect for this very
  // session, as scan_close_session looks at the switch later.
  if (!g_scan_cache_dstream) g_scan_cache_dstream = ask("MustCacheDstream", 0);
  g_module.cached = s;
  return s;
}

// Leaves the session open when caching is on; scan_release_session is the one that closes it
// regardless.
void scan_close_session(HMODULE module, ScanSession* session) {
  if (g_scan_cache_dstream || !session) return;
  if (g_module.cached == session) g_module.cached = nullptr;
  scan_release_session(module, session);
}

// The order matters: the release operation may still need the context, and both are reached
// through the block, which is freed last. The library must still be loaded.
void scan_release_session(HMODULE module, ScanSession* session) {
  if (!session) return;
  g_module.hook = nullptr;
  if (g_module.cached == session) g_module.cached = nullptr;
  if (session->ops.release) session->ops.release(session);
  ScanFreeFn free_context = export_ordinal<ScanFreeFn>(module, kScanOrdFree);
  if (session->context && free_context) free_context(session->context);
  std::free(session);
}

int32_t scan_forward_message(const MSG* message, HWND window) {
  return g_module.hook ? g_module.hook(message, window) : 0;
}

// A scanner name beginning with "NOSC", in any case, counts as no scanner.
bool scan_scanner_selected() {
  return g_settings_record.input_source == kSourceScanner && _strnicmp(g_settings_record.scanner_name, "NOSC", 4) != 0;
}
int32_t scan_must_cache_stream() { return ask("MustCacheDstream", 0); }
int32_t scan_twain_model() { return ask("GetTwainModel", -1); }
// -1 means the module gave no answer, which scan_feeder_available tells apart from a plain 0.
int32_t scan_must_impose_feeder() { return ask("MustImposeADF", -1); }
int32_t scan_current_source_index() { return ask("GetCurrent_Indname", -1); }
int32_t scan_colour_smoothing() { return scan_scanner_selected() ? ask("ColorDefSmooth", 0) : 0; }
int32_t scan_must_invalidate() { return ask("MustInvalidate", 0); }
int32_t scan_supports_invert(int32_t value) {
  ScanInvertFn f = export_named<ScanInvertFn>(g_module.handle, "SupportInvert");
  return f ? f(value) : 0;
}

int32_t scan_warn_pending(HWND owner) {
  if (!ask("ScanPendings", 0)) return 0;
  ui_message_box(owner, text_of(CAT_PLEASE_STOP_SCANNING_PROCESS).c_str(), nullptr, MB_OK | MB_ICONWARNING);
  return 1;
}

// The module's own answer wins, even when it is 0; the model is looked at only without one. So no
// answer and model 23 give 1, while an answer of 0 and model 23 give 0.
int32_t scan_feeder_available() {
  const int32_t imposed = scan_must_impose_feeder();
  if (imposed != -1) return imposed;
  const int32_t model = scan_twain_model();
  return model == 23 || model == 30 ? 1 : 0;
}
int32_t scan_feeder_loaded(ScanSession* session) {
  return query(session, kScanParamFeeder, kScanFeederLoaded) > 0 ? 1 : 0;
}

// 0 means that the module was loaded and asked, even if it declined to be configured; -1 means no
// name, no module, or a configuration already running. The module stays loaded, so its current
// source can be read afterwards.
int32_t scan_configure(HWND window, const char* name, int32_t index, int32_t ask_first) {
  if (!name || !name[0] || g_configuring) return -1;
  HMODULE m = scan_load_module(name, index, window);
  if (!m) return -1;
  g_configuring = true;
  const int32_t may = ask_first ? scan_command(kScanCmdMayConfigure) : 1;
  // Only the low 16 bits of the answer count: 0x10000 is a no, 1 is a yes.
  if (may & 0xFFFF) scan_command(kScanCmdConfigure);
  g_configuring = false;
  return 0;
}

void scan_choose_source(HWND window) {
  if (scan_warn_pending(window)) return;
  // A copy, because scan_unload_module below clears g_module, where the name may come from.
  std::string name;
  int32_t index = 0;
  bool write_back = true;
  if (g_module.handle && _strnicmp(g_module.name, "twain", 5) == 0) {
    name = g_module.name, index = g_module.index;
  } else if (_strnicmp(g_settings_record.scanner_name, "twain", 5) != 0) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((std::string(g_program_dir) + "twain*.d32").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    FindClose(h);
    name = fd.cFileName;
    // Drops the ".d32" that scan_load_module adds again: "twain.d32" becomes "twain".
    name.resize(name.size() - 4);
    // The settings name another kind of module here, so the index chosen in this one must not
    // replace theirs.
    write_back = false;
  } else {
    name = g_settings_record.scanner_name, index = g_settings_record.scanner_index;
  }
  scan_unload_module();
  if (scan_configure(window, name.c_str(), index, 0) < 0) return;
  // Negative when the module cannot tell its source; the settings then keep their index.
  const int32_t chosen = scan_current_source_index();
  if (write_back && chosen >= 0) {
    g_settings_record.scanner_index = chosen;
    set_write_profile();
  }
}

void scan_page_free(ScanPage* page) {
  kit_free(&page->source);
  if (page->bilevel) pbm_destroy(page->bilevel);
  *page = ScanPage();
}

// Sends the settings to the session. Automatic contrast and brightness are not sent at all, which
// leaves those levels to the module.
void pipe_scan_set_params(ScanSession* s) {
  const SettingsRecord& r = g_settings_record;
  set_param(s, kScanParamResolution, r.scan_resolution);
  set_param(s, kScanParamOption, r.scan_option);
  if (r.contrast != kAutomaticLevel) set_param(s, kScanParamContrast, r.contrast);
  if (r.brightness != kAutomaticLevel) set_param(s, kScanParamBrightness, r.brightness);
  set_param(s, kScanParamPaper, r.paper_size + (r.landscape ? kScanLandscape : 0));
  g_scan_mode = r.scan_mode;
  // When the scanner refuses the mode, mode 0 is sent instead, and g_scan_mode follows so that the
  // transfer reads the rows as one bit per pixel.
  if (set_param(s, kScanParamMode, r.scan_mode) < 0) {
    set_param(s, kScanParamMode, 0);
    g_scan_mode = 0;
  }
  if (set_param(s, kScanParamEleven, 1) < 0) set_param(s, kScanParamEleven, 0);
}

// Stops the scan, then closes the session, then frees a DIB that the transfer did not take. It can
// be called with no scan open, and leaves the module loaded.
void pipe_scan_close() {
  WaitCursor wait;
  if (g_scan_session && g_scan_session->ops.stop) g_scan_session->ops.stop(g_scan_session);
  if (g_scan_session) scan_close_session(g_scan_module, g_scan_session);
  if (g_scan_dib) GlobalFree(g_scan_dib), g_scan_dib = nullptr;
  g_scan_session = nullptr;
  g_scan_module = nullptr;
}

namespace {

// Loads the settings' module, opens a session and sends the parameters (and the feeder switch
// when given): the session, or null with the module unloaded.
ScanSession* reopen(HWND window, int32_t feeder) {
  HMODULE m = scan_load_module(g_settings_record.scanner_name, g_settings_record.scanner_index, window);
  ScanSession* s = m ? scan_open_session(m, window) : nullptr;
  if (!s) {
    scan_unload_module();
    return nullptr;
  }
  g_scan_session = s, g_scan_module = m;
  pipe_scan_set_params(s);
  set_param(s, kScanParamFeeder, feeder);
  return s;
}

}  // namespace

// Starts the scan of one page. 1 means it is running, with the session left open for
// pipe_scan_transfer and pipe_scan_close. 0 means cancelled or stopped by the one-page check,
// kScanFeederEnded that a run of several pages is out of paper. Negative values are failures: -4
// no scanner selected, -3 no usable settings, -2 no module, -5 no session, -1 a scan that did not
// start.
int32_t pipe_scan_page(HWND window, int32_t pages_expected, bool first_page) {
  if (!scan_scanner_selected()) return -4;
  // When the settings cannot be read the options dialog gets one chance to supply them, and they
  // are then read again. Unattended, no dialog opens.
  if (set_read_profile(nullptr, false) != 0) {
    if (g_scan_options_command && !ui_unattended()) g_scan_options_command(window);
    if (set_read_profile(nullptr, false) != 0) {
      if (ui_unattended()) pipe_set_error(kScanFailedError);
      return -3;
    }
  }
  const SettingsRecord& r = g_settings_record;
  HMODULE m = scan_load_module(r.scanner_name, r.scanner_index, window);
  if (!m) {  // missing, or not a module the program can drive
    scan_box(window, CAT_CAN_NOT_GET_INFORMATION, MB_OK | MB_ICONWARNING);
    return -2;
  }
  scan_module_model_name(m, r.scanner_index);
  // The check runs only if the module asks for it and "msg_one_page_read" in the [twain] section
  // of WIN.INI is not 0.
  if (scan_command(kScanCmdOnePage) && GetProfileIntA("twain", "msg_one_page_read", 1) &&
      scan_one_page_check(m, r.scanner_index, window) < 0)
    return 0;
  ScanSession* s = scan_open_session(m, window);
  if (!s) {
    app_event_hook(8, nullptr);
    return -5;
  }
  g_scan_session = s, g_scan_module = m;
  {
    WaitCursor wait;
    pipe_scan_set_params(s);
  }
  // Paper in an available feeder switches the feeder on and an empty one switches it off. Paper
  // reported while no feeder counts as available leaves the switch as it was.
  if (first_page) {
    const int32_t loaded = scan_feeder_loaded(s);
    if (loaded && scan_feeder_available()) g_scan_feeder = 1;
    else if (!loaded) g_scan_feeder = 0;
  }
  set_param(s, kScanParamFeeder, g_scan_feeder);
  // The feeder must be both loaded and ready. A session without queries skips the wait, as it
  // would read as empty for ever.
  while (g_scan_feeder && s->queries &&
         !(query(s, kScanParamFeeder, kScanFeederLoaded) > 0 && query(s, kScanParamFeeder, kScanFeederReady) > 0)) {
    // Session and module are let go before the question is asked; Retry starts again from a fresh
    // load through reopen.
    pipe_scan_close();
    scan_unload_module();
    // With two or more pages expected, an empty feeder is the normal end of the run, so nobody is
    // asked.
    if (pages_expected >= 2) return kScanFeederEnded;
    if (scan_box(window, CAT_NO_PAPER_IN_AUTOFEEDER, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY || ui_unattended()) {
      app_event_hook(11, nullptr);
      return -1;
    }
    s = reopen(window, 1);
    if (!s) return -1;
  }
  for (;;) {
    // Cleared before every try: whether start fills it decides if the transfer reads a DIB or
    // single rows.
    g_scan_dib = nullptr;
    const int32_t started = s->ops.start ? s->ops.start(s, &g_scan_dib) : -1;
    if (started >= 0) return 1;
    // Only an empty feeder is worth another try, and only when the feeder is in use. Any other
    // refusal ends the scan with a message. Retry here calls start again on the same session.
    if (!g_scan_feeder || started != kScanFeederEmpty) {
      app_event_hook(9, nullptr);
      pipe_scan_close();
      g_settings_record.input_path[0] = 0;
      scan_box(window, CAT_CAN_NOT_GET_INFORMATION, MB_OK | MB_ICONWARNING);
      return -1;
    }
    if (pages_expected >= 2) {
      pipe_scan_close();
      scan_unload_module();
      return kScanFeederEnded;
    }
    if (scan_box(window, CAT_NO_PAPER_IN_AUTOFEEDER, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY || ui_unattended()) {
      app_event_hook(11, nullptr);
      pipe_scan_close();
      scan_unload_module();
      // A user's Cancel is 0, no failure; unattended there was no one to cancel, so the answer is
      // -1.
      return ui_unattended() ? -1 : 0;
    }
  }
}

namespace {

int32_t transfer(ScanPage* page);

}  // namespace

// Moves the scanned page into `page` and answers its rows. A negative answer has already emptied
// the page and shown the message; 0 rows shows none. The session stays open for pipe_scan_close.
int32_t pipe_scan_transfer(ScanPage* page) {
  const int32_t rows = transfer(page);
  if (rows < 0) {
    scan_page_free(page);
    scan_box(g_main_window, CAT_CAN_NOT_GET_INFORMATION, MB_OK | MB_ICONWARNING);
  }
  return rows;
}

namespace {

// The page as the module handed it over: its DIB, or its rows in the mode the scanner took.
int32_t transfer(ScanPage* page) {
  scan_page_free(page);
  ScanSession* s = g_scan_session;
  if (!s) return 0;
  // A resolution of 0 or above 100000 is not believed, and 300 is used instead.
  const int32_t resolution = s->language_or_dpi && s->language_or_dpi <= 100000 ? int32_t(s->language_or_dpi) : 300;
  page->resolution = resolution;
  if (g_scan_dib) {
    // The module's packed DIB, read by its own header's sizes within the block it handed over.
    const SIZE_T size = GlobalSize(g_scan_dib);
    const uint8_t* dib = static_cast<const uint8_t*>(GlobalLock(g_scan_dib));
    const int32_t r = dib && size <= 0xFFFFFFFFu ? kit_read_dib(dib, uint32_t(size), &page->source) : kKitBadImage;
    if (dib) GlobalUnlock(g_scan_dib);
    // The block is freed whether or not the DIB could be read, and the pointer is cleared so that
    // pipe_scan_close does not free it a second time.
    GlobalFree(g_scan_dib);
    g_scan_dib = nullptr;
    if (r < 0) return -1;
    page->source.x_res = page->source.y_res = resolution;
    kit_set_row_order(&page->source, kKitTopDown);
    return page->rows = page->source.height;
  }
  // Widened to 64 bits so that the products in the checks below cannot overflow.
  const int64_t width = s->width, rows = s->rows, stride = s->bytes_per_row;
  const int32_t mode = g_scan_mode;
  // Bytes a row needs: three a pixel in mode 3, one in mode 2, else one bit a pixel rounded up. A
  // width of 1001 needs 3003, 1001 or 126 bytes.
  const int64_t need = mode == 3 ? 3 * width : mode == 2 ? width : (width + 7) / 8;
  if (rows == 0) return 0;
  // The stride must hold a row but not be absurdly long: with 126 bytes needed, 126 to 568 are
  // accepted. These limits also bound the row buffer and the page allocated below.
  if (width <= 0 || width > kMaxSide || rows < 0 || rows > kMaxSide || stride < need || stride > 4 * need + 64 ||
      stride * rows > kMaxPageBytes || !s->ops.read_rows)
    return -1;
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  int32_t got = 0;
  if (mode == 2 || mode == 3) {
    KitBitmap* bm = &page->source;
    if (kit_create(bm, int32_t(width), int32_t(rows), mode == 3 ? 24 : 8, kKitTopDown) < 0) return -1;
    bm->x_res = bm->y_res = resolution;
    // One row is asked for at a time, and the first answer of 0 or less ends the page. A scan that
    // stops early keeps the rows it delivered.
    for (; got < rows && s->ops.read_rows(s, row.data(), 1, 0) > 0; ++got) {
      uint8_t* out = kit_row(bm, got);
      std::memcpy(out, row.data(), size_t(need));
      if (mode == 3)
        for (int64_t x = 0; x < width; ++x) std::swap(out[3 * x], out[3 * x + 2]);  // scan_swap_rgb
    }
    // With no row read the bitmap goes at once; otherwise the height shrinks to the rows that
    // came.
    if (got == 0) kit_free(bm);
    else bm->height = got;  // rows top first: the rows read stay where they are
  } else {
    // Takes the module's own stride, so each row can be put in whole as it was read.
    page->bilevel = pbm_create(resolution, int32_t(width), int32_t(rows), int32_t(stride));
    if (!page->bilevel) return -1;
    for (; got < rows && s->ops.read_rows(s, row.data(), 1, 0) > 0; ++got) pbm_put_row(page->bilevel, got, row.data());
    if (got == 0) pbm_destroy(page->bilevel), page->bilevel = nullptr;
    else pbm_truncate_rows(page->bilevel, got);
  }
  return page->rows = got;
}

}  // namespace

namespace {

// One page scanned, transferred and closed: its rows; else pipe_scan_page's answer when the scan
// did not start (0 cancelled, negative), -1 when no row came.
int32_t scan_one_page(HWND window, int32_t pages_expected, bool first, ScanPage* page) {
  const int32_t r = pipe_scan_page(window, pages_expected, first);
  if (r != 1) return r;
  const int32_t rows = pipe_scan_transfer(page);
  // The session is closed before the result is looked at, so a failed transfer leaves none in
  // progress.
  pipe_scan_close();
  if (rows > 0) return rows;
  scan_page_free(page);
  return -1;
}

// The page road's scanner: the page handed over as its source bitmap or its bilevel image.
int32_t scan_pipe_page(bool first, int32_t expected, KitBitmap* source, PageBitmap** bilevel, int32_t* resolution) {
  // The bitmaps are not freed here on success: they pass to the caller, who gets either a source
  // bitmap or a bilevel image.
  ScanPage page;
  const int32_t rows = scan_one_page(g_main_window, expected, first, &page);
  // The meanings change for the page road: 0 now says that the feeder ran out, and a cancel, which
  // arrived as 0, becomes -1.
  if (rows < 1) return rows == kScanFeederEnded ? 0 : -1;
  *source = page.source;
  *bilevel = page.bilevel;
  *resolution = page.resolution;
  return rows;
}

}  // namespace

void scan_fill_pipe_host(PipeHost* host) {
  host->scan_page = scan_pipe_page;
  host->scan_feeder = [] { return g_scan_feeder != 0; };
  host->scan_smoothing = scan_colour_smoothing;
  // The unload also releases a session that caching kept open across the pages.
  host->scan_end = scan_unload_module;
}

// Scans one page, or pages until the feeder is empty, and hands each to `add`, which takes over
// its bitmaps. Answers the number of pages, or without any the reason: 0 cancelled, negative
// failed.
int32_t scan_acquire_pages(HWND window, bool multi_page, const std::function<void(ScanPage*)>& add) {
  int32_t pages = 0, result = 0;
  for (bool first = true;; first = false) {
    ScanPage page;
    // Passing 2 for several pages makes an empty feeder end the run without a question.
    const int32_t rows = scan_one_page(window, multi_page ? 2 : 1, first, &page);
    if (rows < 1) {
      // After at least one page, a failure or cancel merely ends the run, and the pages already
      // added still count.
      if (pages == 0) result = rows == kScanFeederEnded ? -1 : rows;
      break;
    }
    add(&page);
    ++pages;
    if (!multi_page || !g_scan_feeder) break;
  }
  scan_unload_module();
  return pages > 0 ? pages : result;
}
