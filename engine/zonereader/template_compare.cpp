#include "engine/zonereader/template_compare.h"

#include <cstring>

#include "engine/banks/bank_report.h"
#include "engine/zonereader/glyph_kernels.h"
#include "engine/zonereader/separating_pixels.h"

namespace {

using gk::Plane;

// Moved or cut copies of the probe and entry planes (the engine runs on one thread).
uint32_t g_copies[5][kGlyphPlaneWords];

// Running count with the early exit.
struct Counter {
  int32_t limit;
  bool piece;
  int32_t count = 0;
  bool done = false;
  // False once the comparison has ended.
  bool add(uint32_t w) {
    if (!w || done) return !done;
    if (piece) {
      count = limit + 1;
      done = true;
    } else if (count >= limit) {
      count += 1;
      done = true;
    } else {
      count += gm_popcount32(w);
      done = count > limit;
    }
    return !done;
  }
};

// Plane of a glyph's rows from `first` on, optionally moved one pixel right (within its
// own words) and for a piece probe cut to its width, copied into `buf` when it changes.
Plane aligned(const uint32_t* d, int32_t rows, int32_t words, int32_t first, bool moved, uint32_t* buf,
              bool cut, int32_t cut_width, bool is_mask) {
  Plane p = gk::plane(d + first * words, rows - first, words);
  if (!moved && !cut) return p;
  const int32_t n = p.rows * words;
  std::memcpy(buf, p.d, sizeof(uint32_t) * static_cast<size_t>(n));
  if (cut) {
    // Image: pixels right of the width cleared. Mask: from column width + 1 to the end of
    // the piece's last word set (the cut edge counts as stable). Words after it: white, 0.
    const int32_t last = (cut_width + 31) / 32;
    for (int32_t r = 0; r < p.rows; ++r) {
      uint32_t* row = buf + r * words;
      for (int32_t w = 0; w < words; ++w) {
        const int32_t c0 = 32 * w;
        if (w >= last) {
          row[w] = 0;
          continue;
        }
        if (is_mask) {
          const int32_t from = cut_width + 1 - c0;  // first bit position set
          if (from <= 0) row[w] = ~0u;
          else if (from < 32) row[w] |= 0xFFFFFFFFu >> from;
        } else {
          const int32_t keep = cut_width - c0;
          if (keep < 32) row[w] &= keep <= 0 ? 0u : ~(0xFFFFFFFFu >> keep);
        }
      }
    }
  }
  if (moved)
    for (int32_t r = 0; r < p.rows; ++r) gm_row_shr1(buf + r * words, words, buf + r * words);
  p.d = buf;
  return p;
}

}  // namespace

int32_t gm_template_diff(int32_t limit, int32_t horizontal, int32_t vertical, const uint32_t* probe,
                         const uint32_t* probe_mask, const GlyphShape* ps, const uint32_t* entry,
                         const uint32_t* entry_mask, const GlyphShape* es, uint32_t* scratch, int32_t* count) {
  const BankCompareSettings& s = g_bank_compare;
  const bool multi = ps->words > 1 || es->width > 32;
  const bool piece = s.split_mode == 1;
  const int32_t member_code = multi ? (piece ? 69 : 61) : (piece ? 65 : 57);
  *count = 0;
  if (horizontal < 0 || horizontal > 2 || vertical < 0 || vertical > 2) {
    bank_fail(multi ? 329 : 325);
    return bank_fail(member_code);
  }
  const int32_t measure = s.template_measure;
  if (measure < 1 || measure > 3) return 0;
  const int32_t wp = ps->words, we = es->words;
  const int32_t dp = vertical == 0 ? 1 : 0, de = vertical == 2 ? 1 : 0;
  const int32_t rp = ps->rows - dp, re = es->rows - de;
  const int32_t h = rp < re ? rp : re, ht = rp < re ? re : rp;
  const int32_t wmax = wp > we ? wp : we, wn = wp < we ? wp : we;
  if (h < 1 || ps->rows * wp > kGlyphPlaneWords || es->rows * we > kGlyphPlaneWords ||
      ht * wmax > kGlyphPlaneWords) {
    if (multi) bank_fail(373);
    return bank_fail(member_code);
  }
  // Measure 3 of the one-word piece members reads black lines from the cut rows and white
  // lines from the uncut rows; every other test reads the cut rows.
  const bool cut = piece && !(measure == 3 && !multi);
  const bool mp_moved = horizontal == 0, me_moved = horizontal == 2;
  Plane p = aligned(probe, ps->rows, wp, dp, mp_moved, g_copies[0], cut || (piece && measure == 3), ps->width,
                    false);
  Plane mp = aligned(probe_mask, ps->rows, wp, dp, mp_moved, g_copies[1], cut, ps->width, true);
  Plane e = aligned(entry, es->rows, we, de, me_moved, g_copies[2], false, 0, false);
  Plane me = aligned(entry_mask, es->rows, we, de, me_moved, g_copies[3], false, 0, true);
  // White lines of a one-word piece probe: the uncut rows, where columns from width + 1
  // on never count as white (read as black).
  Plane p_white = p;
  uint32_t white_buf[256];
  if (piece && measure == 3 && !multi) {
    const Plane uncut = aligned(probe, ps->rows, wp, dp, mp_moved, g_copies[4], false,
                                0, false);
    const uint32_t never = ps->width + 1 >= 32 ? 0u : 0xFFFFFFFFu >> (ps->width + 1);
    const uint32_t moved_never = mp_moved ? never >> 1 : never;
    for (int32_t r = 0; r < uncut.rows && r < 256; ++r) white_buf[r] = uncut.at(r, 0) | moved_never;
    p_white = gk::plane(white_buf, uncut.rows < 256 ? uncut.rows : 256, 1);
  }
  const Plane& t = rp >= re ? p : e;  // the taller glyph (only read when rp != re)
  const Plane& mt = rp >= re ? mp : me;
  const Plane& wide = wp >= we ? p : e;
  const Plane& mw = wp >= we ? mp : me;

  // Difference plane X in the scratch area: row 0 white, common rows probe XOR entry,
  // then the taller glyph's rows.
  uint32_t* xd = scratch;
  std::memset(xd, 0, sizeof(uint32_t) * static_cast<size_t>(ht * wmax));
  for (int32_t r = 1; r < h; ++r) gm_row_xor(p.d + r * wp, wp, e.d + r * we, we, xd + r * wmax);
  for (int32_t r = h; r < ht; ++r) gm_row_copy_pad(t.d + r * t.words, t.words, xd + r * wmax, wmax);
  const Plane x = gk::plane(xd, ht, wmax);

  using namespace gk;
  const bool one_whole = !multi && !piece;
  const bool centre = horizontal == 1 && vertical == 1;
  const int32_t narrow = ps->width < es->width ? ps->width : es->width;
  Counter k{limit, piece};
  auto lines = [&](int32_t r, int32_t w) { return one_whole ? any_line(x, r, w) : hv_line(x, r, w); };
  auto both_sides = [&](const Plane& m, int32_t r, int32_t w) {
    return (m.left(r, w) & m.right(r, w)) | (m.at(r - 1, w) & m.at(r + 1, w));
  };
  for (int32_t r = 1; r <= ht - 2; ++r) {
    for (int32_t w = 0; w < wmax; ++w) {
      const bool common = r <= h - 2 && w < wn;
      const bool extra = r > h - 2;
      if (measure == 1) {
        if (common) {
          uint32_t v;
          if (one_whole && narrow < 3)
            v = x.at(r, w) & ((x.at(r - 1, w) & x.at(r + 1, w)) | x.left(r, w) | x.right(r, w));
          else
            v = lines(r, w);
          if (!k.add(v & (mp.at(r, w) | me.at(r, w)))) break;
        } else if (!k.add(lines(r, w))) {
          break;
        }
      } else if (measure == 2) {
        uint32_t v;
        if (common) v = x.at(r, w) & mp.at(r, w) & me.at(r, w);
        else if (extra) v = t.at(r, w) & mt.at(r, w);
        else v = wide.at(r, w) & mw.at(r, w);
        if (!k.add(v)) break;
      } else if (!multi) {
        if (!extra) {
          const int32_t tests = centre ? 8 : 4;
          for (int32_t c = 1; c <= tests; ++c)
            if (!k.add(crossing(c, p, p_white, e, e, r, w))) break;
        } else {
          if (!k.add(horz(t, r, w)) || !k.add(vert(t, r, w))) break;
          if (centre && (!k.add(fall(t, r, w)) || !k.add(rise(t, r, w)))) break;
        }
      } else if (common) {
        if (!k.add(x.at(r, w) & me.at(r, w) & both_sides(mp, r, w))) break;
        if (!k.add(x.at(r, w) & mp.at(r, w) & both_sides(me, r, w))) break;
      } else {
        const Plane& g = extra ? t : wide;
        const Plane& m = extra ? mt : mw;
        if (!k.add(g.at(r, w) & both_sides(m, r, w))) break;
      }
      if (k.done) break;
    }
    if (k.done) break;
  }
  *count = k.count;
  return 0;
}
