// The page table's side of the image saves, the pictures and Adjust Image, and the main
// window's commands that run them (362, 5912, 5908, 369). A page's record, its "mlt" and "cmp"
// files and the current page's bitmap are handed to the saves as they are; Adjust Image
// binarises the page again from its undespeckled source: a grey or colour source stays in the
// record, a bilevel source is kept in the page's "cmp" file once the page image is despeckled
// (the page's bitmap comes from "mlt"), so a smaller despeckle size later brings removed dots
// back.
#include <windows.h>

#include <string>
#include <utility>

#include "app/output/export_dispatch.h"
#include "app/pages/page_prepare.h"
#include "app/pages/pipeline.h"
#include "app/shell/dialogs/dialogs.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/resources/image_dialog_ids.h"
#include "app/shell/dialogs/image_dialogs.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/shell_globals.h"

namespace {

constexpr int32_t kErrTempFile = 35;  // a temporary file could not be written or read

PageRecord* record(int32_t page) { return page >= 0 && page < g_pt.count ? &g_pt.pages[page] : nullptr; }
bool in_memory(const PageRecord& p) { return (p.source.flags & kKitAllocated) != 0; }

// Binarises the current page from its bilevel source as it was before any despeckling: the
// "cmp" copy when one was kept, else the record's source.
int32_t binarize_bilevel(PageRecord* p, int32_t smoothing, int32_t brightness) {
  const std::string cmp = pt_file_name(g_pt, kPageCmp, g_pt.current);
  KitBitmap kept{};
  if (!p->source_saved || !pt_file_exists(cmp) || kit_load(cmp.c_str(), &kept, 0, kKitRgb, 1) != kKitOk)
    return pipe_binarize_page(g_pt.current, smoothing, brightness);
  std::swap(kept, p->source);
  const int32_t r = pipe_binarize_page(g_pt.current, smoothing, brightness);
  std::swap(kept, p->source);
  kit_free(&kept);
  return r;
}

// OK in Adjust Image: the record's values; for a bilevel source the undespeckled image kept
// in "cmp" (once) and the record's bitmap loaded again from the new "mlt".
void store(int32_t smoothing, int32_t brightness, int32_t despeckle, bool store_smoothing) {
  PageRecord* p = record(g_pt.current);
  if (!p) return;
  p->despeckle = uint32_t(despeckle);
  p->brightness_level = brightness;
  if (store_smoothing) p->smoothing = uint32_t(smoothing);
  p->display_palette = nullptr;
  if (p->source_depth != 0) {
    p->source_saved = 0;  // stored again when the page is left
    return;
  }
  if (!p->source_saved && in_memory(*p)) {
    if (kit_save_cmp(pt_file_name(g_pt, kPageCmp, g_pt.current).c_str(), &p->source) != kKitOk) {
      pipe_set_error(kErrTempFile);  // the record keeps its undespeckled bitmap
      return;
    }
    p->source_saved = 1;
  }
  kit_free(&p->source);
  if (pp_load_image_file(pt_file_name(g_pt, kPageMlt, g_pt.current).c_str(), &p->source, 0, kKitRgb, 1) != kKitOk)
    pipe_set_error(kErrTempFile);
}

void repaint() {
  if (g_zone_canvas) InvalidateRect(g_zone_canvas, nullptr, TRUE);
}

}  // namespace

IsavePage pipe_image_page(int32_t page) {
  IsavePage out;
  PageRecord* p = record(page);
  if (!p) return out;
  out.source = &p->source;
  out.depth_code = int32_t(p->source_depth);
  out.enlarged = p->enlarged != 0;
  out.resolution = p->resolution > 0 ? p->resolution : 300;
  out.source_saved = p->source_saved != 0;
  out.mlt = pt_file_name(g_pt, kPageMlt, page);
  out.cmp = pt_file_name(g_pt, kPageCmp, page);
  return out;
}

// Only the current page's image lives in memory; every other page's is in its "mlt" file.
int32_t pipe_save_page_bilevel(int32_t page) {
  if (!record(page)) return -1;
  return page == g_pt.current ? (pipe_save_page_bilevel() < 0 ? -1 : 0) : 0;
}

int32_t pipe_load_image_file(const char* path, KitBitmap* bm, int32_t) {
  return pp_load_image_file(path, bm, 0, kKitRgb, 1);
}

IsaveJob pipe_job_image_values() {
  IsaveJob job;
  job.batch = g_batch_mode != 0;
  job.output_code = g_export_job.output_code;
  return job;
}

// The export's page image: its output path without the extension, "_" and the page number,
// ".tif".
std::string exp_page_image_path() {
  std::string base = g_export_job.temp_output_path;
  const size_t slash = base.find_last_of("\\/");
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
  const int32_t page = (g_batch_mode ? g_export_job.current_page : pipe_current_page()) + 1;
  return base + "_" + std::to_string(page) + ".tif";
}

AdjustService pipe_adjust_service() {
  AdjustService s;
  const PageRecord* p = record(g_pt.current);
  if (!p) return s;
  s.source_kind = p->source_depth == 0 ? 0 : p->source_depth == 1 ? 1 : 2;
  s.enlarged = p->enlarged != 0;
  s.zone_state = int32_t(p->zone_state);
  s.smoothing = int32_t(p->smoothing);
  s.brightness = p->brightness_level;
  s.despeckle = int32_t(p->despeckle);
  s.binarize = [](int32_t smoothing, int32_t brightness) {
    PageRecord* r = record(g_pt.current);
    if (!r) return -1;
    return r->source_depth == 0 ? binarize_bilevel(r, smoothing, brightness)
                                : pipe_binarize_page(g_pt.current, smoothing, brightness);
  };
  s.page_bitmap = [] { return g_page_bitmap; };
  s.save_bilevel = [] { return pipe_save_page_bilevel() < 0 ? -1 : 0; };
  s.load_bilevel = [] { return pipe_load_page_bilevel(g_pt.current) < 0 ? -1 : 0; };
  s.store = store;
  s.zones_out_of_date = [] {
    if (PageRecord* r = record(g_pt.current)) r->engine_zones = 0;
  };
  s.analyse_page = [] { pipe_analyse_page(1, 0); };
  s.repaint = repaint;
  return s;
}

void app_image_command(HWND window, int32_t id, LPARAM) {
  switch (id) {
    case 362:
    case 5912:
      if (id == 362) isave_all_pages_dialog();
      else isave_current_page_dialog();
      if (PageRecord* p = record(g_pt.current)) p->recognized = 1;
      if (pipe_host().page_changed) pipe_host().page_changed();
      return;
    case 5908:
      isave_graphics_dialog();
      return;
    case 369:
      if (!record(g_pt.current)) return;
      ui_run_dialog(g_instance, IDD_ADJUST_IMAGE, window, pbm_adjust_image_proc);
      return;
  }
}
