// The page-image library's hosts filled from the shell: allocation through the memory layer,
// errors through the error reporter, the resolution of `g_page_bitmap` (300 without one); the
// bilevel save takes `g_page_bitmap`, `SettingsRecord.graphics_format` and a Save dialog whose
// file types map to the save codes; a file that cannot be created is reported in a box.
#include "app/shell/frame/image_services.h"

#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <string>

#include "app/images/bilevel_save.h"
#include "app/images/image_host.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/services/memory.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/shell_globals.h"

namespace {

constexpr int32_t kDefaultResolution = 300;

int32_t report(int32_t group, int32_t severity, int32_t code) {
  return ui_report_error(uint32_t(group), severity, uint32_t(code));
}

int32_t page_resolution() {
  return pbm_is_valid(g_page_bitmap) && g_page_bitmap->x_resolution > 0 ? g_page_bitmap->x_resolution
                                                                          : kDefaultResolution;
}

PageBitmap* current_bitmap() { return g_page_bitmap; }

// The file types of the Save dialog, in the order of their save codes.
const int32_t kDialogCodes[] = {kSaveTiffPackBits, kSaveTiffNone, kSavePcx, kSaveTiffG4};

int32_t save_dialog(char* path, int32_t* code) {
  static const char kFilter[] =
      "TIFF PackBits (*.tif)\0*.tif\0TIFF (*.tif)\0*.tif\0PCX (*.pcx)\0*.pcx\0TIFF Group 4 (*.tif)\0*.tif\0";
  char file[kSaveMaxPath + 1] = "";
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = g_main_window;
  o.lpstrFilter = kFilter;
  o.lpstrFile = file;
  o.nMaxFile = sizeof file;
  o.lpstrDefExt = "tif";
  o.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  DWORD index = 1;
  for (DWORD i = 0; i < 4; ++i)
    if (kDialogCodes[i] == *code) index = i + 1;
  o.nFilterIndex = index;
  if (!GetSaveFileNameA(&o)) return -4;
  std::snprintf(path, kSaveMaxPath + 1, "%s", file);
  *code = kDialogCodes[(o.nFilterIndex >= 1 && o.nFilterIndex <= 4 ? o.nFilterIndex : 1) - 1];
  return 0;
}

void report_open_failure(const char* path) {
  char t[512];
  const std::string text =
      msg_fill(msg_get_id(CAT_UNABLE_TO_WRITE_FILE, t, sizeof t) ? t : "%s", {path ? path : ""});
  ui_message_box(g_main_window, text.c_str(), g_caption, MB_OK | MB_ICONWARNING);
}

}  // namespace

void app_install_image_services() {
  const ImageHost host{mem_alloc, mem_free, report, page_resolution};
  img_set_host(&host);
  const BilevelSaveHost save{current_bitmap, &g_settings_record.graphics_format, page_resolution, save_dialog,
                             report_open_failure};
  isave_set_host(&save);
}

int32_t pbm_filter_continue() {
  if (!g_progress_dialog) {
    MessageBeep(0);
    return 0;
  }
  return ui_progress(2, 0) ? 0 : 1;
}
