// Field image preparation: grey filters, adaptive binarisation, straightening, ruling
// structures by run smoothing and component sizes, the text-band mask.
#include "engine/fieldreader/fld_prepare.h"

#include <cstdlib>
#include <cstring>

#include "engine/fieldreader/fld_straighten.h"
#include "engine/fieldreader/fld_types.h"
#include "engine/base/err.h"
#include "engine/base/record_pool.h"
#include "engine/pageanalysis/band_separate.h"
#include "engine/bits/binarize.h"
#include "engine/bits/bitimage.h"
#include "engine/bits/grey_filter.h"
#include "engine/bits/run_morph.h"
#include "engine/bits/runs.h"

namespace {

int32_t fail(int32_t code) {
  err_report(kModField, kSevError, code);
  return -1;
}

// Blocks of the run's allocator, freed together when the holder goes.
class Blocks {
 public:
  explicit Blocks(const AllocatorTable* at) : at_(at) {}
  ~Blocks() {
    for (int32_t i = 0; i < n_; ++i) eng_block_free(at_, held_[i]);
  }
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;
  uint8_t* get(int64_t bytes) {
    if (n_ == kMax || bytes >= (int64_t{1} << 30)) return nullptr;
    void* p = eng_block_alloc(at_, static_cast<int32_t>(bytes > 0 ? bytes : 1));
    if (p != nullptr) held_[n_++] = p;
    return static_cast<uint8_t*>(p);
  }

 private:
  static constexpr int32_t kMax = 8;
  const AllocatorTable* at_;
  void* held_[kMax] = {};
  int32_t n_ = 0;
};

void* ZEL_CALL heap_alloc(uint32_t size) { return std::malloc(size ? size : 1); }
int32_t ZEL_CALL heap_free(void* p) {
  std::free(p);
  return 0;
}

int64_t image_bytes(int32_t rows, int32_t bpr) { return static_cast<int64_t>(rows) * bpr; }

// Component filter: erases components whose height (or width) is at most the limit.
struct SizeLimit {
  int32_t limit;
  bool by_width;
};
int32_t erase_small(void* user, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t) {
  const SizeLimit* s = static_cast<const SizeLimit*>(user);
  const int32_t extent = s->by_width ? x1 - 1 - x0 : y1 - 1 - y0;
  return extent <= s->limit ? 1 : 0;
}

// One stroke pass: `across` widens the ink across the strokes, `drop`/`lengthen` work
// along them, components not longer than the limit are kept in w.
int32_t drop_long_strokes(const AllocatorTable* at, uint8_t* w, int32_t rows, int32_t cols, int32_t bpr,
                          int32_t limit, bool vertical) {
  Blocks blocks(at);
  const int64_t n = image_bytes(rows, bpr);
  uint8_t* s = blocks.get(n);
  uint8_t* t = blocks.get(n);
  if (s == nullptr || t == nullptr) return -1;
  std::memcpy(s, w, static_cast<size_t>(n));
  std::memcpy(t, w, static_cast<size_t>(n));
  auto across = vertical ? bm_dilate_rows : bm_dilate_cols;
  auto drop = vertical ? bm_drop_short_runs_cols : bm_drop_short_runs_rows;
  auto lengthen = vertical ? bm_dilate_cols : bm_dilate_rows;
  if (across(at, 2, t, bpr, 0, cols, 0, rows) != 0 || drop(at, 32, t, bpr, 0, cols, 0, rows) != 0 ||
      lengthen(at, 16, t, bpr, 0, cols, 0, rows) != 0)
    return -1;
  bm_and(t, w, rows, bpr);
  SizeLimit size{limit, !vertical};
  RecordPool* list = bm_components_from_runs(at, t, bpr, 0, cols, 0, rows, 0, erase_small, &size);
  if (list == nullptr) return -1;
  pool_destroy(list);
  bm_and_not(w, t, rows, bpr);
  if (across(at, 2, w, bpr, 0, cols, 0, rows) != 0) return -1;
  bm_and(w, s, rows, bpr);
  return 0;
}

// out = o & before & ~after, ORed into `acc` when `accumulate`.
void removed(const uint8_t* o, const uint8_t* before, const uint8_t* after, int64_t n, uint8_t* out,
             bool accumulate) {
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t gone = static_cast<uint8_t>(o[i] & before[i] & ~after[i]);
    out[i] = accumulate ? static_cast<uint8_t>(out[i] | gone) : gone;
  }
}

}  // namespace

int32_t ZEL_CALL fld_grey_row_reader(void* source, int32_t mode, void* row) {
  FldGreyRows* g = static_cast<FldGreyRows*>(source);
  if (mode == 0) g->next = 0;
  if (g->next >= g->rows) return -1;
  std::memcpy(row, g->grey + static_cast<size_t>(g->next) * g->row_bytes, static_cast<size_t>(g->row_bytes));
  ++g->next;
  return 0;
}

int32_t fld_binarise(const uint8_t* grey, int32_t rows, int32_t cols, uint8_t* bits) {
  FldGreyRows src{rows, cols, 1, grey, 0};
  uint8_t* out = nullptr;
  int32_t scale = 1;
  if (bin_make_page_bitmap(0, 0, 248, 0, 1, heap_alloc, heap_free, fld_grey_row_reader, &src, 1, rows, cols, &out,
                           &scale) != 0 ||
      out == nullptr)
    return -1;
  std::memcpy(bits, out, static_cast<size_t>(image_bytes(rows, bm_stride_for(cols))));
  heap_free(out);
  return 0;
}

int32_t fld_grey_open3(const AllocatorTable* at, uint8_t* grey, int32_t rows, int32_t cols) {
  Blocks blocks(at);
  uint8_t* tmp = blocks.get(static_cast<int64_t>(rows) * cols);
  if (tmp == nullptr) return fail(1);
  if (gf_max3_cols(grey, rows, cols, tmp) != 0 || gf_min3_cols(tmp, rows, cols, grey) != 0) return -1;
  return 0;
}

int32_t fld_grey_background(const AllocatorTable* at, uint8_t* grey, int32_t rows, int32_t cols) {
  Blocks blocks(at);
  const int64_t n = static_cast<int64_t>(rows) * cols;
  uint8_t* a = blocks.get(n);
  uint8_t* b = blocks.get(n);
  if (a == nullptr || b == nullptr) return fail(1);
  if (gf_min3_rows(grey, rows, cols, a) != 0 || gf_min3_cols(a, rows, cols, b) != 0 ||
      gf_max_cols(23, b, rows, cols, a) != 0 || gf_min_cols(23, a, rows, cols, grey) != 0)
    return -1;
  return 0;
}

int32_t fld_drop_tall_cols(const AllocatorTable* at, uint8_t* w, int32_t rows, int32_t cols, int32_t bpr,
                           int32_t limit) {
  return drop_long_strokes(at, w, rows, cols, bpr, limit, true);
}

int32_t fld_drop_wide_rows(const AllocatorTable* at, uint8_t* w, int32_t rows, int32_t cols, int32_t bpr,
                           int32_t limit) {
  if (drop_long_strokes(at, w, rows, cols, bpr, limit, false) != 0) return fail(1);
  return 0;
}

int32_t fld_line_masks(const AllocatorTable* at, int32_t type, uint8_t* w, uint8_t* h, uint8_t* bg, int32_t rows,
                       int32_t cols, int32_t bpr) {
  Blocks blocks(at);
  const int64_t n = image_bytes(rows, bpr);
  uint8_t* o = blocks.get(n);
  uint8_t* before = blocks.get(n);
  if (o == nullptr || before == nullptr) return fail(1);
  std::memcpy(o, w, static_cast<size_t>(n));
  bm_or(w, bg, rows, bpr);
  // bg collects the vertical structures from here on.
  std::memcpy(before, w, static_cast<size_t>(n));
  if (fld_drop_tall_cols(at, w, rows, cols, bpr, 96) != 0) return fail(53);
  removed(o, before, w, n, bg, false);
  std::memcpy(before, w, static_cast<size_t>(n));
  if (fld_drop_wide_rows(at, w, rows, cols, bpr, type == 1 ? 64 : 40) != 0) return fail(52);
  removed(o, before, w, n, h, false);
  std::memcpy(before, w, static_cast<size_t>(n));
  if (fld_drop_tall_cols(at, w, rows, cols, bpr, 36) != 0) return fail(53);
  removed(o, before, w, n, bg, true);
  return 0;
}

namespace {

// 3 x 3 neighbourhood, byte by byte with the neighbouring bits shifted in: any black
// (dilation) or all black (erosion). Beyond the row's ends white; rows beyond the top and
// bottom are left out.
void neighbourhood3x3(const uint8_t* in, int32_t rows, int32_t bpr, uint8_t* out, bool all) {
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* dst = out + static_cast<size_t>(r) * bpr;
    std::memset(dst, all ? 0xFF : 0, static_cast<size_t>(bpr));
    for (int32_t rr = r - 1; rr <= r + 1; ++rr) {
      if (rr < 0 || rr >= rows) continue;
      const uint8_t* src = in + static_cast<size_t>(rr) * bpr;
      for (int32_t k = 0; k < bpr; ++k) {
        const uint32_t left = k > 0 ? src[k - 1] : 0, right = k + 1 < bpr ? src[k + 1] : 0;
        const uint32_t b = src[k], from_left = (b >> 1) | (left << 7), from_right = (b << 1) | (right >> 7);
        dst[k] = static_cast<uint8_t>(all ? dst[k] & b & from_left & from_right : dst[k] | b | from_left | from_right);
      }
    }
  }
}

}  // namespace

void fld_or3x3(const uint8_t* in, int32_t rows, int32_t bpr, uint8_t* out) { neighbourhood3x3(in, rows, bpr, out, false); }
void fld_and3x3(const uint8_t* in, int32_t rows, int32_t bpr, uint8_t* out) { neighbourhood3x3(in, rows, bpr, out, true); }

int32_t fld_prepare_image(const AllocatorTable* at, int32_t type, const uint8_t* grey, int32_t rows, int32_t cols,
                          uint8_t* grey_copy, uint8_t* bits, uint8_t* mask) {
  const FieldTypeInfo* info = fld_type_info(type);
  if (info == nullptr || rows <= 0 || cols <= 0) return -1;
  const bool filtered = info->prep == kFldPrepGreyFilters;
  const int32_t bpr = bm_stride_for(cols);
  const int64_t n = image_bytes(rows, bpr);
  const size_t grey_bytes = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  Blocks blocks(at);
  uint8_t* bg = blocks.get(n);
  uint8_t* h = blocks.get(n);
  uint8_t* w = blocks.get(n);
  int32_t* shifts = reinterpret_cast<int32_t*>(blocks.get(int64_t{4} * cols));
  if (bg == nullptr || h == nullptr || w == nullptr || shifts == nullptr) return fail(1);

  // The filters work on the copy: the caller's image stays as it came.
  std::memcpy(grey_copy, grey, grey_bytes);
  if (filtered && fld_grey_open3(at, grey_copy, rows, cols) != 0) return fail(36);
  if (fld_binarise(grey_copy, rows, cols, bits) != 0) return fail(38);
  if (info->straighten && fld_straighten(at, bits, rows, cols, shifts) != 0) return fail(39);
  if (info->straighten) {
    fld_shift_columns_bits(bits, rows, cols, shifts);
    fld_shift_columns_bits(mask, rows, cols, shifts);
  }
  std::memset(bg, 0, static_cast<size_t>(n));
  if (filtered) {
    uint8_t* back = blocks.get(static_cast<int64_t>(grey_bytes));
    if (back == nullptr) return fail(1);
    std::memcpy(back, grey_copy, grey_bytes);
    if (fld_grey_background(at, back, rows, cols) != 0) return fail(37);
    if (fld_binarise(back, rows, cols, bg) != 0) return fail(38);
    if (info->straighten) fld_shift_columns_bits(bg, rows, cols, shifts);
  }
  if (info->straighten) fld_shift_columns_grey(grey_copy, rows, cols, shifts);

  std::memcpy(w, bits, static_cast<size_t>(n));
  if (fld_line_masks(at, type, w, h, bg, rows, cols, bpr) != 0) return fail(51);
  if (info->prep == kFldPrepTextBand) {
    // The separator works on a copy; its band mask goes straight into the mask.
    std::memcpy(w, bits, static_cast<size_t>(n));
    if (band_line_mask(at, w, rows, cols, bpr, 300, mask) != 0) return fail(41);
    bm_and(bits, mask, rows, bpr);
  }
  bm_and_not(mask, h, rows, bpr);
  bm_and_not(mask, bg, rows, bpr);
  return 0;
}
