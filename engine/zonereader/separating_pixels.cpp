/*
 * Finds one pixel at which two glyph bitmaps differ reliably, and builds the stable masks such
 * tests lean on. A search gathers both glyphs, their masks and their XOR in a Pair, then runs
 * passes from strict to lax until one fills the Hit. Row 0 is never searched, so a returned row 0
 * means no pixel. The global settings choose passes and mask rule, and the difference plane is one
 * static buffer, so searches must not overlap.
 */
#include "engine/zonereader/separating_pixels.h"

#include <cstring>

#include "engine/classifier/glyph_bits.h"
#include "engine/banks/bank_report.h"
#include "engine/zonereader/glyph_kernels.h"

BankCompareSettings g_bank_compare = {1, 2, 9, 0, 0, 1};

namespace {

// Work planes of the searches and the wide mask (the engine runs on one thread).
uint32_t g_diff[kGlyphPlaneWords];
uint32_t g_work[kGlyphPlaneWords];

using gk::Plane;

struct Hit {
  int32_t row = 0;
  int32_t column = 0;
  bool found = false;
};

// The two glyphs of a search and their difference plane.
struct Pair {
  // Views, not copies; d points into g_diff, so the next make_pair overwrites the difference plane
  // of an earlier Pair.
  Plane p, e, mp, me;  // images and masks
  Plane d;             // difference plane: hT rows of W words
  Plane t, mt;         // the taller glyph and its mask (rows == 0 when equal)
  Plane mw;            // the wider glyph's mask (words beyond the narrower's)
  int32_t h, ht, w, wn;
};

bool make_pair(const uint32_t* probe, const GlyphShape& ps, const uint32_t* entry, const GlyphShape& es,
               Pair* x) {
  const int32_t wp = ps.words, we = es.words;
  x->p = gk::plane(probe, ps.rows, wp);
  x->e = gk::plane(entry, es.rows, we);
  x->mp = gk::plane(glyph_mask(probe, ps), ps.rows, wp);
  x->me = gk::plane(glyph_mask(entry, es), es.rows, we);
  x->h = ps.rows < es.rows ? ps.rows : es.rows;
  x->ht = ps.rows < es.rows ? es.rows : ps.rows;
  x->w = wp > we ? wp : we;
  x->wn = wp < we ? wp : we;
  // Must precede the memset, which writes ht x w words into g_diff: 100 rows of 41 words are 4100,
  // over the 4096 it holds.
  if (x->ht * x->w > kGlyphPlaneWords || x->w == 0) return false;
  x->t = Plane{};
  x->mt = Plane{};
  if (ps.rows != es.rows) {
    x->t = ps.rows > es.rows ? x->p : x->e;
    x->mt = ps.rows > es.rows ? x->mp : x->me;
  }
  x->mw = wp >= we ? x->mp : x->me;
  uint32_t* d = g_diff;
  std::memset(d, 0, sizeof(uint32_t) * static_cast<size_t>(x->ht * x->w));
  // Starting at 1 leaves row 0 white from the memset, so a 3x3 block test centred on row 1 cannot
  // hit.
  for (int32_t r = 1; r < x->h; ++r)
    gm_row_xor(probe + r * wp, wp, entry + r * we, we, d + r * x->w);
  for (int32_t r = x->h; r < x->ht; ++r)
    gm_row_copy_pad(x->t.d + r * x->t.words, x->t.words, d + r * x->w, x->w);
  x->d = gk::plane(d, x->ht, x->w);
  return true;
}

// One pass: `common` over the common rows and words, `beyond` over the words right of
// the narrower glyph, `extra` over the extra rows of the taller glyph. Rows are scanned
// top to bottom, words left to right; the first nonzero hit word ends the search.
template <typename C, typename B, typename X>
bool run_pass(const Pair& x, bool pointwise, C common, B beyond, X extra, Hit* hit) {
  // Tests that read neighbours stop at h - 2, so that r + 1 is still a common row; pointwise tests
  // may take h - 1. With h = 20 and ht = 23 the former cover rows 1 to 18 and extra rows 19 to 21,
  // the latter 2 to 19 and extra row 20.
  const int32_t r0 = pointwise ? 2 : 1, r1 = pointwise ? x.h - 1 : x.h - 2;
  const int32_t x0 = pointwise ? x.h : x.h - 1, x1 = pointwise ? x.ht - 3 : x.ht - 2;
  auto take = [&](int32_t r, int32_t w, uint32_t word) {
    uint8_t b = 0;
    gm_pick_set_bit(word, &b);
    hit->row = r;
    // Bit 0 is the leftmost pixel, so bit 5 of word 1 is column 37.
    hit->column = 32 * w + b;
    hit->found = true;
    return true;
  };
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t w = 0; w < x.w; ++w) {
      uint32_t v = w < x.wn ? common(r, w) : beyond(r, w);
      if (v) return take(r, w, v);
    }
  if (x.ht > x.h)
    for (int32_t r = x0; r <= x1; ++r)
      for (int32_t w = 0; w < x.w; ++w) {
        uint32_t v = extra(r, w);
        if (v) return take(r, w, v);
      }
  return false;
}

uint32_t none(int32_t, int32_t) { return 0; }

void search_one_word(const Pair& x, Hit* hit) {
  const BankCompareSettings& s = g_bank_compare;
  using namespace gk;
  const Plane &d = x.d, &p = x.p, &e = x.e, &mp = x.mp, &me = x.me, &t = x.t, &mt = x.mt;
  auto d_mt_vert = [&](int32_t r, int32_t w) { return d.at(r, w) & vert(mt, r, w); };
  auto d_block = [&](int32_t r, int32_t w) { return block(d, r, w); };
  auto d_cross = [&](int32_t r, int32_t w) { return cross(d, r, w); };
  auto either = [&](int32_t r, int32_t w) { return mp.at(r, w) | me.at(r, w); };
  // Two stricter passes that also ask for sideways support from the masks; on a miss the search
  // falls through to the next pass, which is content with vertical support in both.
  if (s.first_pass == 1) {
    if (run_pass(
            x, false,
            [&](int32_t r, int32_t w) {
              uint32_t side = (mp.left2(r, w) & mp.right2(r, w)) | (me.left2(r, w) & me.right2(r, w));
              return d.at(r, w) & vert(mp, r, w) & vert(me, r, w) & side;
            },
            none, d_mt_vert, hit))
      return;
    if (run_pass(
            x, false,
            [&](int32_t r, int32_t w) {
              return d.at(r, w) & horz(mp, r, w) & horz(me, r, w) & (vert(mp, r, w) | vert(me, r, w));
            },
            none, none, hit))
      return;
  }
  if (run_pass(
          x, false, [&](int32_t r, int32_t w) { return d.at(r, w) & vert(mp, r, w) & vert(me, r, w); }, none,
          d_mt_vert, hit))
    return;
  // Where the whole 3x3 block differs and the probe has one colour there, the entry must have the
  // opposite colour throughout, so testing p alone is enough.
  if (s.mask_mode == 1 &&
      run_pass(
          x, false, [&](int32_t r, int32_t w) { return block(d, r, w) & uniform_block(p, r, w); }, none, d_block,
          hit))
    return;
  // The condition gm_template_diff counts under measure 2: a difference where both masks are set.
  // No neighbours are read, hence the pointwise row range.
  if (run_pass(
          x, true, [&](int32_t r, int32_t w) { return d.at(r, w) & mp.at(r, w) & me.at(r, w); }, none,
          [&](int32_t r, int32_t w) { return t.at(r, w) & mt.at(r, w); }, hit))
    return;
  if (s.mask_mode == 3) {
    // K: the difference plane is black on the whole 3x3 block, at the common centres.
    auto k = [&](int32_t r, int32_t w) -> uint32_t { return r >= 1 && r <= x.h - 2 ? block(d, r, w) : 0u; };
    // kl and kr bring k of the left and right neighbour to each pixel, with the edge bit carried
    // over from the adjoining word.
    auto kl = [&](int32_t r, int32_t w) { return (k(r, w) >> 1) | (k(r, w - 1) << 31); };
    auto kr = [&](int32_t r, int32_t w) { return (k(r, w) << 1) | (k(r, w + 1) >> 31); };
    Pair shorter = x;
    shorter.ht = x.h;  // pass E1 has no extra rows and ends a row early
    shorter.h = x.h - 1;
    if (run_pass(
            shorter, false,
            [&](int32_t r, int32_t w) {
              // Besides k itself, this wants k on both sides or both above and below. With h = 20
              // the pass covers rows 1 to 17, so k(r + 1) stays within 18, the last row where k
              // can be nonzero.
              return k(r, w) & ((kl(r, w) & kr(r, w)) | (k(r - 1, w) & k(r + 1, w))) & either(r, w);
            },
            none, none, hit))
      return;
    if (run_pass(
            x, false, [&](int32_t r, int32_t w) { return k(r, w) & either(r, w); }, none, d_block, hit))
      return;
    if (run_pass(
            x, false, [&](int32_t r, int32_t w) { return cross(d, r, w) & either(r, w); }, none, d_cross, hit))
      return;
  }
  const bool thick = s.template_measure == 1 || s.template_measure == 3;
  if (s.mask_mode == 2 && thick &&
      run_pass(
          x, false, [&](int32_t r, int32_t w) { return cross(d, r, w) & uniform_cross(p, r, w); }, none, d_cross,
          hit))
    return;
  if (thick && run_pass(
                   x, false, [&](int32_t r, int32_t w) { return any_line(d, r, w) & either(r, w); }, none,
                   [&](int32_t r, int32_t w) { return any_line(d, r, w); }, hit))
    return;
  // The laxest pass ORs the eight crossing tests that gm_template_diff counts one by one. Its
  // result needs no check, since run_pass has already filled hit.
  if (s.template_measure == 3)
    run_pass(
        x, false,
        [&](int32_t r, int32_t w) {
          uint32_t v = 0;
          for (int32_t c = 1; c <= 8; ++c) v |= crossing(c, p, p, e, e, r, w);
          return v;
        },
        none, [&](int32_t r, int32_t w) { return any_line(t, r, w); }, hit);
}

void search_wide(const Pair& x, Hit* hit) {
  const BankCompareSettings& s = g_bank_compare;
  using namespace gk;
  const Plane &d = x.d, &p = x.p, &mp = x.mp, &me = x.me, &t = x.t, &mt = x.mt, &mw = x.mw;
  // Right of the narrower glyph, d holds only the wider glyph's pixels, so that glyph's mask alone
  // decides there; in the extra rows the taller glyph's mask does.
  auto d_mw_vert = [&](int32_t r, int32_t w) { return d.at(r, w) & vert(mw, r, w); };
  auto d_mt_vert = [&](int32_t r, int32_t w) { return d.at(r, w) & vert(mt, r, w); };
  auto d_block = [&](int32_t r, int32_t w) { return block(d, r, w); };
  auto d_cross = [&](int32_t r, int32_t w) { return cross(d, r, w); };
  auto d_lines = [&](int32_t r, int32_t w) { return hv_line(d, r, w); };
  if (s.first_pass == 1 &&
      run_pass(
          x, false, [&](int32_t r, int32_t w) { return d.at(r, w) & cross(mp, r, w) & cross(me, r, w); },
          d_mw_vert, d_mt_vert, hit))
    return;
  if (run_pass(
          x, false, [&](int32_t r, int32_t w) { return d.at(r, w) & vert(mp, r, w) & vert(me, r, w); }, d_mw_vert,
          d_mt_vert, hit))
    return;
  if (s.mask_mode == 1 &&
      run_pass(
          x, false, [&](int32_t r, int32_t w) { return block(d, r, w) & uniform_block(p, r, w); }, d_block,
          d_block, hit))
    return;
  if (run_pass(
          x, true, [&](int32_t r, int32_t w) { return d.at(r, w) & mp.at(r, w) & me.at(r, w); },
          [&](int32_t r, int32_t w) { return d.at(r, w) & mw.at(r, w); },
          [&](int32_t r, int32_t w) { return t.at(r, w) & mt.at(r, w); }, hit))
    return;
  if (s.mask_mode == 2 &&
      run_pass(
          x, false, [&](int32_t r, int32_t w) { return cross(d, r, w) & uniform_cross(p, r, w); }, d_cross,
          d_cross, hit))
    return;
  // Only measure 1 gets this last pass; measure 3 has none here. As in gm_template_diff,
  // multi-word rows use hv_line where one-word glyphs use any_line.
  if (s.template_measure == 1)
    run_pass(
        x, false, [&](int32_t r, int32_t w) { return hv_line(d, r, w) & (mp.at(r, w) | me.at(r, w)); }, d_lines,
        d_lines, hit);
}

}  // namespace

int32_t gm_separating_pixel(const uint32_t* probe, const GlyphShape* ps, const uint32_t* entry,
                            const GlyphShape* es, uint8_t* row, uint8_t* column) {
  *row = 0;
  *column = 0;
  Pair x;
  if (ps->words != 1 || es->words != 1 || !make_pair(probe, *ps, entry, *es, &x)) return 0;
  Hit hit;
  search_one_word(x, &hit);
  if (hit.found) {
    *row = static_cast<uint8_t>(hit.row);
    *column = static_cast<uint8_t>(hit.column);
  }
  return 0;
}

int32_t gm_separating_pixel_wide(const uint32_t* probe, const GlyphShape* ps, const uint32_t* entry,
                                 const GlyphShape* es, uint8_t* row, uint16_t* column) {
  Pair x;
  // On this failure row and column keep their old values, so check the result before reading them.
  if (!make_pair(probe, *ps, entry, *es, &x)) return bank_fail(373);
  *row = 0;
  *column = 0;
  Hit hit;
  search_wide(x, &hit);
  if (hit.found) {
    *row = static_cast<uint8_t>(hit.row);
    *column = static_cast<uint16_t>(hit.column);
  }
  return 0;
}

// ---- stable masks ----

int32_t gm_stable_mask(const uint32_t* image, uint32_t* mask, const GlyphShape* shape) {
  const int32_t mode = g_bank_compare.mask_mode;
  if (mode == 0) return 0;
  if (shape->width > 32 || shape->words > 1) return gm_stable_mask_wide(image, mask, shape);
  const int32_t rows = shape->rows, width = shape->width;
  if (mode < 0 || mode > 3 || rows < 2) return -1;
  // The rule depends on size. Up to 6 pixels wide, glyphs over 10 rows use vertical lines and
  // lower ones lines in any direction; wider glyphs use horizontal lines up to 10 rows and the
  // mode's cross or block beyond. So 5 wide by 12 rows is tested vertically, 20 by 8 horizontally,
  // and 20 by 24 fails in mode 3.
  const bool tall = rows > 10;
  if (width > 6 && tall && mode != 1 && mode != 2) return -1;
  using namespace gk;
  const Plane im = gk::plane(image, rows, 1), inv = im.inverted();
  mask[0] = ~0u;
  mask[rows - 1] = ~0u;
  for (int32_t r = 1; r < rows - 1; ++r) {
    uint32_t m;
    if (width <= 6)
      m = tall ? vert(im, r, 0) | vert(inv, r, 0) : any_line(im, r, 0) | any_line(inv, r, 0);
    else if (!tall)
      m = horz(im, r, 0) | horz(inv, r, 0);
    else
      m = mode == 1 ? uniform_cross(im, r, 0) : uniform_block(im, r, 0);
    mask[r] = m;
  }
  return 0;
}

int32_t gm_stable_mask_wide(const uint32_t* image, uint32_t* mask, const GlyphShape* shape) {
  const int32_t mode = g_bank_compare.mask_mode;
  if (mode == 0) return 0;
  if (mode < 0 || mode > 3) return -1;
  const int32_t rows = shape->rows, words = shape->words;
  // Only half a plane is allowed: 100 rows of 20 words pass, 100 of 21 (2100, over 2048) fail.
  if (rows * words > kGlyphPlaneWords / 2 || rows < 2) return bank_fail(373);
  using namespace gk;
  const Plane im = gk::plane(image, rows, words);
  uint32_t* out = mask;
  if (mode == 3) {
    // S: uniform on the 3x3 block; its first and last rows all ones. It is kept
    // inverted so that read back inverted, columns beyond the image count as stable.
    uint32_t* sp = g_work;
    for (int32_t w = 0; w < words; ++w) sp[w] = sp[(rows - 1) * words + w] = 0u;
    for (int32_t r = 1; r < rows - 1; ++r)
      for (int32_t w = 0; w < words; ++w) sp[r * words + w] = ~uniform_block(im, r, w);
    const Plane s = gk::plane(sp, rows, words).inverted();
    // Needs all of S first, because cross also reads the rows next to r. Row 1 is cleared
    // outright: of 6 rows, row 1 is zero, 2 to 4 are computed, and 0 and 5 end up all ones.
    for (int32_t r = 1; r < rows - 1; ++r)
      for (int32_t w = 0; w < words; ++w) out[r * words + w] = r == 1 ? 0u : cross(s, r, w);
  } else {
    for (int32_t r = 1; r < rows - 1; ++r)
      for (int32_t w = 0; w < words; ++w)
        out[r * words + w] = mode == 1 ? uniform_cross(im, r, w) : uniform_block(im, r, w);
  }
  for (int32_t w = 0; w < words; ++w) out[w] = out[(rows - 1) * words + w] = ~0u;
  return 0;
}

// ---- row helpers ----

int32_t gm_pick_set_bit(uint32_t word, uint8_t* position) {
  // Binary search: while the word is nonzero, a set pixel lies within lo..hi. The first probe that
  // hits wins, so the result need not be the leftmost: 0x80000001 gives 31, all ones gives 15. A
  // zero word leaves position 0, just like a lone leftmost pixel, so run_pass tests the word
  // beforehand.
  int32_t lo = 0, hi = 31;
  *position = 0;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    uint32_t at_or_right = 0xFFFFFFFFu >> mid;  // pixels mid .. 31
    if (word & at_or_right) {
      if (word & (0x80000000u >> mid)) {
        *position = static_cast<uint8_t>(mid);
        return 0;
      }
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return 0;
}

int32_t gm_row_shl1(const uint32_t* src, int32_t words, uint32_t* dst) {
  glyph_bits::shift_left1(src, dst, words);
  return 0;
}

// The template comparison shifts rows in place, so this has to work with src equal to dst.
int32_t gm_row_shr1(const uint32_t* src, int32_t words, uint32_t* dst) {
  glyph_bits::shift_right1(src, dst, words);
  return 0;
}

int32_t gm_row_xor(const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb, uint32_t* dst) {
  // Words the shorter row lacks count as white: with na = 1 and nb = 3, dst gets a[0] ^ b[0],
  // b[1], b[2], and so needs room for the longer row.
  const int32_t n = na < nb ? na : nb;
  for (int32_t i = 0; i < n; ++i) dst[i] = a[i] ^ b[i];
  for (int32_t i = n; i < na; ++i) dst[i] = a[i];
  for (int32_t i = n; i < nb; ++i) dst[i] = b[i];
  return 0;
}

int32_t gm_row_copy_pad(const uint32_t* src, int32_t n, uint32_t* dst, int32_t m) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
  for (int32_t i = n; i < m; ++i) dst[i] = 0;
  return 0;
}

int32_t gm_popcount32(uint32_t word) { return glyph_bits::count32(word); }
