// The line band separator: trimming, the gap threshold, gap segments and white pieces,
// white regions at the sample columns with their clean-up passes, the choice of the text
// line, and the clearing of the image outside the traced limits. The tracing itself is in
// band_trace.cpp.
#include "engine/pageanalysis/band_separate.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/base/host.h"
#include "engine/base/record_pool.h"
#include "engine/base/shim.h"
#include "engine/pageanalysis/band_trace.h"

namespace {

// A white region of a position ends when the next piece starts more than this many rows
// below its bottom; it is also the tallest a piece may grow (nine rows).
constexpr int32_t kRegionGap = 8;
constexpr int32_t kLastBottomNone = -9;
constexpr int32_t kMaxPasses = 4;
constexpr int32_t kPassAreaStep = 100;  // byte columns of white a piece needs per pass
constexpr int32_t kMaxGapThreshold = 25;
constexpr int32_t kMissing = 1024;      // realignment's distance for a missing value

struct BandPiece {
  int16_t first, last, prev_last;
  int16_t min_pos, min_pos_row;
  int16_t max_end, max_end_row;
  int32_t area;  // sum of segment lengths: up to 9 x the width, beyond 16 bits
};

struct Buffers {
  int32_t* column_ink;    // width: black pixels per position, then the run histogram (width + 1)
  int32_t* histogram;
  int32_t* last_bottom;   // per position
  int32_t* region_count;  // per position, regions of the first step of a pass
  int32_t* region_next;   // per position, next region number while recording
  int32_t* sample_at;     // per position: its sample, -1
  int16_t* upper;
  int16_t* lower;
  BandSegment* seg;
  BandPiece* piece;
};

inline int32_t bit_count(uint8_t b) {
  int32_t n = 0;
  for (; b; b &= uint8_t(b - 1)) ++n;
  return n;
}

inline uint8_t band_byte(const BandContext& c, int32_t row, int32_t pos) {
  return c.bitmap[int64_t(row) * c.stride + (c.stride - 1 - (c.trim_offset + pos))];
}

// ---- C: gap segments and white pieces ----

struct PieceTable {
  BandSegment* seg;
  BandPiece* piece;
  int32_t count;

  void start(int32_t s) {
    if (count >= kBandMaxPieces) {  // the table is full: the segment stays out of every piece
      seg[s].piece = -1;
      return;
    }
    BandPiece& p = piece[count];
    p.first = p.last = int16_t(s);
    p.prev_last = -1;
    seg[s].piece = int16_t(count++);
  }
};

bool may_continue(const BandSegment& q, const BandSegment& f) {
  return f.length / 2 <= q.length && q.length <= 2 * f.length && q.row - f.row <= kRegionGap &&
         f.position < q.position + q.length && q.position < f.position + f.length;
}

// Links segment qi with the segments [above_begin, above_end) of the row above.
void link_segment(PieceTable& t, int32_t qi, int32_t above_begin, int32_t above_end) {
  BandSegment* seg = t.seg;
  BandSegment& q = seg[qi];
  q.piece = -1;
  bool continues = true;
  bool rejoined = false;
  for (int32_t pi = above_begin; pi < above_end; ++pi) {
    const BandSegment& p = seg[pi];
    if (!(p.position < q.position + q.length && p.position + p.length >= q.position)) continue;
    if (p.piece < 0) continue;
    BandPiece& pp = t.piece[p.piece];
    if (continues) continues = may_continue(q, seg[pp.first]);
    if (q.piece < 0) {
      const int32_t last = pp.last;
      if (last >= 0 && last != pi && seg[last].row == q.row) {
        // p is split by two gaps below it: the one that continued its piece goes alone.
        pp.last = pp.prev_last;
        pp.prev_last = -1;
        t.start(last);
        t.start(qi);
      } else if (continues) {
        pp.prev_last = pp.last;
        pp.last = int16_t(qi);
        q.piece = p.piece;
      } else {
        t.start(qi);
      }
    } else if (!rejoined) {
      // q joins two gaps above it: the piece it continued gets its old end back.
      rejoined = true;
      BandPiece& qp = t.piece[q.piece];
      if (qp.first != qi) {
        qp.last = qp.prev_last;
        qp.prev_last = -1;
        t.start(qi);
      }
    }
  }
  if (q.piece < 0) t.start(qi);
}

// ---- D: regions ----

struct Regions {
  int32_t (&E)[kBandRegionRows][kBandMaxSamples];
  int32_t (&F)[kBandRegionRows][kBandMaxSamples];
  int32_t S;
  int32_t rows;

  bool row_has(const int32_t (&X)[kBandRegionRows][kBandMaxSamples], int32_t j) const {
    for (int32_t k = 0; k < S; ++k)
      if (X[j][k] != -1) return true;
    return false;
  }
  bool row_empty(int32_t j) const { return !row_has(E, j) && !row_has(F, j); }

  // Deletes region m at sample k: the regions below move up, the last row is cleared.
  void delete_region(int32_t k, int32_t m) {
    for (int32_t r = m; r + 1 < kBandRegionRows; ++r) {
      E[r][k] = E[r + 1][k];
      F[r][k] = F[r + 1][k];
    }
    E[kBandRegionRows - 1][k] = F[kBandRegionRows - 1][k] = -1;
  }

  static void insert_at(int32_t (&X)[kBandRegionRows][kBandMaxSamples], int32_t k, int32_t i) {
    if (i < 0 || i >= kBandRegionRows) return;
    for (int32_t r = kBandRegionRows - 1; r > i; --r) X[r][k] = X[r - 1][k];
    X[i][k] = -1;
  }

  // D1: a last region row present at only a few samples is a white gap inside an ink
  // band there; the thinnest region at those samples goes unless its size matches the
  // ink around it.
  void drop_sparse_last(int32_t R) {
    int32_t present0 = 0;
    for (int32_t k = 0; k < S; ++k)
      if ((E[0][k] != -1 || F[0][k] != -1) && !(E[0][k] == 0 && F[0][k] == rows - 1)) ++present0;
    if (present0 <= 2) return;
    int32_t j = -1;
    for (int32_t r = R - 1; r >= 0 && j < 0; --r)
      if (row_has(E, r)) j = r;
    if (j < 0) return;
    int32_t at[kBandMaxSamples], n = 0;
    for (int32_t k = 0; k < S; ++k)
      if (E[j][k] != -1) at[n++] = k;
    const int32_t limit = S < kBandMaxSamples ? 3 - (kBandMaxSamples - S) / 2 : 3;
    if (n > limit) return;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t k = at[i];
      int32_t m = -1, h = 0;
      for (int32_t r = 0; r < kBandRegionRows; ++r)
        if (E[r][k] != -1 && F[r][k] != -1 && (m < 0 || F[r][k] - E[r][k] < h)) m = r, h = F[r][k] - E[r][k];
      if (m < 0 || m + 1 >= kBandRegionRows || E[m + 1][k] == -1) continue;
      const int32_t g = E[m + 1][k] - F[m][k];
      if (g >= 16) continue;
      int32_t a;
      if (m == 0) {
        a = E[0][k];
      } else {
        if (F[m - 1][k] == -1) continue;
        a = E[m][k] - F[m - 1][k];
      }
      const bool stays = a <= 2 * g && g <= 2 * a && h > 1;
      if (!stays) delete_region(k, m);
    }
  }

  // D2: the line period from the spacing of region tops and bottoms; regions closer than
  // a third of it to their neighbour are removed. False when no sample has a region edge
  // inside the image.
  bool check_spacing(int32_t R) {
    bool any = false;
    for (int32_t k = 0; k < S && !any; ++k)
      for (int32_t j = 0; j < R && !any; ++j)
        any = (E[j][k] > 0 && E[j][k] < rows - 1) || (F[j][k] > 0 && F[j][k] < rows - 1);
    if (!any) return false;
    int64_t sum = 0, count = 0;
    int32_t hist[256] = {};
    auto collect = [&](const int32_t (&X)[kBandRegionRows][kBandMaxSamples]) {
      for (int32_t k = 0; k < S; ++k)
        for (int32_t j = 0; j + 1 < R; ++j)
          if (X[j][k] != -1 && X[j + 1][k] != -1) {
            const int32_t d = X[j + 1][k] - X[j][k];
            sum += d;
            ++count;
            if (d >= 0 && d < 256) ++hist[d];
          }
    };
    collect(E);
    collect(F);
    if (count == 0) return true;
    const int64_t lo = sum * 2 / (count * 3), hi = sum * 3 / (count * 2);
    int64_t best = -1;
    int32_t P = lo > 0 ? int32_t(lo) : 0;
    const int32_t top = rows < 256 ? rows : 256;
    for (int64_t c = lo; c < hi; ++c) {
      if (c < 1 || c > 255) continue;
      int64_t score = 0;
      for (int32_t t = 0; t < c; ++t) {
        int64_t s = 0;
        for (int32_t v = t; v < top; v += int32_t(c)) s += hist[v];
        score += s * s;
      }
      if (score > best) best = score, P = int32_t(c);
    }
    const int32_t third = P / 3;
    for (int32_t k = 0; k < S; ++k) {
      for (int32_t guard = 0; guard < 2 * kBandRegionRows; ++guard) {
        int32_t dE = -1, jE = -1, dF = -1, jF = -1;
        for (int32_t j = 0; j + 1 < R; ++j) {
          if (E[j][k] != -1 && E[j + 1][k] != -1 && (jE < 0 || E[j + 1][k] - E[j][k] < dE))
            dE = E[j + 1][k] - E[j][k], jE = j;
          if (F[j][k] != -1 && F[j + 1][k] != -1 && (jF < 0 || F[j + 1][k] - F[j][k] < dF))
            dF = F[j + 1][k] - F[j][k], jF = j;
        }
        if (jF >= 0 && (jE < 0 || dF < dE)) {
          if (dF >= third) break;
          delete_region(k, jF + 1);  // its bottom is too close to the bottom above
        } else if (jE >= 0) {
          if (dE >= third) break;
          delete_region(k, jE);  // its top is too close to the top below
        } else {
          break;
        }
      }
    }
    return true;
  }

  // D3 for one table (E when is_top): a sample whose rows sit one region off against its
  // neighbour's gets an empty place inserted.
  int32_t realign_scan(bool is_top, bool repair) {
    int32_t(&X)[kBandRegionRows][kBandMaxSamples] = is_top ? E : F;
    int32_t found = 0;
    auto value = [&](int32_t j, int32_t k) { return j < 0 || j >= kBandRegionRows ? -1 : X[j][k]; };
    auto test = [&](int32_t j, int32_t k, int32_t nb) {
      const int32_t n = X[j][nb];
      if (n == -1) return;
      const int32_t xs = value(j, k), xu = value(j - 1, k), xd = value(j + 1, k), xun = value(j - 1, nb);
      const bool same_missing = xs == -1;
      const int32_t same = same_missing ? kMissing : std::abs(xs - n);
      const int32_t up = xu == -1 ? kMissing : std::abs(xu - n);
      const int32_t down = xd == -1 ? kMissing : std::abs(xd - n);
      const bool drift_missing = xu == -1 || xun == -1;
      const int32_t drift = drift_missing ? kMissing : xu - xun;
      bool bad;
      if (same_missing)
        bad = repair ? ((drift_missing && up < 5) || up < drift) : (!drift_missing && up < drift);
      else
        bad = 2 * same <= 3 * down && 3 * up < 2 * same;
      if (!bad) return;
      ++found;
      if (!repair) return;
      const int32_t at = up < drift ? j - 1 : j;
      if (is_top) {
        insert_at(E, k, at);
        insert_at(F, k, at);
      } else {
        insert_at(F, k, at);
        insert_at(E, k, at + 1);
      }
    };
    for (int32_t j = 0; j < kBandRegionRows; ++j) {
      for (int32_t k = 1; k < S; ++k) test(j, k, k - 1);
      for (int32_t k = S - 2; k >= 0; --k) test(j, k, k + 1);
    }
    return found;
  }

  void realign() {
    int32_t last = -1;
    for (int32_t j = kBandRegionRows - 1; j >= 0 && last < 0; --j)
      if (!row_empty(j)) last = j;
    int32_t places = 0;
    if (last >= 0)
      for (int32_t k = 0; k < S; ++k) places += (E[last][k] != -1) + (F[last][k] != -1);
    const bool full = places >= 2 * S - 2;
    for (bool is_top : {true, false}) {
      if (full && realign_scan(is_top, false) < 5) continue;
      realign_scan(is_top, true);
    }
  }

  // D4: region rows empty at every sample are removed.
  void remove_empty_rows() {
    int32_t out = 0;
    for (int32_t j = 0; j < kBandRegionRows; ++j) {
      if (row_empty(j)) continue;
      if (out != j)
        for (int32_t k = 0; k < S; ++k) E[out][k] = E[j][k], F[out][k] = F[j][k];
      ++out;
    }
    for (int32_t j = out; j < kBandRegionRows; ++j)
      for (int32_t k = 0; k < S; ++k) E[j][k] = F[j][k] = -1;
  }

  // D5: missing samples of a region row take the values around them. Returns the rows
  // kept (up to the last row with a value).
  int32_t fill(int32_t (&X)[kBandRegionRows][kBandMaxSamples]) {
    int32_t kept = 0;
    for (int32_t j = 0; j < kBandRegionRows; ++j) {
      int32_t first = -1;
      for (int32_t k = 0; k < S && first < 0; ++k)
        if (X[j][k] != -1) first = k;
      if (first < 0) continue;
      kept = j + 1;
      for (int32_t k = 0; k < first; ++k) X[j][k] = X[j][first];
      int32_t ka = first;
      for (int32_t k = first + 1; k < S; ++k) {
        if (X[j][k] == -1) continue;
        const int32_t va = X[j][ka], vb = X[j][k];
        for (int32_t m = ka + 1; m < k; ++m)
          X[j][m] = va < 1 ? vb : (m - ka - 1) * (vb - va) / (k - ka - 1) + va;
        ka = k;
      }
      for (int32_t k = ka + 1; k < S; ++k) X[j][k] = X[j][ka];
    }
    return kept;
  }

  // D6.
  bool consistent(int32_t nE, int32_t nF) const {
    const int32_t n = nE < nF ? nE : nF;
    for (int32_t j = 0; j < n; ++j)
      if (row_empty(j)) return false;
    auto rising = [&](const int32_t (&X)[kBandRegionRows][kBandMaxSamples], int32_t count) {
      for (int32_t j = 1; j < count; ++j) {
        int32_t best = -2147483647;
        for (int32_t k = 0; k < S; ++k)
          if (X[j][k] - X[j - 1][k] > best) best = X[j][k] - X[j - 1][k];
        if (best <= 0) return false;
      }
      return true;
    };
    if (!rising(F, nF) || !rising(E, nE)) return false;
    for (int32_t j = 1; j < kBandRegionRows; ++j)
      for (int32_t k = 0; k < S; ++k)
        if (F[j][k] != -1 && F[j][k] < E[j][k] && F[j][k] < 112) return false;
    return true;
  }
};

// Trims the inked width; false when there is nothing to work on.
bool trim(BandContext& c, int32_t* column_ink) {
  for (int32_t p = 0; p < c.stride; ++p) {
    int32_t n = 0;
    for (int32_t r = 0; r < c.rows; ++r) n += bit_count(band_byte(c, r, p));
    column_ink[p] = n;
  }
  int32_t o = c.stride, h = -1, total = 0;
  for (int32_t p = 0; p < c.stride; ++p)
    if ((total += column_ink[p]) > 2) {
      o = p;
      break;
    }
  total = 0;
  for (int32_t p = c.stride - 1; p >= 0; --p)
    if ((total += column_ink[p]) > 2) {
      h = p;
      break;
    }
  if (h + 1 <= o) return false;
  c.trim_offset = o;
  c.width = h - o + 1;
  return true;
}

// B: white runs longer than the threshold are gaps; at most 512 of them.
int32_t gap_threshold(const BandContext& c, int32_t* hist) {
  const int32_t width = c.width;
  std::memset(hist, 0, sizeof(int32_t) * size_t(width + 1));
  for (int32_t r = 0; r < c.rows; ++r) {
    int32_t p = 0;
    for (;;) {
      int32_t run = 0;
      while (p < width && band_byte(c, r, p) == 0) ++run, ++p;
      ++hist[run];
      while (p < width && band_byte(c, r, p) != 0) ++p;
      if (p >= width) break;
    }
  }
  int32_t d = width - 1;
  for (int32_t len = 1; len <= width - 1; ++len)
    if (hist[len] == 0) {
      d = len;
      break;
    }
  if (d > kMaxGapThreshold) d = kMaxGapThreshold;
  int32_t L = 0, cum = 0;
  for (int32_t len = width; len >= 0; --len)
    if ((cum += hist[len]) > kBandMaxSegments) {
      L = len;
      break;
    }
  return d < L + 1 ? L + 1 : d;
}

// C: returns the segment count.
int32_t find_segments(const BandContext& c, int32_t G, PieceTable& t) {
  int32_t n = 0, above_begin = 0, above_end = 0;
  for (int32_t r = 0; r < c.rows && n < kBandMaxSegments; ++r) {
    const int32_t row_begin = n;
    int32_t p = 0;
    while (p < c.width && n < kBandMaxSegments) {
      const int32_t start = p;
      while (p < c.width && band_byte(c, r, p) == 0) ++p;
      if (p - start > G) {
        t.seg[n] = BandSegment{int16_t(start), int16_t(p - start), int16_t(r), -1};
        link_segment(t, n, above_begin, above_end);
        ++n;
      }
      while (p < c.width && band_byte(c, r, p) != 0) ++p;
    }
    // Only the row directly above links.
    above_begin = row_begin;
    above_end = n;
  }
  return n;
}

void piece_extents(PieceTable& t) {
  for (int32_t i = 0; i < t.count; ++i) {
    BandPiece& p = t.piece[i];
    p.min_pos = 32767;
    p.max_end = -1;
    p.min_pos_row = p.max_end_row = -1;
    p.area = 0;
    for (int32_t s = p.first; s <= p.last; ++s) {
      const BandSegment& g = t.seg[s];
      if (g.piece != i) continue;
      if (g.position < p.min_pos) p.min_pos = g.position, p.min_pos_row = g.row;
      if (g.position + g.length > p.max_end) p.max_end = int16_t(g.position + g.length), p.max_end_row = g.row;
      p.area += g.length;
    }
  }
}

// E: the ink band nearest the middle of the image; -1 when none.
int32_t choose_line(const BandWork& w, int32_t rows) {
  for (int32_t attempt = 0; attempt < 3; ++attempt) {
    for (int32_t k = 0; k < w.samples; ++k) {
      if (attempt == 0 && w.region_count[w.w[k]] != w.mean_regions) continue;
      // Tries 1 and 2 want the present pairs as one run from the first pair on.
      bool one_run = w.F[0][k] != -1 && w.E[1][k] != -1, seen_missing = false, any = false;
      for (int32_t m = 0; m + 1 < kBandRegionRows; ++m) {
        if (w.F[m][k] != -1 && w.E[m + 1][k] != -1) {
          any = true;
          if (seen_missing) one_run = false;
        } else {
          seen_missing = true;
        }
      }
      if (!any || (attempt < 2 && !one_run)) continue;
      int32_t best = -1, dist = 0;
      for (int32_t m = 0; m + 1 < kBandRegionRows; ++m) {
        if (w.F[m][k] == -1 || w.E[m + 1][k] == -1) continue;
        const int32_t d = std::abs(rows - w.E[m + 1][k] - w.F[m][k]);
        if (best < 0 || d < dist) best = m, dist = d;
      }
      return best;
    }
  }
  return -1;
}

}  // namespace

int32_t band_separate(BandContext* ctx, uint8_t* mask) {
  if (!ctx || !ctx->bitmap || !ctx->at || ctx->rows <= 0 || ctx->stride <= 0 || ctx->rows > 32767 ||
      ctx->stride > 32767)
    return -1;
  BandContext& c = *ctx;
  c.width = c.stride;
  c.trim_offset = 0;
  const int32_t n = c.stride;
  // One block for every buffer, sized by the untrimmed width.
  const int32_t ints = 6 * n + 1;
  const int32_t bytes = ints * 4 + 2 * n * 2 + 4 + kBandMaxSegments * int32_t(sizeof(BandSegment)) +
                        kBandMaxPieces * int32_t(sizeof(BandPiece)) + 8;
  uint8_t* block = static_cast<uint8_t*>(eng_block_alloc(c.at, bytes));
  if (!block) return -1;
  Buffers b;
  int32_t* ip = reinterpret_cast<int32_t*>(block);
  b.column_ink = ip;
  b.histogram = ip + n;  // n + 1 entries
  b.last_bottom = ip + 2 * n + 1;
  b.region_count = ip + 3 * n + 1;
  b.region_next = ip + 4 * n + 1;
  b.sample_at = ip + 5 * n + 1;
  b.upper = reinterpret_cast<int16_t*>(ip + ints);
  b.lower = b.upper + n;
  uint8_t* after = reinterpret_cast<uint8_t*>(b.lower + n);
  after += (4 - reinterpret_cast<uintptr_t>(after) % 4) % 4;
  b.seg = reinterpret_cast<BandSegment*>(after);
  b.piece = reinterpret_cast<BandPiece*>(b.seg + kBandMaxSegments);

  auto done = [&](int32_t result) {
    eng_block_free(c.at, block);
    return result;
  };
  if (!trim(c, b.column_ink)) return done(0);
  const int32_t width = c.width;
  const int32_t G = gap_threshold(c, b.histogram);
  PieceTable t{b.seg, b.piece, 0};
  const int32_t segments = find_segments(c, G, t);
  piece_extents(t);

  BandWork w{};
  w.ctx = &c;
  w.seg = b.seg;
  w.segments = segments;
  w.samples = width < kBandMaxSamples ? width : kBandMaxSamples;
  for (int32_t k = 0; k < w.samples; ++k) w.w[k] = w.samples == 1 ? 0 : k * (width - 1) / (w.samples - 1);
  for (int32_t x = 0; x < width; ++x) b.sample_at[x] = -1;
  for (int32_t k = 0; k < w.samples; ++k) b.sample_at[w.w[k]] = k;
  w.region_count = b.region_count;

  Regions reg{w.E, w.F, w.samples, c.rows};
  int32_t nE = 0, nF = 0;
  for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
    const int32_t min_area = kPassAreaStep * pass;
    for (int32_t x = 0; x < width; ++x) b.last_bottom[x] = kLastBottomNone, b.region_count[x] = 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < t.count; ++i) {
      const BandPiece& p = t.piece[i];
      if (p.area < min_area || p.area == 0) continue;
      const int32_t top = b.seg[p.first].row, bottom = b.seg[p.last].row;
      for (int32_t x = p.min_pos; x < p.max_end; ++x) {
        if (top - b.last_bottom[x] > kRegionGap) ++b.region_count[x], ++sum;
        b.last_bottom[x] = bottom;
      }
    }
    const int32_t O = int32_t((sum + width / 2) / width);
    if (O > kBandRegionRows) return done(0);
    w.mean_regions = O;
    for (int32_t x = 0; x < width; ++x) b.last_bottom[x] = kLastBottomNone, b.region_next[x] = 0;
    for (int32_t j = 0; j < kBandRegionRows; ++j)
      for (int32_t k = 0; k < kBandMaxSamples; ++k) w.E[j][k] = w.F[j][k] = -1;
    for (int32_t i = 0; i < t.count; ++i) {
      const BandPiece& p = t.piece[i];
      if (p.area < min_area || p.area == 0) continue;
      const int32_t top = b.seg[p.first].row, bottom = b.seg[p.last].row;
      for (int32_t x = p.min_pos; x < p.max_end; ++x) {
        int32_t& r = b.region_next[x];
        if (top - b.last_bottom[x] > kRegionGap) {
          // A position with ten regions takes no more: its last region stays as it is.
          if (r >= kBandRegionRows) continue;
          const int32_t k = b.sample_at[x];
          if (k >= 0) {
            w.E[r][k] = top;
            if (r > 0) w.F[r - 1][k] = b.last_bottom[x];
          }
          ++r;
        }
        b.last_bottom[x] = bottom;
      }
    }
    for (int32_t k = 0; k < w.samples; ++k) {
      const int32_t r = b.region_next[w.w[k]];
      if (r > 0) w.F[r - 1][k] = b.last_bottom[w.w[k]];
    }
    const int32_t R = O + 3 < 9 ? O + 3 : 9;
    for (int32_t j = R; j < kBandRegionRows; ++j)
      for (int32_t k = 0; k < kBandMaxSamples; ++k) w.E[j][k] = w.F[j][k] = -1;
    reg.drop_sparse_last(R);
    if (!reg.check_spacing(R)) return done(0);
    reg.realign();
    reg.remove_empty_rows();
    nE = reg.fill(w.E);
    nF = reg.fill(w.F);
    if (reg.consistent(nE, nF)) break;
  }

  const int32_t line = choose_line(w, c.rows);
  if (line < 0) return done(0);
  c.upper = b.upper;
  c.lower = b.lower;
  for (int32_t x = 0; x < width; ++x) c.upper[x] = kBandNoUpper, c.lower[x] = kBandNoLower;
  band_trace_limits(w, line, nE > nF ? nE : nF);

  // G: clear outside the limits.
  if (mask) std::memset(mask, 255, size_t(c.rows) * size_t(c.stride));
  for (int32_t x = 0; x < width; ++x) {
    const int64_t col = c.stride - 1 - (c.trim_offset + x);
    // Limits that cross leave no band at this column: clearing it would erase the line.
    if (c.upper[x] >= 0 && c.lower[x] < kBandNoLower && c.upper[x] + 1 >= c.lower[x]) continue;
    if (c.upper[x] >= 0)
      for (int32_t r = 0; r <= c.upper[x] && r < c.rows; ++r) {
        c.bitmap[int64_t(r) * c.stride + col] = 0;
        if (mask) mask[int64_t(r) * c.stride + col] = 0;
      }
    if (c.lower[x] < kBandNoLower)
      for (int32_t r = c.lower[x] < 0 ? 0 : c.lower[x]; r < c.rows; ++r) {
        c.bitmap[int64_t(r) * c.stride + col] = 0;
        if (mask) mask[int64_t(r) * c.stride + col] = 0;
      }
  }
  c.upper = c.lower = nullptr;
  return done(0);
}

int32_t band_line_mask(const AllocatorTable* at, uint8_t* bitmap, int32_t rows, int32_t columns,
                       int32_t bytes_per_row, int32_t resolution, uint8_t* mask) {
  BandContext c{};
  c.bitmap = bitmap;
  c.rows = rows;
  c.stride = bytes_per_row;
  c.at = at;
  return band_separate(&c, mask);
}

int32_t band_line_mask_default(uint8_t* bitmap, int32_t rows, int32_t columns, int32_t bytes_per_row,
                               int32_t resolution, uint8_t* mask) {
  if (!eng_host()) eng_set_host_callbacks(shim_host_table());
  return band_line_mask(eng_cell_table(), bitmap, rows, columns, bytes_per_row, resolution, mask);
}
