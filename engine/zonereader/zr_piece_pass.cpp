// Proportional and fixed-pitch cut passes, the split by learnt shapes and the grey speck test.
#include "engine/zonereader/zr_piece_pass.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_morph.h"
#include "engine/classifier/glyph_thin.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/err.h"
#include "engine/zonereader/zr_classify.h"
#include "engine/zonereader/zr_cut_costs.h"
#include "engine/zonereader/zr_glyph_pass.h"
#include "engine/zonereader/zr_lattice.h"
#include "engine/zonereader/zr_line_bits.h"
#include "engine/zonereader/zr_merge.h"
#include "engine/zonereader/zr_split.h"

using glyph_bits::words_for;

namespace {

constexpr int32_t kSpeckWidth = 1024;
constexpr int32_t kGoodScore = 56;
constexpr int32_t kSplitWords = 256;

bool allowed(UCOD code) {
  UCOD s[2] = {code, 0};
  return cs_map_to_char_filter(s) == 1;
}

// Codes that read well but are often two touching glyphs.
bool in_split_list(UCOD c) {
  static const UCOD kList[] = {'K', 'X', 'd', 'k', 'x', 0x152, 0x153, 0x39E, 0x3BE, 0x425, 0x42A,
                               0x42B, 0x42E, 0x445, 0x44A, 0x44B, 0x44E};
  if (std::find(std::begin(kList), std::end(kList), c) != std::end(kList)) return true;
  return c == 'm' && !allowed(0x131);
}

int32_t best_length(const PieceCandidate* c) {
  int32_t n = 0;
  for (int32_t u = c->readings.start[0]; u < kCandUnits && c->readings.text[u]; ++u) ++n;
  return c->readings.count > 0 ? n : 0;
}
UCOD best_code(const PieceCandidate* c) { return c->readings.count > 0 ? c->readings.text[c->readings.start[0]] : 0; }

// Everything a pass over one piece holds; freed on every way out.
struct PieceWork : ZrSegmentWork {
  ZrCrop piece, part;
  CutCostMap* map = nullptr;
  ~PieceWork() {
    zr_crop_free(at, &piece);
    zr_crop_free(at, &part);
    if (map) zr_free_cut_costs(at, map);
  }
  // Crops and reads the span (l, r) into candidate n (a blank span stays unread).
  int32_t read(int16_t l, int16_t r, int16_t n, ZrCrop* crop, bool classify) {
    if (zr_crop_piece(at, grey, image, rows, words, bounds, l, r, crop) != 0) return zr_report(kZrErrCropSpan);
    if (!classify) {
      int32_t f = 0, e = 0;
      if (zr_ink_row_range(crop->bits, rows, crop->width, &f, &e)) {
        c(n)->top = int16_t(f);
        c(n)->bottom = int16_t(e);
      }
      return 0;
    }
    if (zr_classify_piece(at, banks, data, request, slant, line_height, 0, grey ? crop->grey : nullptr, crop->bits,
                          rows, crop->width, crop->width, c(n)) != 0)
      return zr_report(kZrErrClassifySpan);
    return 0;
  }
  // A new candidate (l, r) as l's head (or only candidate).
  int16_t head(int16_t l, int16_t r, bool only) {
    const int16_t n = zr_new_candidate(cands, l, r);
    if (n < 0) return -1;
    SegmentBoundary* lb = b(l);
    c(n)->next_cand = only ? int16_t(-1) : lb->first_cand;
    lb->first_cand = n;
    lb->cand_count = int16_t(only ? 1 : lb->cand_count + 1);
    return n;
  }
  // The merge passes over the spans from l to r.
  int32_t merges(int16_t l, int16_t r, int32_t min_width, int32_t max_width, bool runs_of_five) {
    const int16_t end = pool_next(bounds, r);
    auto run = [&](decltype(&zr_merge_adjacent) fn, int32_t max, int32_t n, int32_t code) {
      if (fn(at, banks, data, request, slant, line_height, min_width, max, 0, grey, image, rows, words, bounds, l, end,
             cands, n) != 0)
        return zr_report(code);
      return 0;
    };
    if (run(zr_merge_adjacent, max_width, 0, kZrErrMergePairs) != 0) return -1;
    if (run(zr_merge_triples, max_width, 0, kZrErrMergeTriples) != 0) return -1;
    if (run(zr_merge_runs, max_width, 4, kZrErrMergeRuns) != 0) return -1;
    if (runs_of_five && run(zr_merge_runs, std::min(max_width, 45), 5, kZrErrMergeRuns) != 0) return -1;
    return 0;
  }
};

// The speck test of a piece's crop; true makes the candidate a speck.
bool speck(PieceWork& w, int16_t n, const ZrCrop& crop, int32_t first, int32_t end) {
  const int32_t u = std::clamp((w.line_height - 8) / 2, 4, 8);
  if (crop.width > kSpeckWidth || gm_ink_cluster_over(crop.bits, w.rows, crop.width, 2, u - 1) == 1 ||
      zr_is_grey_speck(w.request, end - first, crop.width) == 1) {
    zr_make_speck(w.c(n), crop.width, first, end);
    return true;
  }
  return false;
}

// Limit paths of the span (k, n) over the ink rows, relative to the piece origin.
void limits(PieceWork& w, int16_t k, int16_t n, int32_t first, int32_t end, int32_t origin, int16_t* left,
            int16_t* right) {
  const SegmentBoundary* kb = w.b(k);
  const SegmentBoundary* nb = zr_boundary(w.bounds, n);
  const uint8_t* ri = zr_right_insets(const_cast<SegmentBoundary*>(kb), w.rows);
  const uint8_t* li = zr_left_insets(const_cast<SegmentBoundary*>(nb));
  for (int32_t y = first; y < end; ++y) {
    left[y - first] = int16_t(kb->right_start + ri[y] - origin);
    right[y - first] = int16_t(nb->left_end - li[y] - origin);
  }
}

// A cut of (k, n): the forced cut of k when it has one, else a path from the cost map.
// 1 with the paths, 0 when none.
int32_t find_cut(PieceWork& w, int16_t k, int16_t n, int32_t first, int32_t end, int32_t origin, int16_t* a,
                 int16_t* bpath) {
  int16_t left[kCutMaxRows], right[kCutMaxRows];
  limits(w, k, n, first, end, origin, left, right);
  SegmentBoundary* kb = w.b(k);
  if (kb->cut_col != 0 && kb->cut_row != 0) {
    for (int32_t y = first; y < end; ++y) {
      const int16_t col = y < kb->cut_row ? right[y - first] : int16_t(kb->cut_col - origin);
      a[y - first] = bpath[y - first] = col;
    }
    kb->cut_col = kb->cut_row = 0;
    return 1;
  }
  int32_t lo = left[0], hi = right[0];
  for (int32_t y = 1; y < end - first; ++y) {
    lo = std::min<int32_t>(lo, left[y]);
    hi = std::max<int32_t>(hi, right[y]);
  }
  int32_t max_a = 0, min_b = 0;
  return zr_find_cut_path(w.map, lo, left, hi, right, a, bpath, &max_a, &min_b);
}

// Reads a new part candidate and, when it reads badly and is wide, splits it by shapes.
int32_t read_part(PieceWork& w, int16_t l, int16_t r, bool only, int32_t piece_height) {
  const int16_t n = w.head(l, r, only);
  if (n < 0) return -1;
  if (w.read(l, r, n, &w.part, true) != 0) return -1;
  const PieceCandidate* c = w.c(n);
  const bool poor = c->readings.count == 0 || c->score >= kGoodScore || best_length(c) > 1;
  if (poor && w.part.width > 12 && (w.request->options & kReqCutUnread) && 2 * w.part.width >= piece_height &&
      zr_split_by_shapes(w.banks, w.request, w.part.bits, w.rows, w.part.width, w.bounds, l, w.cands) < 0)
    return zr_report(kZrErrSplitShapes);
  return 0;
}

// A part cut from a piece and read as j without a dot over its stem (its ink rows
// unbroken) is an italic f whose hook went to its neighbour (the ff and fi ligatures): it
// reads f.
void dotless_j_parts_as_f(PieceWork& w, int16_t bl, int16_t br, int16_t whole) {
  for (int16_t k = bl; k != br && k != -1; k = pool_next(w.bounds, k))
    for (int16_t ci = w.b(k)->first_cand; ci >= 0; ci = w.c(ci)->next_cand) {
      PieceCandidate* c = w.c(ci);
      if (ci == whole || best_length(c) != 1 || best_code(c) != 'j') continue;
      if (zr_crop_piece(w.at, nullptr, w.image, w.rows, w.words, w.bounds, k, c->right, &w.part) != 0) continue;
      if (zr_unbroken_ink_rows(w.part.bits, w.rows, w.part.width)) c->readings.text[c->readings.start[0]] = 'f';
    }
}

// Marks of a dot under a stroke or another dot, each apart from the other.
bool dot_under_mark(UCOD c) { return c == '!' || c == ':' || c == ';' || c == 0xA1; }

// A part cut from the piece and read as such a mark ("!", ":") whose dot and what stands over
// it are one ink in the piece is no mark (a ball terminal over a foot, the 2 of an italic
// face): its readings go, so the lattice takes the whole or other cuts.
void joined_dot_marks_unread(PieceWork& w, int16_t bl, int16_t br, int16_t whole) {
  const int32_t origin = w.b(bl)->right_start;
  for (int16_t k = bl; k != br && k != -1; k = pool_next(w.bounds, k))
    for (int16_t ci = w.b(k)->first_cand; ci >= 0; ci = w.c(ci)->next_cand) {
      PieceCandidate* c = w.c(ci);
      if (ci == whole || c->readings.count == 0 || best_length(c) != 1 || !dot_under_mark(best_code(c))) continue;
      if (zr_crop_piece(w.at, nullptr, w.image, w.rows, w.words, w.bounds, k, c->right, &w.part) != 0) continue;
      const int32_t dx = w.b(k)->right_start + w.part.left_trim - origin;
      if (!zr_dot_joined_to_stroke(w.at, w.piece.bits, w.rows, w.piece.width, w.part.bits, w.part.width, dx)) continue;
      glyph_candidates_clear(&c->readings);
      c->score = 255;
      // The fragment belongs to the glyph it is joined to: when the part after it reads well
      // as one glyph and the two together were not read, they read as that glyph.
      const int16_t r = c->right;
      const PieceCandidate* after = nullptr;
      for (int16_t ai = r != br ? w.b(r)->first_cand : int16_t(-1); ai >= 0; ai = w.c(ai)->next_cand)
        if (w.c(ai)->readings.count > 0 && w.c(ai)->score < kGoodScore && best_length(w.c(ai)) == 1 &&
            (!after || w.c(ai)->score < after->score))
          after = w.c(ai);
      if (!after) continue;
      const int16_t end = after->right;
      const GlyphCandidates readings = after->readings;
      const int32_t score = after->score;
      const int16_t top = std::min(c->top, after->top), bottom = std::max(c->bottom, after->bottom);
      int16_t both = w.b(k)->first_cand;
      while (both >= 0 && w.c(both)->right != end) both = w.c(both)->next_cand;
      if (both < 0) {
        both = w.head(k, end, false);
        if (both < 0) return;
        w.c(both)->top = top;
        w.c(both)->bottom = bottom;
      } else if (w.c(both)->readings.count > 0) {
        continue;
      }
      // Read no better than a fair reading: a span the classifier did not read whole.
      w.c(both)->readings = readings;
      w.c(both)->score = std::max(score, kGoodScore - 1);
    }
}

}  // namespace

int32_t zr_is_grey_speck(const GlyphClassRequest* request, int32_t ink_height, int32_t width) {
  (void)width;
  if (!request || !request->grey_mode) return 0;
  return ink_height < request->resolution * 16 / 300 && !allowed('.') && !allowed('-') ? 1 : 0;
}

int32_t zr_low_mark_column(const uint32_t* bits, int32_t rows, int32_t width, int32_t first, int32_t end) {
  const int32_t h = end - first, ws = words_for(width);
  if (h < 9 || first < 0 || end > rows || width < 4 || width > 4 * kCutMaxRows) return -1;
  const int32_t mid = first + h / 2, low = first + (2 * h + 2) / 3;
  auto ink = [&](int32_t y, int32_t x) { return glyph_bits::get_pixel(bits + static_cast<size_t>(y) * ws, x); };
  auto column_ink = [&](int32_t x, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      if (ink(y, x)) return true;
    return false;
  };
  // The rightmost run of ink columns in the lower half, with a clear column before it.
  int32_t cr = width - 1;
  while (cr >= 0 && !column_ink(cr, mid, end)) --cr;
  int32_t cl = cr;
  while (cl > 0 && column_ink(cl - 1, mid, end)) --cl;
  if (cr < 0 || cl < 2) return -1;
  bool stem = false;
  for (int32_t x = 0; x < cl - 1 && !stem; ++x) stem = column_ink(x, mid, end);
  bool overhang = false;
  for (int32_t x = cl; x < width && !overhang; ++x) overhang = column_ink(x, first, mid);
  if (!stem || !overhang) return -1;
  // The mark: small, in the lowest third, reaching the piece's bottom.
  int32_t top = end, bottom = -1;
  for (int32_t y = mid; y < end; ++y)
    for (int32_t x = cl; x <= cr; ++x)
      if (ink(y, x)) {
        top = std::min(top, y);
        bottom = y;
      }
  const int32_t mark_w = cr - cl + 1, mark_h = bottom - top + 1;
  if (top < low || bottom < end - 1 - std::max(1, h / 12) || mark_w < 2 || mark_h < 2 || 3 * mark_w > h ||
      3 * mark_h > h)
    return -1;
  return cl;
}

bool zr_unbroken_ink_rows(const uint32_t* bits, int32_t rows, int32_t width) {
  const int32_t ws = words_for(width);
  int32_t first = -1, last = -1, inked = 0;
  for (int32_t y = 0; y < rows; ++y) {
    bool any = false;
    for (int32_t j = 0; j < ws && !any; ++j) any = bits[static_cast<size_t>(y) * ws + j] != 0;
    if (!any) continue;
    if (first < 0) first = y;
    last = y;
    ++inked;
  }
  return first >= 0 && inked == last - first + 1;
}

bool zr_t_shaped(const uint32_t* bits, int32_t rows, int32_t width) {
  constexpr int32_t kShapeRows = 128;  // a classified glyph has at most 120 rows
  if (rows < 12 || width < 3 || rows > kShapeRows) return false;
  int32_t count[kShapeRows], runs[kShapeRows], first[kShapeRows], last[kShapeRows];
  if (cls_row_profile(bits, rows, width, words_for(width), count, runs, first, last) != 0) return false;
  for (int32_t y = 0; y < rows; ++y) {  // margins to the first and last inked columns, -1 for a blank row
    last[y] = count[y] > 0 ? width - 1 - last[y] : -1;
    if (count[y] == 0) first[y] = -1;
  }
  int32_t y0 = 0, y1 = rows;
  while (y0 < rows && first[y0] < 0) ++y0;
  while (y1 > y0 && first[y1 - 1] < 0) --y1;
  const int32_t h = y1 - y0;
  if (h < 12) return false;
  // The stem: the median ink of the rows of the lower middle, under the bar and over the foot.
  int32_t mid[kShapeRows] = {}, n = 0;
  for (int32_t y = y0 + h / 2; y < y0 + 3 * h / 4; ++y) mid[n++] = count[y];
  std::nth_element(mid, mid + n / 2, mid + n);
  const int32_t stem = mid[n / 2];
  if (stem <= 0) return false;
  const int32_t band = std::max(2, h / 5);
  int32_t lo = width, hi = -1;
  for (int32_t y = y0; y < y0 + band; ++y)
    if (first[y] >= 0) {
      lo = std::min(lo, first[y]);
      hi = std::max(hi, last[y]);
    }
  int32_t bar = 0;
  for (int32_t y = y0 + band; y < y0 + h / 2; ++y)
    if (first[y] >= 0) bar = std::max(bar, last[y] - first[y] + 1);
  // The foot: a t's stem ends in a hook to the right, an italic f's in a tail to the left.
  const int32_t ym = y0 + 5 * h / 8;
  int32_t foot = -1;
  for (int32_t y = y1 - band; y < y1; ++y) foot = std::max(foot, last[y]);
  return hi - lo + 1 <= stem + 1 + band / 3 && bar >= 2 * stem + 1 && last[ym] >= 0 && foot >= last[ym] + stem;
}

bool zr_open_top(const uint32_t* bits, int32_t rows, int32_t width) {
  int32_t y0 = 0, y1 = 0;
  if (width < 6 || !zr_ink_row_range(bits, rows, width, &y0, &y1) || y1 - y0 < 8) return false;
  const int32_t ws = words_for(width);
  const auto ink = [&](int32_t y, int32_t x) { return glyph_bits::get_pixel(bits + static_cast<size_t>(y) * ws, x); };
  const int32_t band = std::max<int32_t>(2, (y1 - y0) / 4);
  bool channel = false;
  for (int32_t x = width / 4; x < 3 * width / 4 && !channel; ++x) {
    channel = true;
    for (int32_t y = y0; y < y0 + band && channel; ++y) channel = !ink(y, x);
  }
  if (!channel) return false;
  int32_t n = 0;
  for (int32_t x = 0; x < width; ++x)
    if (ink(y1 - 1, x) && (x == 0 || !ink(y1 - 1, x - 1))) ++n;
  return n == 1;
}

bool zr_dot_joined_to_stroke(const AllocatorTable* at, const uint32_t* piece, int32_t rows, int32_t width,
                             const uint32_t* part, int32_t part_width, int32_t dx) {
  const int32_t pw = words_for(part_width), ws = words_for(width);
  auto part_ink = [&](int32_t x, int32_t y) { return (part[y * pw + x / 32] >> (31 - x % 32)) & 1u; };
  auto row_ink = [&](const uint32_t* bits, int32_t n, int32_t y) {
    for (int32_t j = 0; j < n; ++j)
      if (bits[y * n + j]) return true;
    return false;
  };
  int32_t first = 0, end = 0;
  if (!zr_ink_row_range(part, rows, part_width, &first, &end)) return false;
  int32_t gap = -1;
  for (int32_t y = end - 1; y > first && gap < 0; --y)
    if (!row_ink(part, pw, y)) gap = y;
  if (gap < 0) return false;
  // Reach grows from the dot's pixels through the piece's ink, a pixel at a time, until it
  // touches the stroke's or stops growing.
  uint32_t* reach = static_cast<uint32_t*>(eng_block_alloc(at, std::max(4, rows * ws * 4)));
  if (!reach) return false;
  std::memset(reach, 0, size_t(rows) * size_t(ws) * 4);
  auto set = [&](int32_t x, int32_t y) { reach[y * ws + x / 32] |= 0x80000000u >> (x % 32); };
  auto piece_ink = [&](int32_t x, int32_t y) { return (piece[y * ws + x / 32] >> (31 - x % 32)) & 1u; };
  auto reached = [&](int32_t x, int32_t y) { return (reach[y * ws + x / 32] >> (31 - x % 32)) & 1u; };
  for (int32_t y = gap + 1; y < end; ++y)
    for (int32_t x = 0; x < part_width; ++x)
      if (part_ink(x, y) && x + dx >= 0 && x + dx < width && piece_ink(x + dx, y)) set(x + dx, y);
  bool joined = false, grew = true;
  while (grew && !joined) {
    grew = false;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) {
        if (reached(x, y) || !piece_ink(x, y)) continue;
        bool next = false;
        for (int32_t v = std::max(0, y - 1); v <= std::min(rows - 1, y + 1) && !next; ++v)
          for (int32_t u = std::max(0, x - 1); u <= std::min(width - 1, x + 1) && !next; ++u) next = reached(u, v);
        if (!next) continue;
        set(x, y);
        grew = true;
        const int32_t px = x - dx;
        if (y >= first && y < gap && px >= 0 && px < part_width && part_ink(px, y)) joined = true;
      }
  }
  eng_block_free(at, reach);
  return joined;
}

int32_t zr_split_by_shapes(GlyphBankSet* banks, const GlyphClassRequest* request, const uint32_t* crop,
                           int32_t rows, int32_t width, RecordPool* boundaries, int16_t left, RecordPool* candidates) {
  (void)request;
  if (!banks) return 0;
  const int16_t pi = zr_boundary(boundaries, left)->first_cand;
  if (pi < 0) return 0;
  const PieceCandidate piece = *zr_candidate(candidates, pi);
  const int32_t top = std::max<int32_t>(piece.top, 0), bottom = std::min<int32_t>(piece.bottom, rows);
  const int32_t h = bottom - top, words = words_for(width);
  if (h <= 0 || (h + 4) * words > kSplitWords) return 0;
  uint32_t buf[2 * kSplitWords];
  std::memset(buf, 0, sizeof buf);
  std::memcpy(buf + 2 * words, crop + top * words, size_t(h * words) * 4);
  GlyphSplit split{};
  if (gm_split_wide_glyph(banks, buf, h + 4, width, &split) != 0) return -1;
  if (split.count == 0) return 0;
  // A bank may hold shapes learnt without a reading (a glyph that read as nothing): such a
  // split cannot give candidates, so the glyph is left whole.
  for (int32_t k = 0; k < split.count; ++k) {
    decltype(PieceCandidate::readings) probe{};
    if (gm_read_shape_class(banks, split.entry[k], &probe) != 0) return -1;
    if (probe.count == 0 || probe.text[probe.start[0]] == 0) return 0;
  }
  const int16_t right = piece.right;
  int16_t prev = left;
  for (int32_t k = split.count - 1; k >= 0; --k) {
    int16_t next = right;
    if (k > 0) {
      int16_t col[kCutMaxRows];
      const int32_t at = zr_boundary(boundaries, prev)->right_start + split.width[k];
      for (int32_t y = 0; y < rows && y < kCutMaxRows; ++y) col[y] = 0;
      next = zr_insert_cut_boundary(0, 0, rows, at, boundaries, right, col, col);
      if (next < 0) return -1;
    }
    const int16_t n = zr_new_candidate(candidates, prev, next);
    if (n < 0) return -1;
    PieceCandidate* c = zr_candidate(candidates, n);
    if (gm_read_shape_class(banks, split.entry[k], &c->readings) != 0) return -1;
    if (c->readings.count == 0 || c->readings.text[c->readings.start[0]] == 0) return -1;
    c->top = int16_t(piece.top + split.above[k]);
    c->bottom = int16_t(piece.bottom - split.below[k]);
    c->score = c->readings.score[0];
    for (int32_t u = 0; u < kCandUnits; ++u)
      c->readings.part_bottom[u] = uint8_t(std::min<int32_t>(c->readings.part_bottom[u], c->bottom - c->top));
    SegmentBoundary* pb = zr_boundary(boundaries, prev);
    c->next_cand = pb->first_cand;
    pb->first_cand = n;
    ++pb->cand_count;
    prev = next;
  }
  return 1;
}

int32_t zr_cut_piece(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data, GlyphClassRequest* request,
                     int32_t slant, int32_t line_height, const uint8_t* grey, const uint32_t* image, int32_t rows,
                     int32_t words, RecordPool* boundaries, int16_t bl, RecordPool* candidates) {
  PieceWork w{{at, banks, data, request, slant, line_height, grey, image, rows, words, boundaries, candidates}, {}, {}};
  const int16_t br = pool_next(boundaries, bl);
  if (br < 0) return 0;
  // 1-2: the piece's crop, its only candidate, and the boundaries trimmed to its ink.
  if (zr_crop_piece(at, grey, image, rows, words, boundaries, bl, br, &w.piece) != 0) return zr_report(kZrErrCropSpan);
  const int16_t n = w.head(bl, br, true);
  if (n < 0) return -1;
  const int32_t width = w.piece.width, lt = w.piece.left_trim;
  const int32_t origin = w.b(bl)->right_start + lt;
  const int32_t rt = w.b(br)->left_end - width - origin;
  if (lt > 0) {
    w.b(bl)->right_start = int16_t(w.b(bl)->right_start + lt);
    uint8_t* ri = zr_right_insets(w.b(bl), rows);
    for (int32_t y = 0; y < rows; ++y)
      if (ri[y] >= lt) ri[y] = uint8_t(ri[y] - lt);
  }
  if (rt > 0) {
    w.b(br)->left_end = int16_t(w.b(br)->left_end - rt);
    uint8_t* li = zr_left_insets(w.b(br));
    for (int32_t y = 0; y < rows; ++y)
      if (li[y] >= rt) li[y] = uint8_t(li[y] - rt);
  }
  int32_t first = 0, end = 0;
  if (!zr_ink_row_range(w.piece.bits, rows, width, &first, &end)) return zr_report(kZrErrCropSpan);
  if (speck(w, n, w.piece, first, end)) return 0;
  // 5-6: read it; a piece that reads as one good glyph, or cannot hold two, stays whole.
  if (zr_classify_piece(at, banks, data, request, slant, line_height, 0, grey ? w.piece.grey : nullptr, w.piece.bits,
                        rows, width, width, w.c(n)) != 0)
    return zr_report(kZrErrClassifySpan);
  PieceCandidate* pc = w.c(n);
  const int32_t height = pc->bottom - pc->top;
  if (pc->readings.count == 0) pc->readings.extent[0] = height;
  const int32_t extent = pc->readings.extent[0];
  const UCOD code = best_code(pc);
  const bool good_single = pc->readings.count > 0 && pc->score < kGoodScore && best_length(pc) == 1 &&
                           code != 0x152 && code != 0x153 && !(code == 'm' && pc->score >= 40 && width >= 36);
  if (pc->bank_class >= 0 || !(request->options & kReqCutUnread) || width <= 9 || (width <= 12 && extent == height) ||
      2 * width < extent || good_single) {
    // A period or comma under a slanted letter's overhang ("T." in italic) shares its piece:
    // a cut that leaves the overhang to the letter offers the mark apart as well.
    const int32_t mark = good_single ? zr_low_mark_column(w.piece.bits, rows, width, first, end) : -1;
    if (mark < 0) return 0;
    int16_t a[kCutMaxRows], b[kCutMaxRows];
    for (int32_t y = first; y < end; ++y) a[y - first] = b[y - first] = int16_t(2 * (y - first) < end - first ? width : mark);
    const int16_t s = zr_insert_cut_boundary(first, end, rows, origin, boundaries, br, a, b);
    if (s < 0) return zr_report(kZrErrCutBoundary);
    if (read_part(w, bl, s, false, height) != 0 || read_part(w, s, br, true, height) != 0) return -1;
    // When the letter part reads what the whole read, the whole only hides the mark: drop it.
    PieceCandidate* letter = w.c(w.b(bl)->first_cand);
    const PieceCandidate* tail = w.c(w.b(s)->first_cand);
    const UCOD m = best_code(tail);
    if (best_length(letter) == 1 && best_code(letter) == code && letter->score < kGoodScore &&
        best_length(tail) == 1 && (m == '.' || m == ',') && tail->score < kGoodScore) {
      letter->next_cand = -1;
      w.b(bl)->cand_count = 1;
    }
    return 0;
  }
  const int32_t wide = (7 * line_height + 2) / 4;
  // 7: learnt shapes.
  const int32_t split = zr_split_by_shapes(banks, request, w.piece.bits, rows, width, boundaries, bl, candidates);
  if (split < 0) return zr_report(kZrErrSplitShapes);
  if (split == 1) return w.merges(bl, br, 0, wide, true);
  // 8: the cost map of the ink rows.
  SegmentBoundary* blb = w.b(bl);
  if (blb->cut_row >= end) blb->cut_col = blb->cut_row = 0;
  const int32_t margin = request->grey_mode ? 8 : std::max(3, (line_height + 4) / 8);
  if (2 * margin >= width) return 0;
  w.map = zr_build_cut_costs(at, slant, w.piece.bits + first * words_for(width), end - first, width, line_height,
                             margin);
  if (!w.map) return zr_report(kZrErrCutCosts);
  // 9: cut while the first candidate of a boundary reads badly or as a split-list letter.
  int16_t a[kCutMaxRows], b[kCutMaxRows];
  for (int16_t k = bl; k != br && k != -1;) {
    const int16_t ck = w.b(k)->first_cand;
    const PieceCandidate* c = ck >= 0 ? w.c(ck) : nullptr;
    const bool listed = c && best_length(c) == 1 && in_split_list(best_code(c));
    const bool good = c && c->readings.count > 0 && c->score <= kGoodScore && best_length(c) <= 1 && !listed;
    const int16_t nk = pool_next(boundaries, k);
    if (good || !c || find_cut(w, k, nk, first, end, origin, a, b) != 1) {
      k = nk;
      continue;
    }
    const int16_t s = zr_insert_cut_boundary(first, end, rows, origin, boundaries, nk, a, b);
    if (s < 0) return zr_report(kZrErrCutBoundary);
    if (read_part(w, k, s, false, height) != 0) return -1;
    if (read_part(w, s, nk, true, height) != 0) return -1;
    if (listed) k = s;
  }
  // 10: the parts joined again.
  if (w.merges(bl, br, 0, wide, true) != 0) return -1;
  dotless_j_parts_as_f(w, bl, br, n);
  joined_dot_marks_unread(w, bl, br, n);
  // 11: a piece whose best path still reads poorly is cut once more.
  if (request->grey_mode || width <= 12) return 0;
  int32_t score = 0;
  if (zr_best_path_score(at, data, boundaries, bl, candidates, &score) != 0) return zr_report(kZrErrPieceScore);
  if (score < kUnreadScore) return 0;
  int32_t inserted = 0;
  for (int16_t k = bl; k != br && k != -1;) {
    const int16_t nk = pool_next(boundaries, k);
    if (find_cut(w, k, nk, first, end, origin, a, b) == 1) {
      if (zr_insert_cut_boundary(first, end, rows, origin, boundaries, nk, a, b) < 0)
        return zr_report(kZrErrCutBoundary);
      ++inserted;
    }
    k = nk;
  }
  if (inserted > 0 && zr_fill_lattice_holes(at, banks, data, request, slant, line_height, wide, grey, image, rows,
                                            words, boundaries, bl, pool_next(boundaries, br), candidates) != 0)
    return zr_report(kZrErrFillHoles);
  if (inserted > 0) joined_dot_marks_unread(w, bl, br, n);
  return 0;
}

int32_t zr_cut_piece_pitch(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                           GlyphClassRequest* request, int32_t slant, int32_t line_height, const uint8_t* grey,
                           const uint32_t* image, int32_t rows, int32_t words, RecordPool* boundaries, int16_t bl,
                           RecordPool* candidates) {
  PieceWork w{{at, banks, data, request, slant, line_height, grey, image, rows, words, boundaries, candidates}, {}, {}};
  const int16_t br = pool_next(boundaries, bl);
  if (br < 0) return 0;
  const int32_t pitch = std::max<int32_t>(request->pitch, 8);
  if (zr_crop_piece(at, grey, image, rows, words, boundaries, bl, br, &w.piece) != 0) return zr_report(kZrErrCropSpan);
  const int16_t n = w.head(bl, br, true);
  if (n < 0) return -1;
  const int32_t width = w.piece.width, origin = w.b(bl)->right_start;
  int32_t first = 0, end = 0;
  if (!zr_ink_row_range(w.piece.bits, rows, width, &first, &end)) return zr_report(kZrErrCropSpan);
  if (speck(w, n, w.piece, first, end)) return 0;
  const int32_t v = (width + pitch / 2) / pitch;
  if (v <= 1) {
    if (zr_classify_piece(at, banks, data, request, slant, line_height, 0, grey ? w.piece.grey : nullptr,
                          w.piece.bits, rows, width, width, w.c(n)) != 0)
      return zr_report(kZrErrClassifySpan);
    return 0;
  }
  w.c(n)->top = int16_t(first);
  w.c(n)->bottom = int16_t(end);
  if (!(request->options & kReqCutUnread)) return 0;
  const int32_t split = zr_split_by_shapes(banks, request, w.piece.bits, rows, width, boundaries, bl, candidates);
  if (split < 0) return zr_report(kZrErrSplitShapes);
  if (split == 1) return 0;
  const int32_t slack = std::max(std::abs(pitch - (width + v / 2) / v), 2);
  const int32_t min_cell = width / v - slack, max_cell = (width + v - 1) / v + slack;
  int16_t col[kCutMaxRows] = {};
  for (int32_t j = 1; j < v; ++j) {
    const int32_t at_col = origin + (j * width + v / 2) / v;
    for (int32_t d : {-slack, 0, slack})
      if (zr_insert_cut_boundary(0, 0, rows, at_col + d, boundaries, br, col, col) < 0)
        return zr_report(kZrErrCutBoundary);
  }
  for (int16_t k = bl; k != br && k != -1; k = pool_next(boundaries, k)) {
    const int16_t nk = pool_next(boundaries, k);
    const int16_t c = w.head(k, nk, false);
    if (c < 0) return -1;
    const int32_t span = w.b(nk)->left_end - w.b(k)->right_start;
    if (span <= 0) continue;
    // A cell border between glyphs may hold no ink: that span stays unread.
    if (zr_crop_piece(at, grey, image, rows, words, boundaries, k, nk, &w.part) != 0) continue;
    if (w.part.width < min_cell) {
      int32_t f = 0, e = 0;
      if (zr_ink_row_range(w.part.bits, rows, w.part.width, &f, &e)) {
        w.c(c)->top = int16_t(f);
        w.c(c)->bottom = int16_t(e);
      }
    } else if (zr_classify_piece(at, banks, data, request, slant, line_height, 0, grey ? w.part.grey : nullptr,
                                 w.part.bits, rows, w.part.width, w.part.width, w.c(c)) != 0) {
      return zr_report(kZrErrClassifySpan);
    }
  }
  return w.merges(bl, br, min_cell, max_cell, false);
}
