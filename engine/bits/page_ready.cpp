// Page preparation: see page_ready.h. Rows are read from memory through a row reader over
// the caller's pixels; the grey copy is the only full-size page made besides the bits.
#include "engine/bits/page_ready.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/large_pages.h"
#include "engine/bits/bitimage.h"
#include "engine/bits/ground_binarize.h"

namespace {

// Cursor over the caller's pixels, which it does not own. `stride` is the step between rows,
// `bytes` the part copied from each, `next` the row to deliver next.
struct MemoryRows {
  const uint8_t* pixels;
  int32_t stride, rows, bytes, next;
};

// Mode 0 rewinds to the first row, so a page can be read in several passes; other modes go on from
// the last row. Returns -1 once the rows are used up.
int32_t ZEL_CALL read_rows(void* source, int32_t mode, void* row) {
  MemoryRows* s = static_cast<MemoryRows*>(source);
  if (mode == 0) s->next = 0;
  if (s->next >= s->rows) return -1;
  std::memcpy(row, s->pixels + static_cast<size_t>(s->next) * static_cast<size_t>(s->stride), size_t(s->bytes));
  ++s->next;
  return 0;
}

void* ZEL_CALL heap_alloc(uint32_t size) { return lp_calloc(1, size); }
int32_t ZEL_CALL heap_free(void* block) {
  std::free(block);
  return 0;
}

// Bytes per pixel, or 0 for a type that is neither grey nor colour, which pr_prepare uses to
// refuse it. Type 0, one bit per pixel, is handled apart.
int32_t pixel_bytes(int32_t type) { return type == 1 ? 1 : type == 2 || type == 3 ? 3 : 0; }

// A grey (type 1) or colour page binarised per region into bits of bm_stride_for(width).
bool ground(const uint8_t* pixels, int32_t type, int32_t width, int32_t rows, int32_t stride,
            std::vector<uint8_t>* bits) {
  MemoryRows src{pixels, stride, rows, width * pixel_bytes(type), 0};
  bits->assign(static_cast<size_t>(bm_stride_for(width)) * static_cast<size_t>(rows), 0);
  return bin_ground_page(heap_alloc, heap_free, read_rows, &src, type, width, rows, bits->data()) == 0;
}

// A bit page is measured as it is. A grey or colour page is binarised first to be measured, and if
// the plan scales it, the grey is enlarged and binarised anew, so the first bits serve only the
// measurement.
bool prepare(const PageInput& in, ReadyPage* out) {
  const int32_t w = in.width, h = in.rows;
  if (in.type == 0) {
    const TextSize size = ts_measure(in.pixels, w, h, in.stride);
    out->plan = ts_plan(size, w, h, in.resolution, in.stated, false);
    if (out->plan.num != out->plan.den) {
      out->bits = ts_enlarge_page(in.pixels, 0, w, h, in.stride, out->plan);
      if (out->bits.empty()) return false;
    } else {
      // Rows move from the caller's stride to bm_stride_for(w). Only the bytes holding pixels are
      // copied, 2 for a width of 10, and the rest of each row stays 0.
      const size_t stride = size_t(bm_stride_for(w)), take = size_t((w + 7) / 8);
      out->bits.assign(stride * size_t(h), 0);
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(&out->bits[size_t(y) * stride], in.pixels + size_t(y) * size_t(in.stride), take);
    }
  } else {
    // Grey with dithered text smoothed, binarised, measured.
    std::vector<uint8_t> grey(static_cast<size_t>(w) * static_cast<size_t>(h));
    MemoryRows src{in.pixels, in.stride, h, w * pixel_bytes(in.type), 0};
    if (bin_grey_page(heap_alloc, heap_free, read_rows, &src, in.type, w, h, grey.data()) != 0) return false;
    if (!ground(grey.data(), 1, w, h, w, &out->bits)) return false;
    const TextSize size = ts_measure(out->bits.data(), w, h, bm_stride_for(w));
    out->plan = ts_plan(size, w, h, in.resolution, in.stated, true);
    if (out->plan.num != out->plan.den) {
      // Swapping with an empty vector really frees the memory, where clear() would keep it. Bits
      // and grey each go as soon as they are used up, to hold down the peak.
      std::vector<uint8_t>().swap(out->bits);
      std::vector<uint8_t> large = ts_enlarge_page(grey.data(), 1, w, h, w, out->plan);
      std::vector<uint8_t>().swap(grey);
      const int32_t w2 = ts_scaled(w, out->plan), h2 = ts_scaled(h, out->plan);
      if (large.empty()) return false;
      // The enlarged grey is not needed afterwards: binarised in place, not from a copy.
      out->bits.assign(static_cast<size_t>(bm_stride_for(w2)) * static_cast<size_t>(h2), 0);
      if (bin_ground_grey(heap_alloc, heap_free, large.data(), w2, h2, out->bits.data()) != 0) return false;
    }
  }
  out->width = ts_scaled(w, out->plan);
  out->rows = ts_scaled(h, out->plan);
  out->stride = bm_stride_for(out->width);
  out->resolution = out->plan.resolution;
  return true;
}

}  // namespace

// Returns 0 for a resolution not to be relied on. A display density of 96 gives 0, while 150 is
// kept if it lies within the limits.
int32_t pr_stated_resolution(int32_t x_res, bool display_density) {
  if (pr_impossible_resolution(x_res)) return 0;
  if (display_density && x_res < 150) return 0;
  return x_res;
}

bool pr_impossible_resolution(int32_t x_res) { return x_res < kPrMinResolution || x_res > kPrMaxResolution; }

// Undoes the plan's scale: 300 after an enlargement of 2/1 gives 150. The product is formed in 64
// bits, and a num of 0 counts as 1 to avoid dividing by zero.
int32_t pr_source_resolution(const ReadyPage& page) {
  const int32_t num = page.plan.num > 0 ? page.plan.num : 1;
  return static_cast<int32_t>(int64_t(page.resolution) * page.plan.den / num);
}

bool pr_prepare(const PageInput& in, ReadyPage* out) {
  *out = ReadyPage();
  bool ok = in.pixels && in.width > 0 && in.rows > 0 && (in.type == 0 || pixel_bytes(in.type) > 0) &&
            in.stride >= (in.type == 0 ? (in.width + 7) / 8 : in.width * pixel_bytes(in.type));
  try {
    ok = ok && prepare(in, out);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // A failed prepare may already have set the plan or some bits, so the caller gets an empty page
  // instead of a half-filled one.
  if (!ok) *out = ReadyPage();
  return ok;
}
