// Row operations work on the runs of each row; column and diagonal operations on the
// changes between consecutive rows, with one state per column or diagonal, so that a
// long uniform stretch costs nothing between its ends.
#include "engine/bits/run_morph.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/bits/bitimage.h"
#include "engine/bits/mh_decode.h"
#include "engine/bits/runs.h"

namespace {

// row_op and Walk::stretch each switch on this, so a new operation needs a case in both; one that
// changes white pixels must also be named in Walk::tracks_white.
enum class Op { Rlsa, DropShort, DropLong, Dilate, Erode, DilateDots };

inline int32_t imax(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t imin(int32_t a, int32_t b) { return a < b ? a : b; }

// The size comes in 64 bits so that a large rectangle cannot wrap. A size of zero or less, or from
// 0x7fff0000 up, fails the same way as a null from the allocator, and callers ask before they
// touch the image.
void* work_block(const AllocatorTable* at, int64_t bytes) {
  void* p = bytes > 0 && bytes < 0x7fff0000 ? eng_block_alloc(at, int32_t(bytes)) : nullptr;
  if (!p) err_report(kModPage, kSevError, 145);
  return p;
}

// Takes a row's whole run list before painting in that row, so pixels changed for one run are
// never taken for part of the next. An empty rectangle succeeds without allocating.
int32_t row_op(Op op, const AllocatorTable* at, int32_t n, uint8_t* rows, int32_t bpr, int32_t x0, int32_t x1,
               int32_t y0, int32_t y1) {
  if (x0 >= x1 || y0 >= y1) return 0;
  auto* list = static_cast<int32_t*>(work_block(at, int64_t(x1 - x0 + 2) * 4));
  if (!list) return -1;
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = rows + int64_t(y) * bpr;
    // Entries alternate between the start and the exclusive end of a black run, as x in the whole
    // row; clearing the low bit of the count leaves only complete pairs.
    const int32_t cnt = bm_row_runs(0, row, x0, x1 - x0, list) & ~1;
    for (int32_t i = 0; i < cnt; i += 2) {
      const int32_t s = list[i], e = list[i + 1];
      switch (op) {
        case Op::Rlsa:
          // With n = 3 and runs 1..3, 5..8 and 11..12, the gap of 2 is filled and the gap of 3
          // stays. The last run has no successor, so the white after it is never filled.
          if (i + 2 < cnt && list[i + 2] - e < n) bm_paint_span(row, e, list[i + 2] - e, 1);
          break;
        case Op::DropShort:
          if (e - s < n) bm_paint_span(row, s, e - s, 0);
          break;
        case Op::DropLong:
          if (e - s > n) bm_paint_span(row, s, e - s, 0);
          break;
        case Op::Dilate: {
          // Run 3..4 with n = 2 in a rectangle from x = 2 gives a = 2 and b = 6: clipped on the
          // left, full on the right.
          const int32_t a = imax(s - n, x0), b = imin(e + n, x1);
          bm_paint_span(row, a, s - a, 1);
          bm_paint_span(row, e, b - e, 1);
          break;
        }
        case Op::Erode:
          // With n = 2, run 0..5 passes (2 < 3) and keeps pixel 2; run 8..12 fails (10 < 10) and
          // goes whole. The second branch also keeps short runs from being cleared beyond their
          // own ends.
          if (s + n < e - n) {
            bm_paint_span(row, s, n, 0);
            bm_paint_span(row, e - n, n, 0);
          } else {
            bm_paint_span(row, s, e - s, 0);
          }
          break;
        case Op::DilateDots:
          if (e - s == 1) {
            const int32_t a = imax(s - n, x0), b = imin(e + n, x1);
            bm_paint_span(row, a, b - a, 1);
          }
          break;
      }
    }
  }
  eng_block_free(at, list);
  return 0;
}

// Lines through the rectangle: columns (x = d), anti-diagonals (x = d - y) and
// diagonals (x = d + y).
enum class Line { Column, AntiDiag, Diag };

// Geometry and painting for one pass of line_op. A line has a number d that is constant along it,
// and for a given row line_of and x_at undo each other: on an anti-diagonal (2, 5) has d = 7, and
// x_at(7, 5) is 2 again.
struct Walk {
  Op op;
  Line line;
  int32_t n;
  uint8_t* rows;
  int32_t bpr;
  int32_t x0, x1, y0, y1;
  int32_t dmin;  // line number of state 0

  int32_t line_of(int32_t x, int32_t y) const {
    return line == Line::Column ? x : line == Line::AntiDiag ? x + y : x - y;
  }
  int32_t x_at(int32_t d, int32_t y) const {
    return line == Line::Column ? d : line == Line::AntiDiag ? d - y : d + y;
  }
  // Paints one pixel per row, `to` exclusive, without clipping: the caller must keep the rows to
  // the part of the line inside the rectangle.
  void paint(int32_t d, int32_t from, int32_t to, int32_t black) const {
    for (int32_t y = from; y < to; ++y) {
      const int32_t x = x_at(d, y);
      uint8_t* p = rows + int64_t(y) * bpr + (x >> 3);
      const uint8_t m = uint8_t(0x80 >> (x & 7));
      *p = black ? uint8_t(*p | m) : uint8_t(*p & ~m);
    }
  }
  // These two fill white pixels, so they need the extent of white stretches; the others go by
  // black runs. A line's state is the row where its open stretch of the tracked colour began, or
  // -1 while the line is in the other colour.
  bool tracks_white() const { return op == Op::Rlsa || op == Op::Dilate; }

  // The stretch of line d from row g up to row y has ended (y == y1 at the bottom).
  void stretch(int32_t d, int32_t g, int32_t y, bool bottom) const {
    switch (op) {
      case Op::Rlsa:
        if (!bottom && g != y0 && y - g < n) paint(d, g, y, 1);
        break;
      case Op::DropShort:
        if (line == Line::Column) {
          // A column run touching the top or bottom is judged by its length inside the rectangle.
          // A diagonal run there is spared, but one cut off by a side is still judged.
          if (y - g < n) paint(d, g, y, 0);
        } else if (!bottom && g != y0 && y - g < n) {
          paint(d, g, y, 0);
        }
        break;
      case Op::DropLong:
        if (y - g > n) paint(d, g, y, 0);
        break;
      case Op::Dilate:
        // The white stretch is painted from the black above it and from the black below it,
        // neither beyond the stretch. With rows 0..6, n = 2 and only row 5 black, the stretch 0..5
        // has no black above and gets just rows 3 and 4.
        if (g != y0) paint(d, g, imin(g + n, y), 1);
        if (!bottom) paint(d, imax(y - n, g), y, 1);
        break;
      case Op::Erode:
        if (g + n < y - n) {
          paint(d, g, g + n, 0);
          paint(d, y - n, y, 0);
        } else {
          paint(d, g, y, 0);
        }
        break;
      case Op::DilateDots:
        // Unlike row_op, which widens a dot on both sides, this paints only rows above it.
        if (y - g == 1) paint(d, imax(g - n, y0), g, 1);
        break;
    }
  }
};

// Keeps one state per line and acts where a line changes colour. Working in place is possible
// because stretch paints only rows above the current one, and prev holds a copy of the last row
// taken before any of it was painted.
int32_t line_op(Op op, Line line, const AllocatorTable* at, int32_t n, uint8_t* rows, int32_t bpr, int32_t x0,
                int32_t x1, int32_t y0, int32_t y1) {
  if (x0 >= x1 || y0 >= y1) return 0;
  const int32_t w = x1 - x0;
  // Diagonals start on the top row or at a side in a later row: 4 columns and 3 rows give 4 + 3 -
  // 1 = 6.
  const int32_t lines = line == Line::Column ? w : w + (y1 - y0) - 1;
  const int32_t bx0 = x0 >> 3, bx1 = ((x1 - 1) >> 3) + 1;  // bytes of the rectangle
  const int32_t nb = bx1 - bx0;
  // Work block: run list, states, the previous row masked to the rectangle, change row.
  const int64_t bytes = int64_t(w + 2) * 4 + int64_t(lines) * 4 + 2 * int64_t(nb + 2);
  auto* block = static_cast<uint8_t*>(work_block(at, bytes));
  if (!block) return -1;
  int32_t* list = reinterpret_cast<int32_t*>(block);
  int32_t* state = list + (w + 2);
  uint8_t* prev = reinterpret_cast<uint8_t*>(state + lines);  // prev[1 + i] = byte bx0 + i
  uint8_t* change = prev + (nb + 2);
  // The end bytes prev[0] and prev[nb + 1] stay zero throughout, since load_masked fills only
  // those between; the diagonal shifts below read them.
  std::memset(prev, 0, size_t(nb + 2));

  Walk wk{op, line, n, rows, bpr, x0, x1, y0, y1, 0};
  // The smallest d in the rectangle, so that state indexes start at 0: diagonals with x0 = 0 and
  // rows 0..3 begin at d = -2.
  wk.dmin = line == Line::Column ? x0 : line == Line::AntiDiag ? x0 + y0 : x0 - (y1 - 1);
  const uint8_t first_mask = uint8_t(0xFF >> (x0 & 7));
  const uint8_t last_mask = uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
  auto load_masked = [&](int32_t y, uint8_t* out) {  // out[1 + i] = byte bx0 + i, outside bits 0
    std::memcpy(out + 1, rows + int64_t(y) * bpr + bx0, size_t(nb));
    // The diagonal shifts carry a bit across the border, so a black pixel left outside would hide
    // the start of a run entering there. When nb is 1, both masks fall on the same byte.
    out[1] &= first_mask;
    out[nb] &= last_mask;
  };

  // Row y0 starts every line that crosses it; lines entering later from a side start
  // as if the pixels before them were white.
  const bool white = wk.tracks_white();
  // For white stretches y0 doubles as "no black met yet on this line", even where a diagonal
  // enters lower down; stretch tests g against y0 for this.
  const int32_t start_state = white ? y0 : -1;
  for (int32_t i = 0; i < lines; ++i) state[i] = start_state;
  {
    const uint8_t* row = rows + int64_t(y0) * bpr;
    const int32_t cnt = bm_row_runs(0, row, x0, w, list) & ~1;
    for (int32_t i = 0; i < cnt; i += 2)
      for (int32_t x = list[i]; x < list[i + 1]; ++x) state[wk.line_of(x, y0) - wk.dmin] = white ? -1 : y0;
    load_masked(y0, prev);
  }
  uint8_t* cur = change;  // the change row is built in place from the current row
  for (int32_t y = y0 + 1; y < y1; ++y) {
    // change = current row XOR the previous row moved onto the pixels it continues.
    const uint8_t* row = rows + int64_t(y) * bpr + bx0;
    // Pixel (x, y) continues (x + 1, y - 1) on an anti-diagonal and (x - 1, y - 1) on a diagonal,
    // so the previous row moves one bit left or right, with a bit carried from the neighbouring
    // byte.
    for (int32_t i = 0; i < nb; ++i) {
      uint8_t above;
      if (line == Line::Column)
        above = prev[1 + i];
      else if (line == Line::AntiDiag)
        above = uint8_t((prev[1 + i] << 1) | (prev[2 + i] >> 7));
      else
        above = uint8_t((prev[1 + i] >> 1) | (prev[i] << 7));
      cur[1 + i] = uint8_t(row[i] ^ above);
    }
    // The runs of the change row, in the rectangle's own columns.
    const int32_t cnt = bm_row_runs(0, cur + 1, x0 - 8 * bx0, w, list) & ~1;
    for (int32_t i = 0; i < cnt; i += 2)
      for (int32_t x = list[i] + 8 * bx0; x < list[i + 1] + 8 * bx0; ++x) {
        const int32_t d = wk.line_of(x, y);
        int32_t& st = state[d - wk.dmin];
        if (st == -1) {
          st = y;
        } else {
          wk.stretch(d, st, y, false);
          st = -1;
        }
      }
    // Has to be copied now, because the next row's stretches may paint into row y.
    load_masked(y, prev);
  }
  // Stretches still open: they reach the bottom row, or (diagonals) leave the
  // rectangle through a side, which ends a black run there.
  if (op != Op::Rlsa) {
    for (int32_t i = 0; i < lines; ++i) {
      const int32_t g = state[i];
      // For Dilate, g == y0 here means a line without black. For the black-tracking operations it
      // is a run open since the top row and must still be handled.
      if (g == -1 || (white && g == y0)) continue;
      const int32_t d = i + wk.dmin;
      int32_t last = y1 - 1;  // last row of the line inside the rectangle
      // With x0 = 0, line d = 5 leaves through the left side after row 5; in a rectangle of 10
      // rows its run then ends at 6 and does not count as reaching the bottom.
      if (line == Line::AntiDiag) last = imin(last, d - x0);
      if (line == Line::Diag) last = imin(last, x1 - 1 - d);
      wk.stretch(d, g, last + 1, last == y1 - 1);
    }
  }
  eng_block_free(at, block);
  return 0;
}

}  // namespace

#define ROW_OP(name, op)                                                                               \
  int32_t name(const AllocatorTable* at, int32_t n, uint8_t* rows, int32_t bpr, int32_t x0, int32_t x1, \
               int32_t y0, int32_t y1) {                                                               \
    return row_op(op, at, n, rows, bpr, x0, x1, y0, y1);                                               \
  }
#define COL_OP(name, op)                                                                               \
  int32_t name(const AllocatorTable* at, int32_t n, uint8_t* rows, int32_t bpr, int32_t x0, int32_t x1, \
               int32_t y0, int32_t y1) {                                                               \
    return line_op(op, Line::Column, at, n, rows, bpr, x0, x1, y0, y1);                                \
  }
#define DIAG_OP(name, op, line)                                                                        \
  int32_t name(const AllocatorTable* at, int32_t n, uint8_t* rows, int32_t bpr, int32_t height,         \
               int32_t x0, int32_t x1, int32_t y0, int32_t y1) {                                       \
    return line_op(op, line, at, n, rows, bpr, x0, x1, y0, y1);                                        \
  }

ROW_OP(bm_rlsa_rows, Op::Rlsa)
ROW_OP(bm_drop_short_runs_rows, Op::DropShort)
ROW_OP(bm_drop_long_runs_rows, Op::DropLong)
ROW_OP(bm_dilate_rows, Op::Dilate)
ROW_OP(bm_erode_rows, Op::Erode)
ROW_OP(bm_dilate_dots_rows, Op::DilateDots)
COL_OP(bm_rlsa_cols, Op::Rlsa)
COL_OP(bm_drop_short_runs_cols, Op::DropShort)
COL_OP(bm_drop_long_runs_cols, Op::DropLong)
COL_OP(bm_dilate_cols, Op::Dilate)
COL_OP(bm_erode_cols, Op::Erode)
COL_OP(bm_dilate_dots_cols, Op::DilateDots)
DIAG_OP(bm_rlsa_antidiag, Op::Rlsa, Line::AntiDiag)
DIAG_OP(bm_rlsa_diag, Op::Rlsa, Line::Diag)
DIAG_OP(bm_drop_short_runs_antidiag, Op::DropShort, Line::AntiDiag)
DIAG_OP(bm_drop_short_runs_diag, Op::DropShort, Line::Diag)

#undef ROW_OP
#undef COL_OP
#undef DIAG_OP

namespace {

struct RuleFilter {
  int32_t min_extent;
  bool vertical;
};

// The extent is measured along the strokes and equality counts as too short: at min_extent 119, a
// box of 119 gives 1 and one of 120 gives 0.
int32_t rule_filter(void* user, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t) {
  const auto* f = static_cast<const RuleFilter*>(user);
  const int32_t extent = f->vertical ? y1 - y0 : x1 - x0;
  return extent <= f->min_extent ? 1 : 0;
}

// Fits the row and column operations alone; the diagonal ones take a height as well.
typedef int32_t (*RectOp)(const AllocatorTable*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);

// One routine serves both directions by swapping row and column operations. It marks the strokes
// in a mask, erases them, then brings back input pixels that join what is left on both sides of a
// stroke. The caller owns the returned list.
RecordPool* remove_rules(bool vertical, const AllocatorTable* at, uint8_t* rows, int32_t height, int32_t width,
                         int32_t bpr, int32_t min_extent, int32_t r, int32_t a, int32_t b, int32_t g) {
  // Along the strokes (`along`) and across them (`across`).
  const RectOp across_dilate = vertical ? bm_dilate_rows : bm_dilate_cols;
  const RectOp along_dilate = vertical ? bm_dilate_cols : bm_dilate_rows;
  const RectOp along_drop_short = vertical ? bm_drop_short_runs_cols : bm_drop_short_runs_rows;
  const RectOp across_rlsa = vertical ? bm_rlsa_rows : bm_rlsa_cols;
  const RectOp across_drop_short = vertical ? bm_drop_short_runs_rows : bm_drop_short_runs_cols;

  const int64_t size = int64_t(height) * bpr;
  if (height <= 0 || width <= 0 || 2 * size + 8 > 0x7fff0000) return nullptr;
  auto* block = static_cast<uint8_t*>(eng_block_alloc(at, int32_t(2 * size + 8)));
  if (!block) return nullptr;
  uint8_t* mask = block;
  uint8_t* spare = block + size;
  RecordPool* list = nullptr;
  auto op = [&](RectOp f, int32_t amount, uint8_t* img) { return f(at, amount, img, bpr, 0, width, 0, height) == 0; };

  bool ok = true;
  std::memcpy(mask, rows, size_t(size));
  // Widening by a lets a slightly slanted or ragged stroke form runs of at least r; b and r / 2
  // then make the mask reach over its edges and ends. The first failing step skips the rest.
  ok = ok && op(across_dilate, a, mask) && op(along_drop_short, r, mask) && op(across_dilate, b, mask) &&
       op(along_dilate, r / 2, mask);
  if (ok) {
    // Cuts the widened mask back to pixels that are black in the input. Up to here rows is only
    // read.
    bm_and(mask, rows, height, bpr);
    RuleFilter filter{min_extent, vertical};
    list = bm_components_from_runs(at, mask, bpr, 0, width, 0, height, 0, rule_filter, &filter);
    ok = list != nullptr;
  }
  if (ok) {
    std::memcpy(spare, rows, size_t(size));
    bm_and_not(rows, mask, height, bpr);   // the strokes are gone
    std::memcpy(mask, spare, size_t(size));  // mask: the input
    std::memcpy(spare, rows, size_t(size));  // spare: the stroke-free image
    // Lengthening by 8 lets neighbours just above or below help bridge, and gaps narrower than g
    // where a stroke was are filled.
    ok = op(along_dilate, 8, spare) && op(across_rlsa, g, spare);
  }
  if (ok) {
    bm_and(spare, mask, height, bpr);
    // After the cut to input pixels, a piece of the stroke alone is narrow and is dropped, while a
    // crossing line is a long run and stays.
    ok = op(across_drop_short, g - 1, spare);
  }
  if (ok) {
    bm_and(spare, mask, height, bpr);
    bm_or(rows, spare, height, bpr);
    // Growing by one pixel and cutting back to the input recovers edge pixels beside what was
    // kept, and adds none the input lacked.
    ok = op(along_dilate, 1, rows) && op(across_dilate, 1, rows);
  }
  if (ok) bm_and(rows, mask, height, bpr);
  eng_block_free(at, block);
  if (!ok && list) {
    pool_destroy(list);
    list = nullptr;
  }
  return list;
}

}  // namespace

// min_run, the two widenings and gap become r, a, b and g.
RecordPool* bm_remove_vertical_rules(const AllocatorTable* at, uint8_t* rows, int32_t height, int32_t width,
                                     int32_t bpr, int32_t min_height, int32_t min_run, int32_t first_widening,
                                     int32_t second_widening, int32_t gap) {
  return remove_rules(true, at, rows, height, width, bpr, min_height, min_run, first_widening, second_widening, gap);
}

RecordPool* bm_remove_horizontal_rules(const AllocatorTable* at, uint8_t* rows, int32_t height, int32_t width,
                                       int32_t bpr, int32_t min_width, int32_t min_run, int32_t first_widening,
                                       int32_t second_widening, int32_t gap) {
  return remove_rules(false, at, rows, height, width, bpr, min_width, min_run, first_widening, second_widening, gap);
}
