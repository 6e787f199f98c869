// The page saves (see page_saving.h). Each entry point sets the save mode and the source
// flag, asks for the path when none is given, and builds the bitmap to save: a copy of the
// page's source bitmap, or the page's "cmp" or "mlt" file loaded again; reduce_bitmap and
// the job's resolution follow; the kit writes the file whole or not at all.
#include "platform/imaging/page_saving.h"

#include <algorithm>
#include <climits>

#include "platform/imaging/imaging_save.h"
#include "platform/imaging/imaging_write.h"

namespace {

// State shared by the saves. An entry point first calls isave_host, which refreshes the host, then
// sets the mode and the source flag; the helpers below read both without checking g_host, so they
// must run after that. The flag picks the source bitmap over the page's "mlt" file, and the path
// dialog may change it through a pointer.
IsaveHost* g_host = nullptr;
int32_t g_mode = kIsaveModeCurrent;
bool g_source = false;

// Setting 8 becomes kit value 59 in isave_jpeg_quality, which is JPEG quality 65.
constexpr int32_t kDefaultQuality = 8;  // the setting's default, 1..10

// A negative index or a host without a page callback yields an empty record. The upper bound is
// not checked here, so callers keep the index below page_count.
IsavePage page_of(int32_t i) { return g_host->page && i >= 0 ? g_host->page(i) : IsavePage{}; }

bool has_source(const IsavePage& p) { return p.depth_code != 0; }

// The host's loader takes precedence and receives the option. The kit's own loader has no use for
// it and reads the first page in RGB order.
int32_t load(const std::string& path, KitBitmap* bm, int32_t option) {
  if (g_host->load_image) return g_host->load_image(path, bm, option);
  return kit_load(path.c_str(), bm, 0, kKitRgb, 1);
}

// Callers of the saves see -1 whatever went wrong; the kit's code reaches the host through
// report_error alone.
int32_t refused(int32_t result, const std::string& path) {
  if (g_host->report_error) g_host->report_error(result, path);
  return -1;
}

void set_resolution(KitBitmap* bm, int32_t x, int32_t y) {
  bm->x_res = x;
  bm->y_res = y;
}

// The bitmap of one page of a multi-page save: a copy of the current page's source, or
// the page's "cmp" or "mlt" file.
int32_t page_bitmap(int32_t i, KitBitmap* bm) {
  const IsavePage p = page_of(i);
  // The flag covers the whole save, so it can be set while this page has no source. Such a page
  // falls through to its "mlt" file, and a page other than the current one uses "cmp" when its
  // source was saved.
  if (g_source && i == g_host->current && p.source && (p.source->flags & kKitAllocated)) return kit_copy(bm, p.source);
  return load(g_source && p.source_saved ? p.cmp : p.mlt, bm, 0);
}

int32_t save_all(const std::string& path, int32_t format) {
  // The current page's bilevel image is written out first, because the loop below reads pages back
  // from their files. A missing callback counts as success.
  if (!g_source && g_host->save_bilevel && g_host->save_bilevel(g_host->current) < 0)
    return refused(kKitWriteFailed, path);
  KitBitmapList list;
  int32_t r = kKitOk;
  for (int32_t i = 0; i < g_host->page_count && r >= 0; ++i) {
    // A successful insert leaves bm unallocated, so the kit_free at the end of the round releases
    // pixels just when a step failed. The first failure ends the loop and nothing is written.
    KitBitmap bm{};
    r = page_bitmap(i, &bm);
    if (r >= 0) r = reduce_bitmap(&bm, i, format);
    if (r >= 0) r = kit_list_insert(&list, &bm, i);
    kit_free(&bm);
  }
  if (r >= 0) r = kit_list_save(path.c_str(), &list, format, 0, isave_jpeg_quality(), nullptr);
  kit_list_destroy(&list);
  return r == kKitOk ? 0 : refused(r, path);
}

int32_t save_current(const std::string& path, int32_t format) {
  const int32_t cur = g_host->current;
  const IsavePage p = page_of(cur);
  // Zero means no override. Outside a batch the job's resolution is ignored.
  const int32_t job_res = g_host->job.batch ? g_host->job.resolution : 0;
  KitBitmap bm{};
  KitSaveOptions options = kit_default_save_options();
  const KitSaveOptions* pass = nullptr;
  int32_t r;
  if (g_source) {
    r = p.source ? kit_copy(&bm, p.source) : kKitBadArgument;
    if (r >= 0) r = reduce_bitmap(&bm, cur, format);
    // reduce_bitmap has just stamped the page's resolution, so the source's own values are put
    // back, which may differ in x and y.
    if (r >= 0) set_resolution(&bm, p.source->x_res, p.source->y_res);
    // The depth is tested after reduce_bitmap because a batch job may have changed it, for example
    // from 24 bits to 8.
    if (r >= 0 && format == kKitSaveTiff && bm.bits_per_pixel == 8) {
      options.flags |= kKitSaveGrey;
      pass = &options;
    }
  } else {
    r = g_host->save_bilevel && g_host->save_bilevel(cur) < 0 ? kKitWriteFailed : kKitOk;
    if (r >= 0) r = load(p.mlt, &bm, 0);
    if (r >= 0) r = reduce_bitmap(&bm, cur, format);
  }
  // This must come last: a 300 dpi source reduced to 200 was stamped 300 again above, and the file
  // has to state 200.
  if (r >= 0 && job_res != 0) set_resolution(&bm, job_res, job_res);
  if (r >= 0) r = kit_save_file(path.c_str(), &bm, format, 0, isave_jpeg_quality(), pass);
  kit_free(&bm);
  return r == kKitOk ? 0 : refused(r, path);
}

// The destructor restores the cursor on each way out of a save. It is created after the path
// dialog, so the dialog itself does not run under the wait cursor.
struct WaitCursor {
  WaitCursor() {
    if (g_host->wait_cursor) g_host->wait_cursor(true);
  }
  ~WaitCursor() {
    if (g_host->wait_cursor) g_host->wait_cursor(false);
  }
};

}  // namespace

// The pointer is kept, not owned, so the host must outlive its use here or be replaced by null.
void isave_set_host(IsaveHost* host) { g_host = host; }
IsaveHost* isave_host() {
  if (g_host && g_host->refresh) g_host->refresh(g_host);
  return g_host;
}
// Flag and mode keep the values of the latest save until the next entry point sets them.
bool isave_source_flag() { return g_source; }
int32_t isave_save_mode() { return g_mode; }

// Turns a list of corners into a closed outline of horizontal and vertical edges: after each
// vertex comes a point with the next vertex's x and the same y. (2,2) and (20,10) become (2,2),
// (20,2), (20,10), (2,10), (2,2), a rectangle. An empty list stays empty.
std::vector<KitPoint> isave_vertices_polygon(const std::vector<KitPoint>& v) {
  std::vector<KitPoint> poly;
  for (size_t k = 0; k < v.size(); ++k) {
    poly.push_back(v[k]);
    poly.push_back({v[(k + 1) % v.size()].x, v[k].y});
  }
  if (!v.empty()) poly.push_back(v.front());
  return poly;
}

// Type indexes other than 2 and 3, including ones out of range, give TIFF.
int32_t isave_kit_format(int32_t type_index) {
  return type_index == 2 ? kKitSavePcx : type_index == 3 ? kKitSaveJpeg : kKitSaveTiff;
}

int32_t isave_jpeg_quality() {
  // In a batch the job's factor is already a kit value and is passed on unmapped.
  if (g_host && g_host->job.batch) return g_host->job.qfactor;
  int32_t q = g_host && g_host->qfactor ? *g_host->qfactor : kDefaultQuality;
  // A setting out of range is also corrected in the host's own variable, so later reads find 8.
  if (q < 1 || q > 10) {
    q = kDefaultQuality;
    if (g_host && g_host->qfactor) *g_host->qfactor = q;
  }
  // Maps 1..10 onto 255..2, where a higher setting means a finer picture: 1 gives 28 and so 255, 8
  // gives 224 and so 59, 10 gives 281 and so 2.
  const int32_t t = 253 * q / 9;
  return t >= 282 ? 2 : std::min(283 - t, 255);
}

// Works in place, and the caller still owns and frees bm after a failure. The order matters: an
// enlarged page is halved first, so that the job's scaling starts from the true resolution, and
// the depth is changed last, on the final pixels.
int32_t reduce_bitmap(KitBitmap* bm, int32_t page, int32_t /*kit_format*/) {
  if (!bm || !(bm->flags & kKitAllocated) || !g_host) return kKitBadArgument;
  const IsavePage p = page_of(page);
  int32_t r = kKitOk;
  int32_t res = p.resolution;
  if (p.enlarged) {
    r = kit_resize_averaged(bm, bm->width / 2, bm->height / 2);
    res = p.resolution / 2;
  }
  if (r < 0) return r;
  // Tested after the halving, so a page without a stated resolution counts as 300 either way.
  if (res == 0) res = 300;
  set_resolution(bm, res, res);
  const IsaveJob& job = g_host->job;
  if (!job.batch) return kKitOk;
  if (job.resolution != 0 && job.resolution != res) {
    // The factor 4096 keeps the fraction through the integer division: 2480 pixels from 300 to 200
    // dpi give 33860, then 1653, where dividing first would give 1600. 64 bits hold the products.
    const int64_t w = int64_t(bm->width) * 4096 / res * job.resolution / 4096;
    const int64_t h = int64_t(bm->height) * 4096 / res * job.resolution / 4096;
    // Very small sizes can round down to nothing: 1 pixel from 300 to 100 dpi gives 0, which is
    // refused here.
    if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) return kKitBadImage;
    r = kit_resize_averaged(bm, int32_t(w), int32_t(h));
    if (r < 0) return r;
  }
  if (job.depth_code == 1 && bm->bits_per_pixel != 1) {
    // Option 0x70000: black below mid-grey, the kit's half-brightness threshold.
    KitBitmap bilevel{};
    r = kit_copy_1bit(&bilevel, bm);
    if (r < 0) return r;
    // The old pixels are freed only once the copy has succeeded. The assignment then hands the new
    // ones to bm, so bilevel must not be freed.
    kit_free(bm);
    *bm = bilevel;
  } else if (job.depth_code == 2) {
    r = kit_convert_bits(bm, 8);  // keeps an 8-bit grey bitmap as it is
  } else if (job.depth_code == 3 && bm->bits_per_pixel != 24) {
    r = kit_convert_bits(bm, 24);
  }
  return r < 0 ? r : kKitOk;
}

int32_t isave_save_pages(int32_t mode, const char* path, int32_t kit_format) {
  if (!isave_host()) return -1;
  g_mode = mode;
  g_source = false;
  if (g_host->page_count <= 0 || g_host->current < 0) return -1;
  const int32_t first = mode == kIsaveModeAll ? 0 : g_host->current;
  const int32_t last = mode == kIsaveModeAll ? g_host->page_count - 1 : g_host->current;
  // One page with a source is enough to make the whole save use sources; page_bitmap sorts out the
  // pages without one.
  for (int32_t i = first; i <= last; ++i) g_source = g_source || has_source(page_of(i));
  std::string where;
  int32_t format = kit_format;
  if (path) {
    where = path;
    // A bilevel save to a given path starts from the "mlt" file instead of thresholding the
    // source. With the dialog, ask_path decides the flag itself.
    if (format == kKitSaveTiffBilevel) g_source = false;
  } else if (!g_host->ask_path || !g_host->ask_path(mode, &g_source, &where, &format)) {
    return -1;
  }
  WaitCursor wait;
  return mode == kIsaveModeAll ? save_all(where, format) : save_current(where, format);
}

int32_t isave_current_page_as(const char* path, int32_t kit_format) {
  return isave_save_pages(kIsaveModeCurrent, path, kit_format);
}
int32_t isave_all_pages_as(const char* path, int32_t kit_format) {
  return isave_save_pages(kIsaveModeAll, path, kit_format);
}
int32_t isave_page_callback() {
  IsaveHost* host = isave_host();
  if (!host || !host->page_image_path) return -1;
  const std::string path = host->page_image_path();
  return isave_current_page_as(path.c_str(), kKitSaveTiff);
}
int32_t isave_current_page_dialog() { return isave_save_pages(kIsaveModeCurrent, nullptr, 0); }
int32_t isave_all_pages_dialog() { return isave_save_pages(kIsaveModeAll, nullptr, 0); }

int32_t isave_graphics_dialog() {
  if (!isave_host()) return -1;
  g_mode = kIsaveModeGraphics;
  g_source = false;
  if (g_host->page_count <= 0 || g_host->current < 0) return -1;
  const IsavePage p = page_of(g_host->current);
  // Stricter than in isave_save_pages: the zones are cut straight from the bitmap, so it must be
  // in memory, not just known to exist.
  g_source = has_source(p) && p.source && (p.source->flags & kKitAllocated);
  const std::vector<std::vector<KitPoint>> zones =
      g_host->graphic_zones ? g_host->graphic_zones() : std::vector<std::vector<KitPoint>>{};
  if (zones.empty()) {  // nothing to save: the box would be empty
    if (g_host->beep) g_host->beep();
    return -1;
  }
  std::string where;
  int32_t format = kKitSaveTiff;
  if (!g_host->ask_path || !g_host->ask_path(kIsaveModeGraphics, &g_source, &where, &format)) return -1;
  WaitCursor wait;
  KitBitmap temp{};
  // src borrows the page's bitmap or points at temp, which this function owns; temp is freed in
  // both cases.
  const KitBitmap* src = p.source;
  int32_t r = kKitOk;
  if (!g_source) {
    r = g_host->save_bilevel && g_host->save_bilevel(g_host->current) < 0 ? kKitWriteFailed : kKitOk;
    if (r >= 0) r = load(p.mlt, &temp, 0);
    src = &temp;
  }
  // Kept now because temp is freed, and reduce_bitmap restamps the picture, before these values
  // are put back.
  const int32_t src_x_res = r >= 0 ? src->x_res : 0, src_y_res = r >= 0 ? src->y_res : 0;
  KitRegion region;
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (size_t z = 0; z < zones.size() && r >= 0; ++z) {
    const std::vector<KitPoint>& v = zones[z];
    if (v.empty()) continue;
    const std::vector<KitPoint> poly = isave_vertices_polygon(v);
    // The vertices alone give the box, since the corners added to the outline reuse their x and y
    // values.
    for (const KitPoint& q : v) {
      x0 = std::min(x0, q.x);
      y0 = std::min(y0, q.y);
      x1 = std::max(x1, q.x);
      y1 = std::max(y1, q.y);
    }
    // The first polygon replaces the region, which also sets it up for this bitmap; later zones
    // are added to it.
    r = kit_region_set_polygon(&region, src, poly.data(), int32_t(poly.size()),
                               region.mask.empty() ? kKitRegionReplace : kKitRegionAdd);
  }
  KitBitmap picture{};
  // The box holds the outline's pixels, as the region does.
  if (r >= 0) r = kit_copy_rect(&picture, src, &region, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 0xFFFFFF);
  // Region and temp may go only after the copy, which reads both. The picture holds its own pixels
  // from here on.
  kit_region_free(&region);
  kit_free(&temp);
  if (r >= 0) r = reduce_bitmap(&picture, g_host->current, format);
  if (r >= 0) set_resolution(&picture, src_x_res, src_y_res);
  if (r >= 0) r = kit_save_file(where.c_str(), &picture, format, 0, isave_jpeg_quality(), nullptr);
  kit_free(&picture);
  return r == kKitOk ? 0 : refused(r, where);
}
