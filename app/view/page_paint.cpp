// The page view's portable half: inputs, zoom helpers, warnings owed once per page, the paint
// plan (image rectangle of a view rectangle, aligned to whole bytes) and the row loop over
// the row scalers.
#include "app/view/page_paint.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/view/row_scale.h"
#include "app/zones/zone_view.h"

// Turns a view rectangle into scaled one-bit rows handed to a blitter. pv_set_page stores the page
// and pv_take_page_size copies its size into the view globals; once pv_set_zoom has set the
// divisors and offsets, pv_plan_paint works out the part to draw and pv_paint_rows or
// pv_paint_blank draws it. Plan and row loop read the same zoom globals, so these must not change
// in between. Zoom helpers that try another mode end by setting g_zoom_mode's again.
int32_t g_view_row_bytes = 0;
int32_t g_view_painted = 0;
int16_t g_view_mark_size = 5;
uint8_t g_paint_busy = 0;

namespace {

PvPage g_page;
// Warnings already shown for the current page (bit 0: index 21, bit 1: index 22).
int32_t g_warned = 0;

}  // namespace

// Copies only the pointers, so the bitmap must stay alive while it is the current page.
void pv_set_page(const PvPage& page) {
  g_page = page;
  g_warned = 0;
}

const PvPage& pv_page() { return g_page; }

// Nothing here keeps the new bitmap: it belongs to the caller.
PageBitmap* pv_page_from_kit(const KitBitmap* kb) {
  if (!kb || !(kb->flags & kKitAllocated) || kb->bits_per_pixel != 1) return nullptr;
  PageBitmap* bm = pbm_create(kb->x_res > 0 ? kb->x_res : 300, kb->width, kb->height, 0);
  if (!bm) return nullptr;
  // The kit keeps its palette: entry 0 black means a set bit is white.
  const bool inverted = kb->palette[0][0] == 0 && kb->palette[0][1] == 0 && kb->palette[0][2] == 0;
  std::vector<uint8_t> row(size_t(kb->bytes_per_line));
  for (int32_t r = 0; r < kb->height; ++r) {
    kit_get_row(kb, r, row.data(), kb->bytes_per_line);
    if (inverted)
      for (auto& b : row) b = uint8_t(~b);
    pbm_put_row(bm, r, row.data());
  }
  return bm;
}

// 800 x 600 pixels on 320 x 240 mm give 600 * 8 * 320 / (240 * 800) = 8, square pixels.
int32_t pv_aspect_from(int32_t horz_res, int32_t vert_res, int32_t horz_size_mm, int32_t vert_size_mm) {
  const int64_t den = int64_t(vert_size_mm) * horz_res;
  const int64_t a = den == 0 ? 0 : int64_t(vert_res) * 8 * horz_size_mm / den;
  return a == 0 ? 1 : int32_t(a);
}

// The centre must be read under the old mode's divisors, before the new ones are set. From '1' to
// '2' with an 800-pixel canvas and scroll 1000, image x 1400 becomes view x 2800 and the scroll
// 2400.
void pv_zoom_keep_centre(int32_t* scroll_x, int32_t* scroll_y, char old_mode, char new_mode) {
  pv_set_zoom(old_mode);
  const int32_t px = pv_view_to_image_x(g_canvas_w / 2 + *scroll_x);
  const int32_t py = pv_view_to_image_y(g_canvas_h / 2 + *scroll_y);
  pv_set_zoom(new_mode);
  *scroll_x = std::max(pv_image_to_view_x(px) - g_canvas_w / 2, 0);
  *scroll_y = std::max(pv_image_to_view_y(py) - g_canvas_h / 2, 0);
  pv_set_zoom(g_zoom_mode);
}

bool pv_zoom_50_offered() {
  pv_set_zoom('w');
  const bool offered = g_zoom_div_x > 16;
  pv_set_zoom(g_zoom_mode);
  return offered;
}

bool pv_zoom_200_offered() {
  return int64_t((g_view_page_w + 7) / 8) * g_view_page_h < 1250000 && g_view_page_w < 8192;
}

int32_t pv_take_page_size() {
  PageBitmap* bm = g_page.bitmap;
  if (bm && pbm_is_valid(bm)) {
    g_view_page_w = int16_t(pbm_width(bm));
    g_view_page_h = int16_t(pbm_rows(bm));
    g_view_page_dpi = int16_t(g_page.resolution);
    g_view_row_bytes = pbm_bytes_per_row(bm);
  } else {
    g_view_page_w = 2500, g_view_page_h = 3500, g_view_page_dpi = 300;
  }
  // A 9,000-pixel row takes 1,125 bytes: within 2,048 at mode '1', but over the 1,024 allowed at
  // '2'.
  if (g_view_row_bytes > kPvRowBufferBytes || (g_view_row_bytes > kPvRowBufferBytes / 2 && g_zoom_mode == '2')) {
    if (g_warned & 1) return 0;
    g_warned |= 1;
    return 21;
  }
  if (g_view_page_w == 0 || g_view_page_h == 0) {
    if (g_warned & 2) return 0;
    g_warned |= 2;
    return 22;
  }
  return 0;
}

PvPaintPlan pv_plan_paint(int32_t x, int32_t y, int32_t w, int32_t h) {
  PvPaintPlan p;
  const int32_t W = g_view_page_w, H = g_view_page_h;
  w = std::min<int32_t>(w, g_canvas_w);
  h = std::min<int32_t>(h, g_canvas_h);
  if (w <= 0 || h <= 0) {
    p.cols = W, p.first_row = 0, p.end_row = H;
    p.dest_x = g_view_off_x, p.dest_y = g_view_off_y, p.dest_w = g_view_zoomed_w, p.dest_h = g_view_zoomed_h;
    return p;
  }
  int32_t ix = pv_view_to_image_x(x), iy = pv_view_to_image_y(y);
  // Subtracting the conversion of 0 cancels the view offset and leaves a length.
  int32_t iw = pv_view_to_image_x(w + 2) - pv_view_to_image_x(0);
  int32_t ih = pv_view_to_image_y(h + 2) - pv_view_to_image_y(0);
  p.partial = 1;
  if (ix >= W || iy >= H || ix + iw <= 0 || iy + ih <= 0) {
    p.visible = 0;
    return p;
  }
  if (ix < 0) iw += ix, ix = 0;
  if (iy < 0) ih += iy, iy = 0;
  // Clipping negative origins first keeps ix % 8 in 0 to 7, and iw must grow before ix drops:
  // column 42 with 204 columns becomes 40 with 206.
  iw += ix % 8;
  ix -= ix % 8;
  iw = std::min(iw, W - ix);
  ih = std::min(ih, H - iy);
  p.first_col = ix, p.cols = iw, p.first_row = iy, p.end_row = iy + ih;
  p.dest_x = pv_image_to_view_x(ix), p.dest_y = pv_image_to_view_y(iy);
  p.dest_w = pv_image_to_view_x(iw) - pv_image_to_view_x(0);
  p.dest_h = pv_image_to_view_y(ih) - pv_image_to_view_y(0);
  // Makes the first row pass the test in pv_paint_rows whatever its number: row 102 gives 815, and
  // 8 * 102 = 816.
  p.accumulator = 8 * iy - 1;
  return p;
}

int32_t pv_paint_rows(const PvPaintPlan& plan, PageBitmap* bitmap, const PvRowBlit& blit) {
  if (!plan.visible || !bitmap || !pbm_is_valid(bitmap)) return 0;
  const char mode = g_zoom_mode;
  const int32_t limit = mode == '2' ? kPvRowBufferBytes / 2 : kPvRowBufferBytes;
  const int32_t start = plan.first_col / 8;
  // The limit counts from the page's left edge, not from first_col, so start is taken off it.
  const int32_t cols = std::min(plan.cols, (limit - start) * 8);
  const int32_t row_bytes = pbm_bytes_per_row(bitmap);
  if (cols <= 0 || start >= row_bytes) return 0;
  const int32_t copy = std::min((cols + 7) / 8, row_bytes - start);
  // Room for the doubled row and the word padding of a one-row bitmap.
  uint8_t buffer[kPvRowBufferBytes + 16];
  int32_t acc = plan.accumulator, y = plan.dest_y, drawn = 0;
  for (int32_t r = plan.first_row; r < plan.end_row; ++r) {
    // With a divisor of 16, acc goes from -1 to 15 after row 0, so row 1 (8) is skipped and row 2
    // (16) is drawn.
    if (8 * r < acc) continue;
    const uint8_t* row = pbm_row(bitmap, r);
    if (!row) break;
    std::memcpy(buffer, row + start, size_t(copy));
    acc += g_zoom_div_y;
    int32_t bytes = 0;
    switch (mode) {
      case '1': bytes = (cols + 7) / 8; break;
      case '2': bytes = pv_row_double(buffer, cols); break;
      case '5': bytes = pv_row_halve(buffer, cols); break;
      default: bytes = pv_row_reduce(buffer, cols, g_zoom_div_x); break;
    }
    // Clears the pixels right of the last column: cols % 8 = 3 leaves the mask 0xE0.
    if (mode == '1' && cols % 8) buffer[bytes - 1] = uint8_t(buffer[bytes - 1] & (0xFF00 >> (cols % 8)));
    // A shrunk row leaves unscaled source bytes behind its output, which must not reach the
    // blitter.
    std::memset(buffer + bytes, 0, sizeof buffer - size_t(bytes));
    const int32_t width = std::min(plan.dest_w, 8 * bytes);
    // Counted before the blit, so the row at which the blitter stops the loop is included.
    ++drawn;
    if (blit(buffer, bytes, plan.dest_x, y, width) < 0) break;
    if (mode == '2') {
      if (blit(buffer, bytes, plan.dest_x, y + 1, width) < 0) break;
      y += 2;
    } else {
      y += 1;
    }
  }
  return drawn;
}

void pv_paint_blank(const PvPaintPlan& plan, const PvRowBlit& blit) {
  if (!plan.visible || plan.dest_w <= 0) return;
  const int32_t bytes = (plan.dest_w + 7) / 8;
  // Clear bits are paper, since 1 is black in the page bitmap.
  std::vector<uint8_t> blank(size_t(bytes) + 2, 0);
  for (int32_t y = plan.dest_y; y < plan.dest_y + plan.dest_h; ++y)
    if (blit(blank.data(), bytes, plan.dest_x, y, plan.dest_w) < 0) break;
}
