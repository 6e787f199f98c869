// Text size and enlargement: see text_scale.h. The components are labelled row by row
// from the black runs of each row (a run joins every run of the row above that touches it,
// diagonals included); a component whose runs stop is finished, its height counted and its
// slot reused, so the work memory follows the runs of two rows, not the page. The engine's
// tracer (runs.h) keeps boxes in 16-bit records of cell memory and lists at most 32000; this
// pass needs only a histogram of heights over the whole page, before any engine exists.
#include "engine/bits/text_scale.h"

#include <algorithm>
#include <vector>

#include "engine/bits/binarize_core.h"
#include "engine/bits/runs.h"

namespace {

// Heights counted: letter-like components from 5 pixels (below is specks, dots and text
// too small to read at any enlargement) to this.
constexpr int32_t kMaxCounted = 256;
constexpr int32_t kMinCounted = 5;
// An enlarged bilevel pixel is black from this interpolated ink on (of 255).
constexpr int32_t kBilevelInk = 128;
// Fewer letter-like components than this and the page tells nothing.
constexpr int32_t kMinLetters = 60;

struct Run {
  int32_t s, e, g;
};

struct Group {
  int32_t x0, x1, y0, y1;
  int32_t parent;    // survivor of a merge, -1 for a live group
  int32_t last_row;  // last row a run joined it; -1 once counted
};

class HeightCounter {
 public:
  HeightCounter(const uint8_t* bits, int32_t rows, int32_t stride)
      : bits_(bits), rows_(rows), stride_(stride), list_(static_cast<size_t>(bm_run_list_capacity(stride))),
        hist_(kMaxCounted + 2) {}

  void row(const uint8_t* bits, int32_t y, int32_t width) {
    const int32_t cnt = bm_row_runs(0, bits, 0, width, list_.data());
    cur_.clear();
    size_t p = 0;
    for (int32_t i = 0; i + 1 < cnt; i += 2) {
      const int32_t s = list_[static_cast<size_t>(i)], e = list_[static_cast<size_t>(i) + 1];
      while (p < prev_.size() && prev_[p].e < s) ++p;
      int32_t g;
      if (p >= prev_.size() || prev_[p].s > e) {
        g = new_group(s, e, y);
      } else {
        g = find(prev_[p].g);
        size_t q = p + 1;
        for (; q < prev_.size() && prev_[q].s <= e; ++q) {
          const int32_t h = find(prev_[q].g);
          if (h != g) merge(g, h);
        }
        p = q - 1;
        Group& gr = groups_[static_cast<size_t>(g)];
        gr.x0 = std::min(gr.x0, s);
        gr.x1 = std::max(gr.x1, e);
        gr.y1 = y + 1;
        gr.last_row = y;
      }
      cur_.push_back({s, e, g});
    }
    for (Run& r : cur_) r.g = find(r.g);
    // Groups of the row above that no run of this row joined are finished.
    for (const Run& r : prev_) {
      const int32_t g = find(r.g);
      if (groups_[static_cast<size_t>(g)].last_row >= 0 && groups_[static_cast<size_t>(g)].last_row < y) finish(g);
    }
    for (int32_t g : dead_) free_.push_back(g);
    dead_.clear();
    prev_.swap(cur_);
  }

  TextSize result() {
    for (const Run& r : prev_) {
      const int32_t g = find(r.g);
      if (groups_[static_cast<size_t>(g)].last_row >= 0) finish(g);
    }
    prev_.clear();
    TextSize size;
    for (int32_t h = kMinCounted; h <= kMaxCounted; ++h) size.letters += hist_[static_cast<size_t>(h)];
    if (size.letters < kMinLetters) return size;
    // The peak of the histogram smoothed over neighbouring heights (a size falls on two
    // heights as its letters straddle the pixel grid); the lower height wins a tie.
    std::vector<int32_t> smooth(kMaxCounted + 1, 0);
    int32_t peak = 0;
    for (int32_t h = kMinCounted; h <= kMaxCounted; ++h) {
      const size_t i = static_cast<size_t>(h);
      smooth[i] = hist_[i - 1] + 2 * hist_[i] + hist_[i + 1];
      if (smooth[i] > smooth[static_cast<size_t>(peak)]) peak = h;
    }
    // Where small letters touch their neighbours more often than tall ones (coarse or
    // blurred print), the peak can be the ascender and capital height; the x-height is
    // then a second peak about 0.6 to 0.85 of it, and that one is taken when it holds at
    // least a third of the peak's count.
    size.x_height = peak;
    int32_t second = 0;
    for (int32_t h = std::max(kMinCounted, peak * 3 / 5); h <= peak * 85 / 100; ++h)
      if (smooth[static_cast<size_t>(h)] > smooth[static_cast<size_t>(second)]) second = h;
    if (second > 0 && 3 * smooth[static_cast<size_t>(second)] >= smooth[static_cast<size_t>(peak)]) size.x_height = second;
    return size;
  }

 private:
  int32_t find(int32_t g) const {
    while (groups_[static_cast<size_t>(g)].parent >= 0) g = groups_[static_cast<size_t>(g)].parent;
    return g;
  }

  int32_t new_group(int32_t s, int32_t e, int32_t y) {
    const Group fresh{s, e, y, y + 1, -1, y};
    if (!free_.empty()) {
      const int32_t g = free_.back();
      free_.pop_back();
      groups_[static_cast<size_t>(g)] = fresh;
      return g;
    }
    groups_.push_back(fresh);
    return static_cast<int32_t>(groups_.size()) - 1;
  }

  void merge(int32_t into, int32_t from) {
    Group& a = groups_[static_cast<size_t>(into)];
    const Group& b = groups_[static_cast<size_t>(from)];
    a.x0 = std::min(a.x0, b.x0);
    a.x1 = std::max(a.x1, b.x1);
    a.y0 = std::min(a.y0, b.y0);
    groups_[static_cast<size_t>(from)].parent = into;
    dead_.push_back(from);
  }

  // Whether rows ya..yb-1 (cut to the page) are white in columns x0..x1-1.
  bool white(int32_t x0, int32_t x1, int32_t ya, int32_t yb) const {
    for (int32_t y = std::max(ya, 0); y < std::min(yb, rows_); ++y) {
      const uint8_t* row = bits_ + static_cast<size_t>(y) * static_cast<size_t>(stride_);
      for (int32_t x = x0; x < x1; ++x)
        if (row[x >> 3] & (0x80 >> (x & 7))) return false;
    }
    return true;
  }

  // Counts a finished component when it is letter-like: not a speck, not wider than two
  // letters (rules, underlines, runs of touching letters), not taller than counted, and
  // with white for over half its height above and below it, as between lines of text; the
  // dots of a halftone or a screened tint have neighbours closer than that.
  void finish(int32_t g) {
    Group& gr = groups_[static_cast<size_t>(g)];
    const int32_t w = gr.x1 - gr.x0, h = gr.y1 - gr.y0;
    if (h >= kMinCounted && h <= kMaxCounted && w <= 2 * h && white(gr.x0, gr.x1, gr.y0 - h / 2 - 1, gr.y0) &&
        white(gr.x0, gr.x1, gr.y1, gr.y1 + h / 2 + 1))
      ++hist_[static_cast<size_t>(h)];
    gr.last_row = -1;
    dead_.push_back(g);
  }

  const uint8_t* bits_;
  int32_t rows_, stride_;
  std::vector<int32_t> list_;
  std::vector<Run> prev_, cur_;
  std::vector<Group> groups_;
  std::vector<int32_t> free_, dead_;
  std::vector<int32_t> hist_;
};

// Bilinear sampling positions of an enlargement: for each destination index the source
// index below and its weight in 1/256 of the one above.
void sample_positions(int32_t n, int32_t scaled, const TextScale& s, std::vector<int32_t>* at,
                      std::vector<int32_t>* weight) {
  at->resize(static_cast<size_t>(scaled));
  weight->resize(static_cast<size_t>(scaled));
  for (int32_t i = 0; i < scaled; ++i) {
    // Source position of the destination pixel's centre, in 1/256 pixel.
    int64_t f = ((2 * int64_t(i) + 1) * s.den * 256) / (2 * int64_t(s.num)) - 128;
    f = std::max<int64_t>(0, std::min<int64_t>(f, int64_t(n - 1) * 256));
    (*at)[static_cast<size_t>(i)] = static_cast<int32_t>(f >> 8);
    (*weight)[static_cast<size_t>(i)] = static_cast<int32_t>(f & 255);
  }
}

// The enlargement's core: `source(y)` gives source row y as grey bytes, `sink(y, row)` takes
// destination row y.
template <typename Source, typename Sink>
void enlarge(int32_t width, int32_t rows, const TextScale& s, Source source, Sink sink) {
  const int32_t w2 = ts_scaled(width, s), h2 = ts_scaled(rows, s);
  std::vector<int32_t> xa, xw, ya, yw;
  sample_positions(width, w2, s, &xa, &xw);
  sample_positions(rows, h2, s, &ya, &yw);
  std::vector<uint8_t> out(static_cast<size_t>(w2));
  for (int32_t y = 0; y < h2; ++y) {
    const int32_t r0 = ya[static_cast<size_t>(y)], r1 = std::min(r0 + 1, rows - 1);
    const int32_t wy = yw[static_cast<size_t>(y)];
    const uint8_t* a = source(r0);
    const uint8_t* b = source(r1);
    for (int32_t x = 0; x < w2; ++x) {
      const int32_t c0 = xa[static_cast<size_t>(x)], c1 = std::min(c0 + 1, width - 1);
      const int32_t wx = xw[static_cast<size_t>(x)];
      const int32_t top = a[c0] * (256 - wx) + a[c1] * wx;
      const int32_t bottom = b[c0] * (256 - wx) + b[c1] * wx;
      out[static_cast<size_t>(x)] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
    }
    sink(y, out.data());
  }
}

}  // namespace

TextSize ts_measure(const uint8_t* bits, int32_t width, int32_t rows, int32_t stride) {
  if (!bits || width < 1 || rows < 1 || stride < (width + 7) / 8) return TextSize{};
  HeightCounter counter(bits, rows, stride);
  for (int32_t y = 0; y < rows; ++y) counter.row(bits + static_cast<size_t>(y) * static_cast<size_t>(stride), y, width);
  return counter.result();
}

TextScale ts_plan(const TextSize& size, int32_t width, int32_t rows, int32_t resolution, bool stated, bool grey) {
  TextScale plan;
  plan.resolution = resolution;
  if (size.x_height <= 0 || width < 1 || rows < 1) return plan;
  // A page that states no resolution is taken at the one that gives its text the x-height
  // of body text.
  const int32_t base =
      stated ? resolution : std::max(kTsMinResolution, size.x_height * 7200 / kTsBodyXHeightCentipoints);
  plan.resolution = base;
  if (size.x_height >= (grey ? kTsSmallXHeightGrey : kTsSmallXHeightBilevel)) return plan;
  // The enlargement in quarters that brings the x-height nearest the aim, within the
  // largest factor, the engine's 16-bit sizes and the memory of the enlarged grey page.
  int32_t q = (8 * kTsAimXHeight + size.x_height) / (2 * size.x_height);
  q = std::min(q, kTsMaxFactorQuarters);
  while (q > 4 && (int64_t(width) * q / 4 > 32767 || int64_t(rows) * q / 4 > 32767 ||
                   (int64_t(width) * q / 4) * (int64_t(rows) * q / 4) > kTsMaxEnlargedBytes))
    --q;
  if (q <= 4) return plan;
  plan.num = q;
  plan.den = 4;
  // Text this small on a page of no stated resolution is small print, not a coarse scan: the
  // page's other marks (rules, dots, specks) have the sizes they have at the resolution
  // given, so the enlarged page is told that resolution enlarged, never less.
  plan.resolution = std::min(32767, (stated ? base : std::max(base, resolution)) * q / 4);
  return plan;
}

int32_t ts_scaled(int32_t n, const TextScale& s) {
  return static_cast<int32_t>(int64_t(n) * s.num / (s.den > 0 ? s.den : 1));
}

std::vector<uint8_t> ts_enlarge_page(const uint8_t* pixels, int32_t type, int32_t width, int32_t rows, int32_t stride,
                                     const TextScale& s) {
  const int32_t w2 = ts_scaled(width, s), h2 = ts_scaled(rows, s);
  if (!pixels || width < 1 || rows < 1 || w2 < width || h2 < rows || (type != 0 && type != 1 && type != 3)) return {};
  // Source rows as grey bytes (bilevel: 255 black, so that ink keeps its weight), made in
  // the buffer of their row's parity: the two rows a destination row blends are
  // neighbours, so neither overwrites the other.
  std::vector<uint8_t> made[2] = {std::vector<uint8_t>(static_cast<size_t>(width) * (type == 3 ? 3 : 1)),
                                  std::vector<uint8_t>(static_cast<size_t>(width) * (type == 3 ? 3 : 1))};
  int32_t held[2] = {-1, -1};
  auto source = [&](int32_t y) -> const uint8_t* {
    const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    if (type == 1) return row;
    std::vector<uint8_t>& buf = made[y & 1];
    if (held[y & 1] != y) {
      if (type == 3) {
        std::copy(row, row + buf.size(), buf.begin());
        bin_row_to_grey(buf.data(), 3, 0, width);
      } else {
        for (int32_t x = 0; x < width; ++x) buf[static_cast<size_t>(x)] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      }
      held[y & 1] = y;
    }
    return buf.data();
  };
  if (type != 0) {
    std::vector<uint8_t> out(static_cast<size_t>(w2) * static_cast<size_t>(h2));
    enlarge(width, rows, s, source, [&](int32_t y, const uint8_t* row) {
      std::copy(row, row + w2, out.begin() + static_cast<std::ptrdiff_t>(y) * w2);
    });
    return out;
  }
  // Bilevel: black where the interpolated ink covers at least half the pixel.
  const int32_t out_stride = bm_stride_for(w2);
  std::vector<uint8_t> out(static_cast<size_t>(out_stride) * static_cast<size_t>(h2), 0);
  enlarge(width, rows, s, source, [&](int32_t y, const uint8_t* row) {
    uint8_t* o = &out[static_cast<size_t>(y) * static_cast<size_t>(out_stride)];
    for (int32_t x = 0; x < w2; ++x)
      if (row[x] >= kBilevelInk) o[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  });
  return out;
}
