// The page pipeline over the page table: leave and enter, add through the acquisition road,
// delete, move, the new document, and the steps repeated on the current page. Outside
// services come through the PipeHost hooks; an empty hook does nothing (an answer of 0).
#include "app/pages/pipeline.h"

#include <climits>
#include <cstring>
#include <vector>

#include "app/images/bilevel_save.h"
#include "app/images/raster_reader.h"
#include "app/pages/page_prepare.h"
#include "app/settings/settings_record.h"
#include "app/zones/poly.h"
#include "app/zones/zone_edit.h"
#include "app/zones/zone_file.h"
#include "app/zones/zone_merge.h"
#include "app/zones/zone_table.h"

// Takes pages from a file or the scanner through resizing, deskew, conversion to bilevel and zone
// analysis, and moves them between memory and their temporary files. The page table holds the
// lasting state, while g_page_bitmap and the zone table serve the page being worked on, so
// pipe_leave_page has to store a page before pipe_goto_page replaces them. A bilevel source is
// kept in the mlt file, a grey or colour one in the cmp file. Commands that change an image store
// it and enter the same page again, which rebuilds its zones as zone_state says.
PageBitmap* g_page_bitmap = nullptr;
PipeJob g_pipe_job;

namespace {

PipeHost g_host{};
// g_acquired + 1 is also the number of the page to load. For a file of 3 pages g_expected becomes
// 3 and g_acquired stops at 2, since the last page leaves the loop before the count rises.
int32_t g_acquired = 0, g_expected = 1;  // pages of the file being added: done, expected
bool g_feeder_ended = false;             // the scanner's feeder ran empty: a feeder scan's end
bool g_scanning = false;                 // the pages being added come from the scanner

// Catalog texts of the progress dialog.
constexpr int32_t kTextConverting = 0x1400, kTextDetectingSkew = 0x1403, kTextLoading = 0x1421,
                  kTextDetectingOrientation = 0x142B, kTextRotating = 0x1BF1;
constexpr int32_t kPhaseLoading = 1, kPhaseSkew = 2, kPhaseConverting = 4, kPhaseOrientation = 5,
                  kPhaseRotation = 6;
constexpr int32_t kErrResource = 35;
constexpr int32_t kBadPath = -8;  // maps to "invalid input file path"

bool batch() { return g_host.batch_mode && g_host.batch_mode(); }
void set_error(int32_t code) {
  if (g_host.set_error) g_host.set_error(code);
}
void changed() {
  if (g_host.page_changed) g_host.page_changed();
}
void show() {
  if (g_host.show_page) g_host.show_page();
}
// Without a hook the zone editor's own gesture is ended directly, so no half-done drag carries on
// over a changed page.
void end_mouse_op() {
  if (g_host.end_mouse_op) g_host.end_mouse_op();
  else zed_end_gesture(nullptr);
}
void beep() {
  if (g_host.beep) g_host.beep();
}
void progress_open(int32_t text, const char* arg, int32_t phase) {
  if (g_host.progress_open) g_host.progress_open(text, arg ? arg : "", phase);
}
void progress_close() {
  if (g_host.progress_close) g_host.progress_close();
}
// Returns -1 when no hook is set, unlike the yes-or-no hooks, where a missing one counts as 0.
int32_t set_value(int32_t id, int32_t value) { return g_host.set_value ? g_host.set_value(id, value) : -1; }
void idle(int32_t on) {
  if (g_host.set_idle) g_host.set_idle(on);
}

// Null while no page is current or the index lies past the end, as it can just after a delete. The
// pointer must not be kept across pt_append, which may move the records.
PageRecord* current() { return g_pt.current >= 0 && g_pt.current < g_pt.count ? &g_pt.pages[g_pt.current] : nullptr; }
std::string file(PageFileKind kind, int32_t index) { return pt_file_name(g_pt, kind, index); }
bool in_memory(const PageRecord& p) { return (p.source.flags & kKitAllocated) != 0; }

// The host gets the pointer g_page_bitmap itself, so this has to run again once the bitmap has
// been replaced.
void give_page() {
  if (g_host.give_page && pbm_is_valid(g_page_bitmap)) g_host.give_page(g_page_bitmap, pipe_page_resolution());
}

// Reloads the current page's source bitmap from its "mlt" file (error 35 on failure).
void reload_source_from_mlt(PageRecord* p) {
  // The old bitmap is freed before the load, so after a failure the record has no source in
  // memory; callers that need one test in_memory.
  kit_free(&p->source);
  p->display_palette = nullptr;
  if (pp_load_image_file(file(kPageMlt, g_pt.current).c_str(), &p->source, 0, kKitRgb, 1) != kKitOk)
    set_error(kErrResource);
}

// Works backwards by asking for the first type of classes 1, 3 and 4. A type that is not the first
// of its class gives 0, like an unknown one.
int32_t class_of_type(int32_t type) {
  for (int32_t c : {1, 3, 4})
    if (ztype_first_of_class(c) == type) return c;
  return 0;
}

}  // namespace

void pipe_set_host(const PipeHost& host) { g_host = host; }
const PipeHost& pipe_host() { return g_host; }

void pipe_map_error(int32_t code) {
  const int32_t mapped = pp_map_error(code);
  // A code that maps to 0, such as -16, leaves the error already recorded as it is.
  if (mapped) set_error(mapped);
}

// ---- the table as the window sees it ----

int32_t pipe_page_count() { return g_pt.count; }
int32_t pipe_current_page() { return g_pt.current; }
bool pipe_has_page_image() { return pbm_is_valid(g_page_bitmap) != 0; }
// Answers in bits per pixel. With the source out of memory the stored depth class is translated: 3
// gives 24, 1 gives 8, and anything else 1.
int32_t pipe_current_source_depth() {
  const PageRecord* p = current();
  if (!p) return 0;
  if (in_memory(*p)) return p->source.bits_per_pixel;
  return p->source_depth == 3 ? 24 : p->source_depth == 1 ? 8 : 1;
}
bool pipe_current_page_unrecognised() {
  const PageRecord* p = current();
  return p && !p->recognized;
}
int32_t pipe_page_resolution() {
  const PageRecord* p = current();
  // A resolution of 0, as in a freshly appended record, falls back to 300, so callers always get a
  // positive number.
  return p && p->resolution > 0 ? p->resolution : 300;
}
void pipe_mark_zones_edited() {
  // State 2 makes pipe_save_page_zones write the zones to the lyt file when the page is left;
  // clearing engine_zones makes a later analysis run the engine again.
  if (PageRecord* p = current()) p->zone_state = 2, p->engine_zones = 0;
}
// The current page is left out because its stored count dates from the last pipe_save_page_zones
// and may lag behind the zone table.
int32_t pipe_other_pages_text_zones() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_pt.count; ++i)
    if (i != g_pt.current) n += g_pt.pages[i].text_zone_count;
  return n;
}

// ---- leaving and entering ----

int32_t pipe_save_page_bilevel() {
  // The path is built from the current index, so the page must already be current when its image
  // is stored.
  if (g_pt.current < 0) return -1;
  return isave_write_bilevel(g_page_bitmap, file(kPageMlt, g_pt.current).c_str(), kSaveTiffG4, pipe_page_resolution());
}

// Returns -1 for a bad index, -3 when no reader is found and -2 when it cannot open the file; in
// these cases the image held before stays in place.
int32_t pipe_load_page_bilevel(int32_t index) {
  if (index < 0 || index >= g_pt.count) return -1;
  const std::string path = file(kPageMlt, index);
  ImageSource* src = ras_open_reader(path.c_str(), nullptr, 4097);
  if (!src) return -3;
  if (ras_reader_open(src, path.c_str()) < 0) {
    ras_close_reader(src);
    return -2;
  }
  // The old image goes only now that the file is known to open.
  pbm_destroy(g_page_bitmap);
  const ImageSourceParams& pr = src->params;
  g_page_bitmap = pbm_create(pr.resolution, pr.width, pr.rows, pr.bytes_per_row);
  if (g_page_bitmap) {
    int32_t row = 0;
    for (; row < pr.rows; ++row)
      if (ras_reader_read_rows(src, pbm_row(g_page_bitmap, row), 1, g_page_bitmap->stride) < 1) break;
    // A file that ends early gives a shorter page: after a break at row 900 of 1000, the 900 rows
    // read are kept.
    pbm_truncate_rows(g_page_bitmap, row);
  }
  ras_reader_close(src);
  ras_close_reader(src);
  give_page();
  return 0;
}

void pipe_save_page_zones(int32_t index) {
  if (index < 0 || index >= g_pt.count) return;
  PageRecord& p = g_pt.pages[index];
  int32_t text = 0, graphic = 0;
  zt_count_zones(&text, &graphic);
  // The text zone count is refreshed in whatever state the zones are, as
  // pipe_other_pages_text_zones reads it once the page is no longer current.
  p.text_zone_count = text;
  const int32_t n = g_zone_table ? zt_count(g_zone_table) : 0;
  // Zones made by analysis are not written; pipe_restore_zones makes them again from the image.
  if (p.zone_state != 2) return;
  // With all hand-edited zones gone there is nothing to store, and state 0 keeps a later entry
  // from looking for a lyt file.
  if (n == 0) p.zone_state = 0;
  else if (zf_save_text(file(kPageLyt, index).c_str()) < 0) set_error(kErrResource);
}

// Stores what the page needs to come back and frees its source. Returns -1 only when a source
// could not be written and no retry was granted; a bad index, including -1 for no page, counts as
// nothing to do.
int32_t pipe_leave_page(int32_t index) {
  if (index < 0 || index >= g_pt.count) return 0;
  end_mouse_op();
  PageRecord& p = g_pt.pages[index];
  // The engine will be given another page, so its analysis of this one no longer holds.
  p.engine_zones = 0;
  int32_t result = 0;
  if (in_memory(p) && p.source.bits_per_pixel == 1) {
    kit_free(&p.source);  // a bilevel source is the page's "mlt" image: nothing to store
  } else if (in_memory(p)) {
    const std::string path = file(kPageCmp, index);
    // A source already stored and unchanged since is not written again. Otherwise the loop goes on
    // until the write works, a batch job records the error, or the retry hook is missing or says
    // no.
    while (!p.source_saved) {
      if (kit_save_cmp(path.c_str(), &p.source) == kKitOk) {
        p.source_saved = 1;
      } else if (batch()) {
        set_error(kErrResource);
        break;
      } else if (!g_host.retry_temp_file || !g_host.retry_temp_file(path.c_str())) {
        result = -1;
        break;
      }
    }
    // A source that could not be stored stays in memory: the page keeps it.
    if (p.source_saved) kit_free(&p.source);
  }
  p.display_palette = nullptr;
  // Runs after a failed store too, while the zone table still holds this page's zones.
  pipe_save_page_zones(index);
  return result;
}

// Needs the page's image loaded and g_pt.current already set to this page, because the analysis in
// state 1 works on the current page.
void pipe_restore_zones(int32_t index) {
  if (!pbm_is_valid(g_page_bitmap) || index < 0 || index >= g_pt.count) return;
  switch (g_pt.pages[index].zone_state) {
    case 0: zt_reset_zones(1); break;
    case 1: pipe_analyse_page(1, 0); break;
    case 2:
      if (zf_load(file(kPageLyt, index).c_str()) < 0) set_error(kErrResource);
      break;
  }
}

// Brings the page's source, image and zones back, in that order. It does not store the page shown
// before: callers run pipe_leave_page first where that is needed. A failed load is recorded as an
// error, and the page still becomes current.
int32_t pipe_goto_page(int32_t index) {
  if (index < 0 || index >= g_pt.count) return -1;
  PageRecord& p = g_pt.pages[index];
  // A source in memory is used as it stands. Otherwise a stored one comes from the cmp file, and a
  // bilevel one, which has no cmp file, from the mlt file.
  if (!in_memory(p) && p.source_saved) {
    const std::string cmp = file(kPageCmp, index);
    if (!pt_file_exists(cmp) || kit_load(cmp.c_str(), &p.source, 0, kKitRgb, 1) != kKitOk) set_error(kErrResource);
  } else if (!in_memory(p) && p.source_depth == 0 &&
             pp_load_image_file(file(kPageMlt, index).c_str(), &p.source, 0, kKitRgb, 1) != kKitOk) {
    set_error(kErrResource);
  }
  pipe_load_page_bilevel(index);
  // Read before g_pt.current changes: the argument of the reset depends on whether the engine
  // still holds the analysis of the page being replaced.
  const PageRecord* was = current();
  zt_reset_zones(was && was->engine_zones ? 0 : 1);
  // Must come before pipe_restore_zones, whose analysis asks for the current page.
  g_pt.current = index;
  show();
  pipe_restore_zones(index);
  changed();
  return 0;
}

// ---- adding, deleting, the document ----

namespace {
// The status log's document after a scan: no file name and the sheets scanned, as a file's
// pages start it, so that no earlier document's name or count is left there.
void scanned_document(int32_t pages) {
  if (g_host.new_status_document) g_host.new_status_document("", pages);
}
}  // namespace

// Appends one record for each page of a file or a scan. On failure the pages finished before stay
// in the table, and the record of the failed one is dropped. A null path without a scan hook is
// treated as a file with an empty name.
int32_t pipe_add_pages(const char* path) {
  if (!g_pt.pages && !pt_reset(&g_pt)) return -1;
  // Checked before a record is appended, so a path of 260 characters or more leaves the table as
  // it was.
  if (path && std::strlen(path) >= sizeof(PageRecord::name)) {
    pipe_map_error(kBadPath);
    if (!batch() && g_host.not_valid) g_host.not_valid(path);
    return -1;
  }
  g_acquired = 0;
  g_expected = 1;
  g_feeder_ended = false;
  // No path: the pages come from the scanner, until its feeder is empty.
  g_scanning = !path && g_host.scan_page;
  // Its destructor runs on each return below, so a scan that was started is also ended after a
  // failure.
  struct EndScan {
    ~EndScan() {
      if (g_scanning && g_host.scan_end) g_host.scan_end();
      g_scanning = false;
    }
  } end_scan;
  while (g_acquired < g_expected) {
    // The page current so far is stored before its image and zones are overwritten. When its
    // source cannot be stored, no new page is begun.
    if (pipe_leave_page(g_pt.current) < 0) return -1;
    const int32_t index = pt_append(&g_pt);
    if (index < 0) {
      set_error(kErrResource);
      return -1;
    }
    // Taken after pt_append, which may have moved the records.
    PageRecord& p = g_pt.pages[index];
    p.brightness_level = -1;
    // State 1 asks pipe_acquire_page to analyse the new page at its end.
    p.zone_state = g_settings_record.page_analysis ? 1 : 0;
    if (g_scanning && g_host.scan_smoothing) p.smoothing = uint32_t(g_host.scan_smoothing());
    pt_set_name(&p, path);
    if (pipe_acquire_page() < 0) {
      // Frees whatever source was loaded and makes the page before it current again. That page was
      // left at the top of the loop, so it has to be entered anew.
      pt_drop_last(&g_pt);
      if (g_pt.current >= 0) {
        pipe_goto_page(g_pt.current);
      } else {
        pbm_destroy(g_page_bitmap);
        g_page_bitmap = nullptr;
        zt_reset_zones(1);
        show();
        changed();
      }
      // An empty feeder after the pages it gave ends the scan; before any, the scan failed.
      if (!g_feeder_ended || g_acquired == 0) return -1;
      scanned_document(g_acquired);
      return 0;
    }
    // While the feeder reports another sheet the target moves one ahead, which keeps the loop
    // running; without that answer the scan ends after this sheet.
    if (g_scanning && g_host.scan_feeder && g_host.scan_feeder()) ++g_expected;
    if (pipe_save_page_bilevel() != 0) set_error(kErrResource);
    // Leaves before counting the last page, hence the + 1 when a scan is reported below.
    if (g_acquired >= g_expected - 1) break;
    ++g_acquired;
  }
  if (g_scanning) scanned_document(g_acquired + 1);
  return 0;
}

// Adds the files in order and stops at the first that fails; pages already added stay.
int32_t pipe_open_files(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // New pages go to the end of the table, so the last page is made the current one first.
    if (g_pt.count > 0 && g_pt.current != g_pt.count - 1) pipe_goto_page(g_pt.count - 1);
    if (pipe_add_pages(path.c_str()) < 0) return -1;
  }
  return 0;
}

// Removes the files and the record but leaves g_pt.current alone; the caller corrects it and
// enters a page, as after_delete does.
void pipe_delete_page(int32_t index) {
  if (g_pt.count == 0 || index < 0 || index >= g_pt.count) {
    beep();
    return;
  }
  pt_delete(&g_pt, index);
}

void pipe_delete_temp_files() {
  // The files go first, since their names come from the page count, which pt_reset sets to 0.
  for (int32_t i = 0; i < g_pt.count; ++i)
    for (PageFileKind k : {kPageCmp, kPageMlt, kPageLyt}) std::remove(file(k, i).c_str());
  pt_reset(&g_pt);
  pbm_destroy(g_page_bitmap);
  g_page_bitmap = nullptr;
  show();
}

void pipe_empty_page_table() { pipe_delete_temp_files(); }

// Frees memory but leaves the temporary files on disk, unlike pipe_delete_temp_files.
void pipe_release_all() {
  pt_release(&g_pt);
  pbm_destroy(g_page_bitmap);
  g_page_bitmap = nullptr;
}

// Returns 0 to go on and -1 to give up. A DDE command empties the document without asking;
// otherwise the question comes up only when at least one page has been recognised.
int32_t pipe_confirm_new_document() {
  if (g_host.dde_mode && g_host.dde_mode()) {
    pipe_delete_temp_files();
    return 0;
  }
  bool recognised = false;
  for (int32_t i = 0; i < g_pt.count; ++i) recognised = recognised || g_pt.pages[i].recognized;
  // Nobody answers during a job: its pages are appended (the job empties the document itself).
  if (!recognised || batch()) return 0;
  const int32_t answer = g_host.ask_new_document ? g_host.ask_new_document() : 0;
  if (answer < 0) return -1;
  // Answer 1 empties the document; with 0 the new pages are added to those present.
  if (answer == 1) pipe_page_command(360, 0);
  return 0;
}

// Runs a page command on the current page or, for 353 and 354, on the page index in lparam. Most
// targets outside the table just beep. Moving to another page is always a leave followed by a
// goto, so that nothing of the old page is lost.
void pipe_page_command(int32_t id, intptr_t lparam) {
  const int32_t d = g_pt.current;
  // After a delete the same index names the following page. If the last page went, the index steps
  // back by one; if none is left, command 360 clears the window's state.
  auto after_delete = [] {
    if (g_pt.current >= g_pt.count) g_pt.current = g_pt.count - 1;
    if (g_pt.current >= 0) pipe_goto_page(g_pt.current);
    else pipe_page_command(360, 0);
  };
  switch (id) {
    case 350:
    case 352: {
      const int32_t to = id == 350 ? d - 1 : d + 1;
      if (d < 0 || to < 0 || to >= g_pt.count) return beep();
      pipe_leave_page(d);
      pipe_goto_page(to);
      return;
    }
    case 353: {
      const int32_t n = int32_t(lparam);
      if (n < 0 || n >= g_pt.count) return beep();
      pipe_leave_page(d);
      pipe_goto_page(n);
      return;
    }
    case 351:
      if (d < 0) return beep();
      // Claims that the source is stored, so that pipe_leave_page frees it without writing a file
      // that is deleted right after.
      g_pt.pages[d].source_saved = 1;
      pipe_leave_page(d);
      pipe_delete_page(d);
      after_delete();
      return;
    case 354: {
      const int32_t n = int32_t(lparam & 0xFFFF);
      if (n >= g_pt.count) return beep();
      // Only the current page has a source that leaving would write, so the claim is needed just
      // when that page is the one to go.
      if (n == d) g_pt.pages[d].source_saved = 1;
      pipe_leave_page(d);
      // Pages after n move down one place: with page 4 current and page 1 deleted, the same page
      // is found at index 3.
      if (n < d) --g_pt.current;
      pipe_delete_page(n);
      after_delete();
      return;
    }
    case 355:
    case 356: {
      const int32_t other = id == 355 ? d - 1 : d + 1;
      if (d < 0 || other < 0 || other >= g_pt.count) return;
      pipe_leave_page(d);
      pt_swap(&g_pt, d, other);
      // Index d now holds the neighbour's record, so no page counts as current until the moved one
      // is entered at its new index.
      g_pt.current = -1;
      pipe_goto_page(other);
      return;
    }
    case 360:
      pipe_delete_temp_files();
      zt_reset_zones(1);
      changed();
      return;
  }
}

// ---- acquisition ----

int32_t pipe_load_file_page() {
  PageRecord& p = g_pt.pages[g_pt.current];
  const char* path = p.name;
  KitFileInfo info{};
  // The page count is taken with the first page alone, so later pages neither reset the target nor
  // announce the document again.
  if (kit_file_info(path, &info) == kKitOk && g_acquired == 0) {
    g_expected = info.pages > 1 ? info.pages : 1;
    if (g_host.new_status_document) g_host.new_status_document(path, g_expected);
  }
  progress_open(kTextLoading, path, kPhaseLoading);
  KitBitmap bm{};
  int32_t r = pp_load_image_file(path, &bm, 0, kKitRgb, g_acquired + 1);
  if (r == kKitOk) {
    // A positive result says that rows or columns were doubled and is no error; only negative
    // codes stop the load.
    const int32_t aspect = pp_fix_aspect(&bm);
    if (aspect < 0) r = aspect;
  }
  progress_close();
  // A file stating no usable resolution takes the one its text's size gives: proposed to a
  // user, used as it is by a job or a DDE command.
  const bool display = info.format == kKitFmtPng || info.format == kKitFmtJpeg;
  if (r == kKitOk && pr_stated_resolution(bm.x_res, display) <= 0) {
    if (bm.x_res > 0 && pr_impossible_resolution(bm.x_res) && g_host.log_note) {
      const std::string line = std::string(path) + " states " + std::to_string(bm.x_res) +
                               " dpi, which no page is scanned at: its resolution is judged from its text\n";
      g_host.log_note(line.c_str());
    }
    const int32_t judged = pp_judged_resolution(&bm);
    const bool unattended = batch() || (g_host.dde_mode && g_host.dde_mode());
    // Both failures end in client code 6: -2 when no resolution could be judged, -11 when the
    // proposal was refused or there is no hook to put it.
    if (judged <= 0) r = -2;
    else if (unattended || (g_host.assume_resolution && g_host.assume_resolution(path, judged)))
      bm.x_res = bm.y_res = judged;
    else r = -11;
  }
  if (r == kKitOk) {
    // The struct copy hands the pixels over to the record, so bm is not freed on this path.
    p.source = bm;
    return 0;
  }
  kit_free(&bm);
  pipe_map_error(r);
  if (!batch() && g_host.not_valid) g_host.not_valid(path);
  return -1;
}

namespace {

// The page's image through the preparation every road shares (engine/bits/page_ready.h). A
// page whose small text the preparation enlarges has its source enlarged alike (as the
// Digital Camera setting enlarges it), so that the view, the zones and the engine's
// coordinates stay one; its resolution follows.
PageBitmap* ready_page(int32_t index) {
  PageRecord& p = g_pt.pages[index];
  ReadyPage ready;
  // The page's own resolution comes first, then the one the source states, then 300.
  const int32_t resolution = p.resolution > 0 ? p.resolution : p.source.x_res > 0 ? p.source.x_res : 300;
  if (!pp_ready_page(&p.source, resolution, true, &ready)) return nullptr;
  PageBitmap* bm = pbm_create(ready.resolution, ready.width, ready.rows, ready.stride);
  if (!bm) return nullptr;
  for (int32_t y = 0; y < ready.rows; ++y) pbm_put_row(bm, y, &ready.bits[size_t(y) * size_t(ready.stride)]);
  bm->y_resolution = ready.resolution;
  // Equal numerator and denominator mean that the preparation kept the size, so the source already
  // matches the image.
  if (ready.plan.num == ready.plan.den) return bm;
  if (p.source.bits_per_pixel > 1) {
    // Resized to the very size of the prepared image, not by a factor, so that both agree to the
    // pixel.
    const int32_t k = kit_resize(&p.source, ready.width, ready.rows);
    if (k != kKitOk) {
      pipe_map_error(k);
      pbm_destroy(bm);
      return nullptr;
    }
    p.source.x_res = p.source.y_res = ready.resolution;
  }
  p.resolution = ready.resolution;
  // The cmp file, if there is one, holds the old size, so the source must be written again when
  // the page is left.
  p.source_saved = 0;
  p.display_palette = nullptr;
  if (p.source.bits_per_pixel == 1 && index == g_pt.current) {
    // A bilevel source is the page's "mlt" image: stored enlarged and read back.
    pbm_destroy(g_page_bitmap);
    // pipe_save_page_bilevel writes g_page_bitmap, so the new image stands there for the save. The
    // pointer is cleared afterwards because the caller takes ownership through the return value.
    g_page_bitmap = bm;
    if (pipe_save_page_bilevel() != 0) set_error(kErrResource);
    reload_source_from_mlt(&p);
    if (in_memory(p)) p.source.x_res = p.source.y_res = ready.resolution;
    g_page_bitmap = nullptr;
  }
  return bm;
}

}  // namespace

// Makes the page image from the source in memory. A b of 0 or more asks for the fixed levels a and
// b; a negative b takes the shared preparation, which may also enlarge the source and change the
// page's resolution.
int32_t pipe_binarize_page(int32_t index, int32_t a, int32_t b) {
  if (index < 0 || index >= g_pt.count) return -1;
  PageRecord& p = g_pt.pages[index];
  pbm_destroy(g_page_bitmap);
  g_page_bitmap = nullptr;
  const int32_t bits = p.source.bits_per_pixel;
  // Remembered so that the depth is still known once the source has been freed.
  p.source_depth = bits == 8 ? 1 : bits == 24 ? 3 : 0;
  if (bits > 1) progress_open(kTextConverting, nullptr, kPhaseConverting);
  if (b >= 0) g_page_bitmap = pp_binarize(&p.source, a, b, p.enlarged != 0, g_host.progress);
  else g_page_bitmap = ready_page(index);
  if (bits > 1) progress_close();
  give_page();
  return pbm_is_valid(g_page_bitmap) ? 0 : -1;
}

namespace {

// The next scanned page into the current page: grey, colour and DIB pages as its source
// bitmap, bilevel rows straight as the page image (then written to "mlt" and read back as the
// source; made ready as any page after). -1 when no row came.
int32_t scan_into_page(PageRecord* p) {
  PageBitmap* bilevel = nullptr;
  int32_t resolution = 0;
  // The hook fills either the source or the bilevel bitmap, and both belong to this module
  // afterwards, also when no row came.
  const int32_t rows = g_host.scan_page(g_acquired == 0, g_expected, &p->source, &bilevel, &resolution);
  // Exactly 0 rows means an empty feeder, which pipe_add_pages takes as a normal end after at
  // least one page; a negative answer is a failure.
  g_feeder_ended = rows == 0;
  if (rows < 1) {
    kit_free(&p->source);
    pbm_destroy(bilevel);
    return -1;
  }
  // Set before the save below, which writes the page's resolution into the mlt file.
  p->resolution = resolution;
  if (!bilevel) return 0;
  pbm_destroy(g_page_bitmap);
  g_page_bitmap = bilevel;
  if (pipe_save_page_bilevel() != 0) {
    set_error(kErrResource);
    return -1;
  }
  reload_source_from_mlt(p);
  if (!in_memory(*p)) return -1;
  p->source.x_res = p->source.y_res = resolution;
  return 0;
}

}  // namespace

// Loads the next page into the current record and runs the steps in a fixed order: enlarge, find
// the resolution, reduce, deskew, make bilevel, analyse. On -1 the caller drops the record, so a
// half-prepared source needs no cleaning up here.
int32_t pipe_acquire_page() {
  zt_reset_zones(1);
  idle(0);
  int32_t r = g_scanning ? scan_into_page(&g_pt.pages[g_pt.current]) : pipe_load_file_page();
  PageRecord& p = g_pt.pages[g_pt.current];
  if (r >= 0) {
    KitBitmap& s = p.source;
    p.source_depth = s.bits_per_pixel == 8 ? 1 : s.bits_per_pixel == 24 ? 3 : 0;
    // Doubled before the resolution is worked out, since pp_page_resolution judges an enlarged
    // page by its new width: 1350 pixels become 2700, which gives 330 dpi.
    if (g_settings_record.digital_camera) {
      const int32_t k = kit_resize(&s, s.width * 2, s.height * 2);
      if (k != kKitOk) pipe_map_error(k), r = -1;
      p.enlarged = 1;
    }
    int32_t resolution = pp_page_resolution(g_settings_record.force_300dpi != 0, p.enlarged != 0, s.width, s.x_res);
    // At 1200 dpi the divisor is 4, which leaves 300 dpi; below 600 it is 0 and the page keeps its
    // size.
    const int32_t divisor = g_settings_record.reduce_resolution ? pp_reduction_divisor(resolution) : 0;
    if (r >= 0 && divisor) {
      const int32_t k = kit_resize(&s, s.width / divisor, s.height / divisor);
      if (k != kKitOk) {
        pipe_map_error(k);
        r = -1;
      } else {
        resolution /= divisor;
        p.reduction = uint32_t(divisor);
        }
    }
    if (r >= 0) {
      s.x_res = s.y_res = p.resolution = resolution;
      const bool bilevel = s.bits_per_pixel == 1;
      // Grey and colour pages are straightened before the conversion, so that the image is made
      // from the straight source. A bilevel page is straightened after it, on the image itself.
      if (g_settings_record.auto_deskew && !bilevel) {
        progress_open(kTextDetectingSkew, nullptr, kPhaseSkew);
        if (pp_deskew_colour(&s, g_host.progress) == 1) p.deskewed = 1;
        progress_close();
      }
      pipe_binarize_page(g_pt.current, int32_t(p.smoothing), -1);
      if (g_settings_record.auto_deskew && bilevel) {
        progress_open(kTextDetectingSkew, nullptr, kPhaseSkew);
        // Asks for the resolution again, as the preparation may have enlarged the page and raised
        // it since.
        if (pp_deskew_bilevel(&g_page_bitmap, pipe_page_resolution(), g_host.progress) == 1) {
          p.deskewed = 1;
          give_page();
          // The straightened image is stored and read back as the source, so that the two stay the
          // same picture.
          pipe_save_page_bilevel();
          p.source_saved = 0;
          reload_source_from_mlt(&p);
        }
        progress_close();
      }
    }
  }
  if (r >= 0) {
    show();
    changed();
  }
  idle(1);
  // Detecting the orientation takes precedence; the job's fixed rotation is applied only when that
  // setting is off.
  if (r >= 0 && g_settings_record.detect_orientation) {
    pipe_analyse_page(0, 1);
    changed();
  } else if (r >= 0 && batch()) {
    // Turns the job's count of quarter turns into the kinds of pipe_autorotate: 1 becomes kind 3
    // (90 degrees), 2 stays kind 2 (180) and 3 becomes kind 1 (270).
    const int32_t kind = g_pipe_job.rotation == 1 ? 3 : g_pipe_job.rotation == 2 ? 2 : g_pipe_job.rotation == 3 ? 1 : 0;
    if (kind) {
      progress_open(kTextRotating, nullptr, kPhaseRotation);
      pipe_autorotate(kind);
      progress_close();
    }
  }
  // The page's zones: analysed now when page analysis is on.
  if (r >= 0 && p.zone_state == 1) pipe_analyse_page(1, 0);
  return r;
}

// ---- deskew and rotation ----

int32_t pipe_deskew_command() {
  PageRecord* p = current();
  if (!p || !pbm_is_valid(g_page_bitmap)) {
    beep();
    return -1;
  }
  progress_open(kTextDetectingSkew, nullptr, kPhaseSkew);
  int32_t r;
  // A grey or colour source is straightened itself and the image made from it again; otherwise the
  // image is straightened and becomes the new source.
  if (in_memory(*p) && p->source.bits_per_pixel > 1) {
    r = pp_deskew_colour(&p->source, g_host.progress);
    if (r == 1) {
      p->source_saved = 0;
      p->display_palette = nullptr;
      pipe_binarize_page(g_pt.current, int32_t(p->smoothing), -1);
      pipe_save_page_bilevel();
    }
  } else {
    r = pp_deskew_bilevel(&g_page_bitmap, pipe_page_resolution(), g_host.progress);
    if (r == 1) {
      pipe_save_page_bilevel();
      p->source_saved = 0;
      reload_source_from_mlt(p);
    }
  }
  if (r == 1) {
    p->deskewed = 1;
    // Outlines drawn by hand fit the crooked page, so they are dropped. Clearing engine_zones
    // makes a page in state 1 get a new analysis when it is entered below.
    if (p->zone_state == 2) p->zone_state = 0;
    p->engine_zones = 0;
    pipe_goto_page(g_pt.current);
  }
  progress_close();
  changed();
  return r;
}

// Turns the outlines in the zone table to follow a page rotated by 90, 180 or 270 degrees. Width
// and height are those of the page before the turn. Returns the number of zones, or -1 without a
// table.
int32_t pipe_rotate_zones(int32_t degrees, int32_t width, int32_t height) {
  if (!g_zone_table) return -1;
  const int32_t n = zt_count(g_zone_table);
  std::vector<int16_t> c(kPolyMaxCoords);
  for (int32_t i = 0; i < n; ++i) {
    ZoneEntry e = ze_read(g_zone_table, i);
    if (e.engine_id >= 0) {
      set_value(103, e.engine_id);
      // The engine's zone no longer matches the turned outline, so the entry lets go of its
      // number.
      e.engine_id = -1;
      ze_write(g_zone_table, i, e);
    }
    const int32_t k = ze_outline(g_zone_table, i, c.data());
    if (k <= 0) continue;
    if (degrees == 180) {
      // Even places hold x and odd places y, so each is mirrored against its own side of the page.
      for (int32_t j = 0; j < k; ++j) c[j] = int16_t((j % 2 ? height : width) - c[j]);
    } else {
      const int16_t last = c[k - 1];
      // Moving the ring on by one place turns x values into y values and back while neighbours
      // stay neighbours. On a page 200 high, the box 10,20,30,50 becomes 50,10,20,30, and for 90
      // degrees the even places are then taken from 200: 150,10,180,30.
      std::memmove(&c[1], &c[0], size_t(k - 1) * sizeof c[0]);
      c[0] = last;
      for (int32_t j = degrees == 90 ? 0 : 1; j < k; j += 2) c[j] = int16_t((degrees == 90 ? height : width) - c[j]);
    }
    // The shift and the mirroring change the corner the outline starts at and its direction, so it
    // is put in order before it is stored.
    poly_orient(c.data(), k);
    ze_set_outline(g_zone_table, i, c.data());
  }
  return n;
}

// The angle is in hundredths of a degree. The source is turned and the image made from it again,
// so the page needs its source in memory.
int32_t pipe_rotate_page(int32_t angle, int32_t rotate_zones) {
  PageRecord* p = current();
  if (!p || !in_memory(*p)) {
    if (g_host.no_document_to_rotate) g_host.no_document_to_rotate();
    return -1;
  }
  // Taken before the turn, because pipe_rotate_zones mirrors against the old size.
  const int32_t w = p->source.width, h = p->source.height;
  const bool quarter = angle == 9000 || angle == 18000 || angle == 27000;
  if (!quarter) progress_open(kTextRotating, nullptr, kPhaseRotation);
  const int32_t r = kit_rotate(&p->source, angle, quarter ? kKitRotateResize : kKitRotateResize | kKitRotateInterpolate,
                               0xFFFFFF, nullptr, nullptr);
  if (!quarter) progress_close();
  if (r != kKitOk) {
    pipe_map_error(r);
    return -1;
  }
  p->source_saved = 0;
  p->display_palette = nullptr;
  if (rotate_zones) {
    if (p->zone_state == 2) {
      if (g_zone_table && zt_count(g_zone_table) > 0) {
        // The turned zones go to the lyt file at once, since pipe_goto_page below loads them from
        // there and would otherwise bring back the old outlines.
        pipe_rotate_zones(angle / 100, w, h);
        if (zf_save_text(file(kPageLyt, g_pt.current).c_str()) < 0) set_error(kErrResource);
      } else {
        p->zone_state = 0;
      }
    } else if (p->zone_state == 1) {
      // Zones made by analysis are not turned; the page entered again below is analysed afresh.
      p->engine_zones = 0;
    }
  }
  pipe_binarize_page(g_pt.current, int32_t(p->smoothing), -1);
  pipe_save_page_bilevel();
  pipe_goto_page(g_pt.current);
  return 0;
}

// Kinds 1, 2 and 3 turn the page by 270, 180 and 90 degrees; any other kind records a rotation of
// 0 and returns -1.
int32_t pipe_autorotate(int32_t kind) {
  const int32_t angle = kind == 1 ? 27000 : kind == 2 ? 18000 : kind == 3 ? 9000 : 0;
  PageRecord* p = current();
  if (p) p->rotation = uint32_t(angle / 100);
  if (angle == 0) return -1;
  // The hook hears of the turn first, and pipe_rotate_page then gets 0 so that it leaves the zones
  // alone.
  if (g_host.rotate_zones) g_host.rotate_zones(kind);
  pipe_rotate_page(angle, 0);
  return 0;
}

// ---- page analysis ----

int32_t pipe_analyse_page(int32_t rebuild, int32_t detect) {
  // Analyses the current page. With rebuild the zone table is filled anew from the engine's zones;
  // with detect the orientation is looked for and the page turned before that.
  PageRecord* p = current();
  if (!p || !pbm_is_valid(g_page_bitmap)) return -1;
  end_mouse_op();
  const int32_t font = g_settings_record.font_type, language = g_settings_record.ocr_language;
  if (font == 0 || font == 1) set_value(48, font);
  int32_t run_mode = 0;
  if (language == 37 || (language >= 55 && language <= 57)) run_mode = 1;
  // The comma puts both assignments under the if, so these languages never look for the
  // orientation.
  if (language == 58 || language == 78 || language == 79) run_mode = 2, detect = 0;
  set_value(56, run_mode);
  if (rebuild) zt_reset_zones(p->engine_zones ? 0 : 1);
  if (detect) {
    progress_open(kTextDetectingOrientation, nullptr, kPhaseOrientation);
    if (g_host.set_language) g_host.set_language(language);
    set_value(49, 1);
  } else {
    set_value(49, 0);
  }
  give_page();
  // The engine runs only when it does not hold this page yet. The mark is set before a turn, so an
  // analysis nested in pipe_goto_page does not start it a second time.
  if (p->engine_zones != 1) {
    if (g_host.do_zones) g_host.do_zones();
    p->engine_zones = 1;
  }
  if (detect) {
    const int32_t found = g_host.orientation ? g_host.orientation() : 0;
    if (found >= 1 && found <= 3) {
      progress_open(kTextRotating, nullptr, kPhaseRotation);
      pipe_autorotate(found);
    }
    progress_close();
    // Fetched again because turning the page enters it anew.
    p = current();
  }
  // The bounding box of the zones kept starts from the widest range, so pages of any size fit.
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  if (rebuild && g_host.zone_count && g_host.read_zone && g_host.read_edge) {
    const int32_t count = g_host.zone_count();
    std::vector<int16_t> c(kPolyMaxCoords);
    for (int32_t z = 0; z < count; ++z) {
      int16_t box[4], kind = 0, edges = 0;
      int32_t type = -1;
      if (g_host.read_zone(z, box, &kind, &edges, &type) != 0 || type < 0 || type > 2) continue;
      // The box comes as left, right, top, bottom, not as two corner points.
      left = std::min<int32_t>(left, box[0]), right = std::max<int32_t>(right, box[1]);
      top = std::min<int32_t>(top, box[2]), bottom = std::max<int32_t>(bottom, box[3]);
      // Engine types 0, 1 and 2 become the first types of classes 1, 3 and 4.
      const int32_t zone_type = ztype_first_of_class(type == 0 ? 1 : type == 1 ? 3 : 4);
      if (zone_type < 0) continue;
      int32_t n = 0;
      // Each edge adds one point, its x0 and y, and the test keeps room for both values. An edge
      // that cannot be read ends the outline with the points found so far.
      for (int32_t e = 0; e < edges && n + 2 <= kPolyMaxCoords; ++e) {
        int16_t y, x0, x1;
        if (g_host.read_edge(z, e == 0, &y, &x0, &x1) != 0) break;
        c[size_t(n++)] = x0;
        c[size_t(n++)] = y;
      }
      n = zed_prepare_outline(c.data(), n);
      ZoneRuleResult rule;
      if (zed_check_zone(c.data(), n, zone_type, -1, &rule) < 0 ||
          zt_add_zone(nullptr, c.data(), n, zone_type, kind + 1, z, 0) < 0)
        set_value(103, z);
    }
  }
  p->zone_state = 1;
  p->engine_zones = 1;
  // This language gets a single zone of class 1 over the box around all zones found. With none
  // found left is still above right, and the table stays as it is.
  if (language == 58 && left <= right) {
    zt_reset_zones(1);
    const int16_t rect[4] = {int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    zt_add_zone(nullptr, rect, 4, ztype_first_of_class(1), 1, -1, 0);
  }
  // Dropping comes last, so that it also applies to the single zone made above.
  if (batch()) pipe_drop_zones_by_region(g_pipe_job.region);
  if (language == 79) pipe_drop_zones_by_region(1);
  changed();
  return 0;
}

void pipe_analyse_command() {
  PageRecord* p = current();
  if (!p) return beep();
  // Forgets the engine's analysis so that the command really repeats it instead of reading the old
  // zones again.
  p->engine_zones = 0;
  pipe_analyse_page(1, 0);
}

void pipe_add_full_page_zone(int32_t kind) {
  if (!pbm_is_valid(g_page_bitmap)) return;
  zt_reset_zones(1);
  // The last column and row are inside the zone: an image of 2550 by 3300 gives 0, 0, 2549, 3299.
  const int16_t rect[4] = {0, 0, int16_t(g_page_bitmap->width - 1), int16_t(g_page_bitmap->rows - 1)};
  // Kinds 1, 2 and 3 take classes 3, 1 and 4; any other kind gets type 1 itself.
  const int32_t type = kind == 1 ? ztype_first_of_class(3) : kind == 2 ? ztype_first_of_class(1)
                       : kind == 3 ? ztype_first_of_class(4) : 1;
  zt_add_zone(nullptr, rect, 4, type, 0, -1, 0);
}

// Region 0 keeps all zones, 1 drops those of class 3, and any other value drops classes 1 and 4.
// Zones whose class is not recognised stay.
void pipe_drop_zones_by_region(int32_t region) {
  if (region == 0 || !g_zone_table) return;
  const int32_t n = zt_count(g_zone_table);
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    ZoneEntry e = ze_read(g_zone_table, i);
    const int32_t c = class_of_type(e.type);
    const bool mark = region == 1 ? c == 3 : (c == 1 || c == 4);
    // The selection flag is cleared on the zones to keep as well, so an earlier selection does not
    // take them along in the delete.
    e.flags = uint16_t(mark ? e.flags | kZfSelected : e.flags & ~kZfSelected);
    ze_write(g_zone_table, i, e);
    any = any || mark;
  }
  // Called once after the loop, so the indexes do not shift while the zones are being marked.
  if (any) zed_delete_zones(nullptr, 0);
}
