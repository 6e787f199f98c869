// Table-driven modified Huffman row decoder: a 9-bit first-level lookup per colour, and
// 5-bit second-level tables for the codes longer than 9 bits.
#include "engine/bits/mh_decode.h"

#include <cstring>

#include "engine/bits/t4_codes.h"

namespace {

struct MhEntry {
  int16_t value;   // run length, a special value, or -k: look up second-level table k
  uint8_t length;  // bits taken by this level of the lookup
};

constexpr int kMaxSecond = 16;

struct MhTables {
  MhEntry first[512];
  MhEntry second[kMaxSecond][32];
  int32_t second_count;
};

struct CodeSpec {
  uint16_t value;
  uint16_t bits;
  uint8_t length;
};

constexpr void mh_add(MhTables& t, CodeSpec c) {
  if (c.length <= 9) {
    int32_t base = c.bits << (9 - c.length);
    for (int32_t i = 0; i < (1 << (9 - c.length)); ++i) t.first[base + i] = {int16_t(c.value), c.length};
    return;
  }
  int32_t rest = c.length - 9;
  int32_t prefix = c.bits >> rest;
  int32_t k = 0;
  if (t.first[prefix].value < 0) {
    k = -t.first[prefix].value;
  } else {
    k = ++t.second_count;
    t.first[prefix] = {int16_t(-k), 9};
  }
  int32_t low = c.bits & ((1 << rest) - 1);
  int32_t base = low << (5 - rest);
  for (int32_t i = 0; i < (1 << (5 - rest)); ++i) t.second[k - 1][base + i] = {int16_t(c.value), uint8_t(rest)};
}

constexpr MhTables mh_build(const T4Code (&term)[kT4TermCount], const T4Code (&makeup)[kT4MakeupCount]) {
  MhTables t{};
  for (auto& e : t.first) e = {int16_t(kT4ValInvalid), 0};
  for (auto& s : t.second)
    for (auto& e : s) e = {int16_t(kT4ValInvalid), 0};
  t.second_count = 0;
  // Longer codes first would not matter: the code is prefix-free, so every entry is
  // reached by exactly one code.
  for (const auto& c : term) mh_add(t, {c.run, c.bits, c.length});
  for (const auto& c : makeup) mh_add(t, {c.run, c.bits, c.length});
  for (const auto& c : kT4ExtMakeup) mh_add(t, {c.run, c.bits, c.length});
  mh_add(t, {kT4ValEol, kT4Eol.bits, kT4Eol.length});
  mh_add(t, {kT4ValZeros, 0, 12});
  return t;
}

constexpr MhTables kWhite = mh_build(kT4WhiteTerm, kT4WhiteMakeup);
constexpr MhTables kBlack = mh_build(kT4BlackTerm, kT4BlackMakeup);
static_assert(kWhite.second_count == 3, "white second-level tables");
static_assert(kBlack.second_count == 14, "black second-level tables");

// Input window: up to 64 bits, most significant first, of which `avail` are loaded.
// Refilled to at least 56 bits: eight bytes at once while they lie inside the budget,
// else byte by byte with the bytes at or past `limit` read as 0, so nothing beyond the
// budget is touched. Bits below `avail` are either 0 or the stream's own next bits.
struct BitWindow {
  const uint8_t* in;
  int64_t limit;
  int64_t next;
  uint64_t window;
  int32_t avail;

  void init(const uint8_t* p, int64_t lim, int32_t bit_pos) {
    in = p;
    limit = lim;
    next = 0;
    window = 0;
    avail = 0;
    refill();
    advance(bit_pos);
  }
  void refill() {
    if (next + 8 <= limit) {
      uint64_t v = 0;
      for (int32_t i = 0; i < 8; ++i) v = v << 8 | in[next + i];  // one load and a byte swap
      window |= v >> avail;
      next += (63 - avail) >> 3;
      avail |= 56;
      return;
    }
    for (; avail <= 56; avail += 8, ++next) window |= uint64_t(next < limit ? in[next] : 0u) << (56 - avail);
  }
  // The next `bits` bits (at most 14, loaded on demand).
  uint32_t peek(int32_t bits) {
    if (avail < 14) refill();
    return uint32_t(window >> (64 - bits));
  }
  void advance(int32_t bits) {
    window <<= bits;
    avail -= bits;
  }
};

constexpr int32_t kRunListSize = 4096;

// Decodes the runs of one row into `sink(run, black)`; the sink returns false to refuse a
// run.
// Returns the bits consumed, -1 for a bad row, -2 when the sink refused.
template <typename Sink>
int32_t mh_decode(const uint8_t* input, int32_t bit_pos, int32_t budget, int32_t pixels, Sink&& sink) {
  int64_t limit = (int64_t(bit_pos) + budget + 7) / 8;
  const uint8_t* start = input + (bit_pos >> 3);
  limit -= bit_pos >> 3;
  BitWindow w;
  w.init(start, limit, bit_pos & 7);
  const int32_t budget0 = budget;
  int32_t remaining = pixels;
  // Runs alternate white, black, white ... from white. A run is its makeup codes and its
  // terminating code; fill and end-of-line codes between them are passed over. A run that
  // needs another code when no bits are left, a bad code, or a code past the budget fails
  // the row.
  for (bool black = false; remaining > 0 && budget > 0; black = !black) {
    const MhTables& t = black ? kBlack : kWhite;
    int32_t run = 0;
    for (;;) {
      MhEntry e = t.first[w.peek(9)];
      w.advance(e.length);
      budget -= e.length;
      int32_t v = e.value;
      if (v < 0) {
        e = t.second[-v - 1][w.peek(5)];
        w.advance(e.length);
        budget -= e.length;
        v = e.value;
      }
      if (v < 64) {
        if (budget < 0) return -1;
        run += v;
        break;
      }
      if (v == kT4ValInvalid || budget <= 0) return -1;
      if (v < kT4ValZeros) run += v;
    }
    remaining -= run;
    if (!sink(run, black)) return -2;
  }
  if (budget < 0 || remaining != 0) return -1;
  return budget0 - budget;
}

// Paints pixels [x, x + n) of a row black or white (n > 0).
template <bool kBlack>
inline void paint_span(uint8_t* row, int32_t x, int32_t n) {
  const int32_t b0 = x >> 3, last = x + n - 1, b1 = last >> 3;
  const uint8_t m0 = uint8_t(0xFFu >> (x & 7)), m1 = uint8_t(0xFFu << (7 - (last & 7)));
  const auto put = [row](int32_t b, uint8_t m) { row[b] = kBlack ? uint8_t(row[b] | m) : uint8_t(row[b] & ~m); };
  if (b0 == b1) {
    put(b0, uint8_t(m0 & m1));
    return;
  }
  put(b0, m0);
  if (b1 > b0 + 1) std::memset(row + b0 + 1, kBlack ? 0xFF : 0x00, size_t(b1 - b0 - 1));
  put(b1, m1);
}

// Paints runs from x on, white first: the whole stretch is cleared once, then the black
// runs are set.
template <typename Run>
void fill_runs(uint8_t* row, int32_t x, const Run* runs, int32_t count) {
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) total += int32_t(runs[i]);
  if (total > 0) paint_span<false>(row, x, total);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = int32_t(runs[i]);
    if ((i & 1) && n > 0) paint_span<true>(row, x, n);
    x += n;
  }
}

}  // namespace

void bm_paint_span(uint8_t* row, int32_t x, int32_t n, int32_t black) {
  if (n <= 0) return;
  if (black) paint_span<true>(row, x, n);
  else paint_span<false>(row, x, n);
}

int32_t bm_fill_bits(uint8_t* row, int32_t bit_offset, const uint16_t* runs, int32_t run_count) {
  fill_runs(row, bit_offset, runs, run_count);
  return 0;
}

int32_t bm_decode_mh_row(const uint8_t* input, int32_t bit_pos, int32_t bit_budget, uint8_t* row,
                         int32_t row_bit_offset, const int32_t* pixel_count) {
  if (!pixel_count || *pixel_count < 0) return -1;
  const int32_t pixels = *pixel_count;
  if (pixels == 0) return 0;
  if (!input || bit_pos < 0 || bit_budget <= 0) return -1;

  // Runs are collected in a fixed list and painted only after the whole row decoded
  // well. A row with more runs than the list holds is decoded twice: once to check it,
  // once painting as it goes.
  int32_t runs[kRunListSize];
  int32_t count = 0;
  int32_t r = mh_decode(input, bit_pos, bit_budget, pixels, [&](int32_t run, bool) {
    if (count == kRunListSize) return row == nullptr;  // measuring needs no list
    runs[count++] = run;
    return true;
  });
  if (r == -2) {
    r = mh_decode(input, bit_pos, bit_budget, pixels, [](int32_t, bool) { return true; });
    if (r < 0) return -1;
    int32_t x = row_bit_offset;
    mh_decode(input, bit_pos, bit_budget, pixels, [&](int32_t run, bool black) {
      bm_paint_span(row, x, run, black);
      x += run;
      return true;
    });
    return r;
  }
  if (r < 0) return -1;
  if (row) fill_runs(row, row_bit_offset, runs, count);
  return r;
}

namespace {
constexpr int32_t kMaxWordRows = 1 << 21;  // keeps rows x row_bits below 2^27
}  // namespace

int32_t bm_decode_mh_words(const uint8_t* input, int32_t bit_budget, int32_t row_bits, int32_t rows,
                           uint32_t* words) {
  if (!input || !words || bit_budget <= 0 || row_bits < 1 || row_bits > 32 || rows < 1 || rows > kMaxWordRows)
    return -1;
  std::memset(words, 0, sizeof(uint32_t) * size_t(rows));
  // Black runs are painted as they decode; a run past the last pixel fails the decode
  // anyway, so it is refused unpainted. A run's row is x / row_bits, taken as a product
  // with the rounded-up reciprocal (exact for x below 2^27).
  const int32_t total = rows * row_bits;
  const uint64_t inverse = (uint64_t{1} << 32) / uint32_t(row_bits) + 1;
  int32_t x = 0;
  const int32_t got = mh_decode(input, 0, bit_budget, total, [&](int32_t run, bool black) {
    if (run > total - x) return false;
    if (black) {
      int32_t r = int32_t((uint64_t(x) * inverse) >> 32), c = x - r * row_bits;
      for (int32_t left = run; left > 0;) {
        const int32_t k = left < row_bits - c ? left : row_bits - c;
        uint32_t mask = ~0u >> c;
        if (c + k < 32) mask &= ~(~0u >> (c + k));
        words[r++] |= mask;
        left -= k;
        c = 0;
      }
    }
    x += run;
    return true;
  });
  return got < 0 ? -1 : got;
}
