// Skew detectors: ink-sum grids, projection along candidate slopes, two-stage search.
#include "app/images/skew_detect.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "app/images/rotate_bilevel.h"

namespace {

// A zeroed heap array that frees itself.
template <class T>
class Block {
 public:
  // Asks for at least one element because calloc may return null for a size of zero, which callers
  // would take for lack of memory. The zeroes matter too: the grids are summed into without being
  // cleared first.
  explicit Block(int64_t n) : p_(static_cast<T*>(std::calloc(size_t(n > 0 ? n : 1), sizeof(T)))) {}
  ~Block() { std::free(p_); }
  // A copy would free the same memory twice.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

constexpr std::array<uint8_t, 256> make_popcount() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    for (int b = 0; b < 8; ++b) t[size_t(i)] = uint8_t(t[size_t(i)] + ((i >> b) & 1));
  return t;
}
constexpr std::array<uint8_t, 256> kPopcount = make_popcount();

struct Pick {
  int32_t slope;
  double score;
};

// The coarse list: 0, 4, ..., 92, then -4, ..., -92.
std::array<int32_t, 47> coarse_list() {
  std::array<int32_t, 47> a{};
  for (int32_t i = 0; i <= 23; ++i) a[size_t(i)] = 4 * i;
  // Fills places 24 to 46, after the 24 entries from 0 to 92. The order matters, as best_slope
  // keeps the earlier of two equal scores.
  for (int32_t i = 1; i <= 23; ++i) a[size_t(23 + i)] = -4 * i;
  return a;
}

// Scores every candidate on one grid and returns the first with the highest score (above
// 0.0; the first candidate when none is). False when the profile cannot be had.
template <class Cell>
bool best_slope(const Cell* g, int32_t rows, int32_t columns, bool row_pass, bool window, const int32_t* cand,
                int32_t count, Pick* out) {
  int32_t m = 0;
  for (int32_t k = 0; k < count; ++k) m = cand[k] < 0 ? (m > -cand[k] ? m : -cand[k]) : (m > cand[k] ? m : cand[k]);
  const int32_t n = row_pass ? rows : columns, other = row_pass ? columns : rows;
  // The largest shift is (other - 1) * m / 64, so this margin on both sides keeps every index
  // inside the bins. With other = 77 and m = 92 the margin is 110 and the largest shift 109.
  const int32_t margin = other * m / 64;
  const int32_t len = n + 2 * margin;
  Block<int32_t> bins(len);
  Block<int32_t> offsets(other);
  if (!bins || !offsets) return false;
  int32_t* p = bins.get();
  int32_t* off = offsets.get();
  // Starting at 0.0 with a strict comparison below lets a blank or empty grid fall back on the
  // first candidate.
  Pick best{cand[0], 0.0};
  for (int32_t k = 0; k < count; ++k) {
    const int32_t s = cand[k];
    std::memset(p, 0, size_t(len) * sizeof(int32_t));
    // A slope of s moves by s/64 cell per step across the grid. Cells are eight times as long as
    // they are high (or the reverse in the column pass), so this is s/512 in pixels. Division
    // truncates towards zero, so s and -s give mirrored shifts.
    for (int32_t i = 0; i < other; ++i) off[i] = margin + i * s / 64;
    if (row_pass) {
      for (int32_t r = 0; r < rows; ++r) {
        const Cell* line = g + int64_t(r) * columns;
        int32_t* base = p + r;
        for (int32_t c = 0; c < columns; ++c)
          if (line[c]) base[off[c]] += line[c];
      }
    } else {
      for (int32_t r = 0; r < rows; ++r) {
        const Cell* line = g + int64_t(r) * columns;
        // In the column pass a whole grid row shares one shift, whereas the row pass shifts each
        // column by its own.
        int32_t* base = p + off[r];
        for (int32_t c = 0; c < columns; ++c) base[c] += line[c];
      }
    }
    int32_t lo = 0, hi = len - 1;
    // Limits scoring to the bins the shifted grid can reach, so the jump from empty margin to a
    // grey background does not count as a step. With n = 100, margin = 110, other = 77 and s = -8,
    // d is -9 and bins 101 to 209 are used.
    if (window) {
      const int32_t d = other * s / 64;
      lo = margin + (d < 0 ? d : 0);
      hi = margin + n + (d > 0 ? d : 0) - 1;
    }
    double score = 0.0;
    for (int32_t i = lo + 1; i <= hi; ++i) {
      const double step = double(p[i]) - double(p[i - 1]);
      score += step * step;
    }
    if (score > best.score) best = {s, score};
  }
  *out = best;
  return true;
}

// Coarse search on the coarse grid, then the fine list around its winner on the fine grid.
template <class Cell>
bool two_stage(const Cell* coarse, int32_t cr, int32_t cc, const Cell* fine, int32_t fr, int32_t fc, bool row_pass,
               bool window, Pick* out) {
  const std::array<int32_t, 47> a = coarse_list();
  Pick first{};
  if (!best_slope(coarse, cr, cc, row_pass, window, a.data(), 47, &first)) return false;
  const int32_t b = first.slope;
  // Coarse candidates are 4 apart, so 3 to each side covers the gaps: b = 8 tries 5 to 11. Halving
  // a grid both ways keeps the cell proportions, so b means the same slope on both grids.
  const int32_t list_b[7] = {b, b + 1, b + 2, b + 3, b - 1, b - 2, b - 3};
  return best_slope(fine, fr, fc, row_pass, window, list_b, 7, out);
}

// 2 x 2 sums of a fine grid (a last odd row or column is not used).
template <class Cell>
void reduce_2x2(const Cell* fine, int32_t fc, Cell* coarse, int32_t cr, int32_t cc) {
  for (int32_t r = 0; r < cr; ++r)
    for (int32_t c = 0; c < cc; ++c) {
      const Cell* f = fine + int64_t(2 * r) * fc + 2 * c;
      // The sum must fit Cell. Grey cells reach 8160, and four make 32640, below the int16_t limit
      // of 32767; 1-bit cells reach 32, and four make 128.
      coarse[int64_t(r) * cc + c] = Cell(f[0] + f[1] + f[fc] + f[fc + 1]);
    }
}

template <class Cell>
bool search_pass(const Cell* fine, int32_t fr, int32_t fc, bool row_pass, bool window, Pick* out) {
  // A fine grid with fewer than two rows or columns gives an empty coarse grid; all scores are
  // then 0, slope 0 wins and the fine search covers -3 to 3.
  const int32_t cr = fr / 2, cc = fc / 2;
  Block<Cell> coarse(int64_t(cr) * cc);
  if (!coarse) return false;
  reduce_2x2(fine, fc, coarse.get(), cr, cc);
  return two_stage(coarse.get(), cr, cc, fine, fr, fc, row_pass, window, out);
}

int32_t choose(int32_t height, int32_t width, const Pick& h, const Pick& v) {
  const double hh = height > 256 ? height : 256, ww = width > 256 ? width : 256;
  // Turning a page makes its rows and columns drift in opposite senses, hence the minus for the
  // column pass. A tie goes to the row pass.
  return hh * h.score >= ww * v.score ? h.slope : -v.slope;
}

// A row read and turned into grey values in place.
void read_grey_row(RotRowReader reader, void* ctx, int32_t mode, int32_t kind, int32_t width, uint8_t* buffer) {
  reader(ctx, mode, buffer);
  if (kind == 1) return;
  const int32_t w0 = kind == 2 ? 114 : 299, w2 = kind == 2 ? 299 : 114;
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = buffer + 3 * x;
    // Works in place because pixel x is written at or before the bytes it was read from, and later
    // pixels start at 3x + 3. The weights add up to 1000, so white stays 255.
    buffer[x] = uint8_t((p[0] * w0 + p[1] * 587 + p[2] * w2) / 1000);
  }
}

}  // namespace

int32_t rot_detect_skew_grey(RotRowReader reader, void* ctx, int32_t pixel_kind, int32_t height, int32_t width,
                             int32_t* slope, int32_t* denominator) {
  *slope = 0;
  *denominator = 512;
  if (pixel_kind < 1 || pixel_kind > 3 || !reader || height < 0 || width < 0) return -1;
  Block<uint8_t> row(int64_t(width) * (pixel_kind == 1 ? 1 : 3));
  if (!row) return -1;
  uint8_t* buf = row.get();
  int32_t mode = 0;
  // Captures mode by reference: setting it back to 0 before the column pass makes the next call
  // restart at the top row.
  auto next_row = [&]() {
    read_grey_row(reader, ctx, mode, pixel_kind, width, buf);
    mode = 1;
  };

  // Row pass: cells 2 rows by 16 pixels.
  const int32_t hr = height / 2, hc = width / 16;
  Pick ph{};
  {
    Block<int16_t> fine(int64_t(hr) * hc);
    if (!fine) return -1;
    for (int32_t r = 0; r < hr; ++r) {
      int16_t* line = fine.get() + int64_t(r) * hc;
      for (int32_t k = 0; k < 2; ++k) {
        next_row();
        for (int32_t c = 0; c < hc; ++c) {
          int32_t sum = 0;
          for (int32_t i = 0; i < 16; ++i) sum += buf[16 * c + i];
          line[c] = int16_t(line[c] - sum);
        }
      }
      // 2 rows x 16 pixels x 255 = 8160, so a white cell becomes 0 and a black one 8160. Before
      // this the cell goes down to -8160, which int16_t holds.
      for (int32_t c = 0; c < hc; ++c) line[c] = int16_t(line[c] + 8160);
    }
    if (!search_pass(fine.get(), hr, hc, true, true, &ph)) return -1;
  }

  // Column pass: cells 16 rows by 2 pixels; the rows are read again from the top.
  mode = 0;
  const int32_t vr = height / 16, vc = width / 2;
  Pick pv{};
  {
    Block<int16_t> fine(int64_t(vr) * vc);
    if (!fine) return -1;
    for (int32_t r = 0; r < vr; ++r) {
      int16_t* line = fine.get() + int64_t(r) * vc;
      // The same ink scale as in the row pass, 16 x 2 x 255, but set before subtracting.
      for (int32_t c = 0; c < vc; ++c) line[c] = 8160;
      for (int32_t k = 0; k < 16; ++k) {
        next_row();
        for (int32_t c = 0; c < vc; ++c) line[c] = int16_t(line[c] - buf[2 * c] - buf[2 * c + 1]);
      }
    }
    if (!search_pass(fine.get(), vr, vc, false, true, &pv)) return -1;
  }
  *slope = choose(height, width, ph, pv);
  return 0;
}

int32_t rot_detect_skew_bilevel(const uint8_t* rows, int32_t height, int32_t width, int32_t stride, int32_t* slope,
                                int32_t* denominator, int32_t* rotated_height, int32_t* rotated_width) {
  if (stride <= 0 || stride % 4 != 0 || stride / 4 < (width + 31) / 32 || height < 0 || width < 0) return -1;
  *slope = 0;
  *denominator = 512;
  // Leaves out the pixels of a last partial byte, so padding bits are not counted as ink.
  const int32_t whole = width / 8;  // bytes counted in each row

  // Row pass: cells 2 rows by 2 bytes.
  const int32_t hr = height / 2, hc = stride / 2;
  Pick ph{};
  {
    Block<uint8_t> fine(int64_t(hr) * hc);
    if (!fine) return -1;
    for (int32_t r = 0; r < hr; ++r) {
      uint8_t* line = fine.get() + int64_t(r) * hc;
      for (int32_t k = 0; k < 2; ++k) {
        const uint8_t* src = rows + int64_t(2 * r + k) * stride;
        for (int32_t j = 0; j < whole; ++j) line[j / 2] = uint8_t(line[j / 2] + kPopcount[src[j]]);
      }
    }
    if (!search_pass(fine.get(), hr, hc, true, false, &ph)) return -1;
  }

  // Column pass: cells 16 rows by 2 pixels.
  const int32_t vr = height / 16, vc = 4 * stride;
  Pick pv{};
  {
    Block<uint8_t> fine(int64_t(vr) * vc);
    if (!fine) return -1;
    for (int32_t r = 0; r < vr; ++r) {
      uint8_t* line = fine.get() + int64_t(r) * vc;
      for (int32_t k = 0; k < 16; ++k) {
        const uint8_t* src = rows + int64_t(16 * r + k) * stride;
        for (int32_t j = 0; j < whole; ++j) {
          const uint8_t b = src[j];
          if (!b) continue;
          uint8_t* q = line + 4 * j;
          // Each byte holds four pairs of pixels: 0xB1 is 10 11 00 01 and adds 1, 2, 0 and 1.
          // Sixteen rows bring a cell to 32 at most.
          q[0] = uint8_t(q[0] + kPopcount[b >> 6]);
          q[1] = uint8_t(q[1] + kPopcount[(b >> 4) & 3]);
          q[2] = uint8_t(q[2] + kPopcount[(b >> 2) & 3]);
          q[3] = uint8_t(q[3] + kPopcount[b & 3]);
        }
      }
    }
    if (!search_pass(fine.get(), vr, vc, false, false, &pv)) return -1;
  }
  *slope = choose(height, width, ph, pv);
  const RotBilevelSize z = rot_bilevel_size(*slope, height, width);
  *rotated_height = z.height;
  *rotated_width = z.width;
  return 0;
}
