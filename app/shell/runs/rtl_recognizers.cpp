// The Arabic and Hebrew recognizers in the running program (see rtl_recognizers.h): the
// drivers' host bound to the program folder's libraries, the progress dialog, the box gate
// and the page's result memory, which takes the driver's result block.
#include "app/shell/runs/rtl_recognizers.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/pages/pipeline.h"
#include "app/runs/rec_rtl_win32.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/shell_globals.h"
#include "platform/imaging/imaging_win32.h"

namespace {

const AocrEntries* arabic() { return rec_arabic_load(g_program_dir); }
// The folder is read at the moment of the call, so g_program_dir must be set before the driver
// asks for its library.
const KEntries* hebrew_load() { return rec_hebrew_load(g_program_dir); }

// ---- the program's services ----

std::string g_short_folder;
PageBitmap* page() { return g_page_bitmap; }
void* dib_handle(const KitBitmap* bm) { return kit_dib_handle(bm); }
void dib_free(void* dib) { GlobalFree(static_cast<HGLOBAL>(dib)); }
// Reuses a progress dialog that is already up and opens one only when there is none. If the
// catalog gives no text, the dialog's line is left alone and the range is still set.
void progress_open(int32_t range) {
  if (!g_progress_dialog) ui_progress(10, 0);
  char t[300];
  if (msg_get_id(CAT_OCR_IN_PROGRESS, t, sizeof t)) ui_progress(6, reinterpret_cast<intptr_t>(t));
  ui_progress(8, range);
}
void progress_set(int32_t value) {
  if (g_progress_dialog) ui_progress(9, value);
}
// With no dialog up this reads as not stopped, just as setting the value does nothing and closing
// gives 0, so the driver needs no check of its own.
bool progress_stopped() { return g_progress_dialog && ui_progress(2, 0) != 0; }
int32_t progress_close() { return g_progress_dialog ? static_cast<int32_t>(ui_progress(3, 0)) : 0; }
void stop_job() { g_stop_job = 1; }
void warning(const char* text) { ui_message_box(g_main_window, text, nullptr, MB_OK | MB_ICONWARNING); }
void set_error(int32_t code) { pipe_set_error(code); }

// Replaces the contents of the caller's block, which stays the caller's to free. At least 10 bytes
// are kept: 6 bytes of result leave 4 zero bytes after them, and an empty result leaves zeros
// only.
bool store(HGLOBAL result, const void* bytes, size_t size) {
  if (!result) return false;
  // A movable block keeps its handle when it grows.
  HGLOBAL h = GlobalReAlloc(result, size < 10 ? 10 : size, GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (!h) return false;
  void* p = GlobalLock(h);
  if (!p) return false;
  // GMEM_ZEROINIT clears only what a reallocation adds, so the previous page's bytes are wiped
  // here.
  std::memset(p, 0, GlobalSize(h));
  if (size) std::memcpy(p, bytes, size);
  GlobalUnlock(h);
  return true;
}

}  // namespace

RtlHost rec_rtl_host(int32_t language) {
  if (g_short_folder.empty()) {
    char s[MAX_PATH] = {};
    g_short_folder = GetShortPathNameA(g_program_dir, s, MAX_PATH) ? s : g_program_dir;
  }
  RtlHost h{};
  h.language = language;
  h.resolution = pipe_page_resolution();
  h.merge_lines = g_settings_record.merge_lines;
  // The host holds a bare pointer into this string, which is why the string lives at file scope.
  h.short_folder = g_short_folder.c_str();
  h.page = page;
  h.arabic = arabic;
  h.hebrew_load = hebrew_load;
  h.hebrew_unload = rec_hebrew_unload;
  h.dib_handle = dib_handle;
  h.dib_free = dib_free;
  h.guarded = rec_guarded_call;
  h.progress_open = progress_open;
  h.progress_set = progress_set;
  h.progress_stopped = progress_stopped;
  h.progress_close = progress_close;
  h.stop_job = stop_job;
  h.warning = warning;
  h.set_error = set_error;
  return h;
}

// Language 58 goes to the Arabic driver and every other value to the Hebrew one. The block is
// stored whatever the answer, so a run that yields nothing still clears the earlier result.
int32_t rec_rtl_run_page(HGLOBAL result, int32_t language) {
  const RtlHost h = rec_rtl_host(language);
  int32_t answer;
  if (language == 58) {
    std::vector<uint8_t> block;
    answer = rec_arabic_run(h, block);
    store(result, block.data(), block.size());
  } else {
    std::vector<uint16_t> text;
    answer = rec_hebrew_run(h, text);
    // The size is passed in bytes: 10 words make 20.
    store(result, text.data(), text.size() * 2);
  }
  return answer;
}
