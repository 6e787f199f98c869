/*
 * Codes and decodes single rows with three byte-oriented run-length schemes, and splits a row into
 * runs of alternating colour. The encoders scan for runs of equal bytes, gather other bytes as
 * literals where the scheme has them, and return the bits produced, or -1 when the capacity runs
 * out. The two decoders share one loop and differ only in how they read a code. Thin wrappers add
 * an unused state argument so the functions fit the codec function types. Coding starts at whole
 * bytes: the encoders drop the low three bits of the source and destination positions.
 */
#include "app/images/rle_codecs.h"

#include <cstring>

namespace {

int32_t row_bytes(int32_t width) { return width > 0 ? static_cast<int32_t>((static_cast<int64_t>(width) + 7) / 8) : 0; }

// Length of the run of equal bytes starting at s[i].
int32_t run_at(const uint8_t* s, int32_t i, int32_t n) {
  int32_t j = i + 1;
  while (j < n && s[j] == s[i]) ++j;
  return j - i;
}

// A bounded byte output.
struct Out {
  uint8_t* p;
  int32_t n = 0;
  int32_t cap;
  // Has to be asked before each put, which does not check the capacity itself.
  bool room(int32_t k) const { return n + k <= cap; }
  void put(uint8_t b) { p[n++] = b; }
  void put(const uint8_t* b, int32_t k) {
    std::memcpy(p + n, b, static_cast<size_t>(k));
    n += k;
  }
};

int32_t capacity_bytes(int32_t capacity_bits) { return capacity_bits > 0 ? (capacity_bits + 7) / 8 : 0; }

// The shared loop of the byte decoders: `code` reads one code at in (in and out
// advanced past what it used) and answers false for data that end early or overfill.
template <typename Code>
int32_t decode_bytes(const uint8_t* src, int32_t bits, uint8_t* dst, int32_t width, Code code) {
  const int32_t need = row_bytes(width);
  // Only complete input bytes count; 15 bits offer one byte.
  const int32_t avail = bits > 0 ? bits / 8 : 0;
  int32_t in = 0, out = 0;
  while (out < need) {
    // Stops once the row is full, so codes behind it are left for the next row. Input that ends
    // before that is an error, not a short row.
    if (in >= avail) return -1;
    if (!code(src, avail, dst, need, in, out)) return -1;
  }
  // The input used, in bits, tells the caller where the following row begins.
  return in * 8;
}

// Writes k copies of v, or the k bytes at from, when there is a destination.
void emit(uint8_t* dst, int32_t out, const uint8_t* from, uint8_t v, int32_t k) {
  // Without a destination the decoders still check and advance, which measures a coded row without
  // storing it.
  if (!dst) return;
  if (from) std::memcpy(dst + out, from, static_cast<size_t>(k));
  else std::memset(dst + out, v, static_cast<size_t>(k));
}

}  // namespace

int32_t ras_packbits_decode(const uint8_t* src, int32_t, int32_t bits, uint8_t* dst, int32_t,
                            int32_t* width, const uint8_t*) {
  return decode_bytes(src, bits, dst, *width,
                      [](const uint8_t* s, int32_t avail, uint8_t* d, int32_t need, int32_t& in, int32_t& out) {
                        const uint8_t h = s[in++];
                        if (h == 128) return true;  // no operation
                        const bool literal = h < 128;
                        // A header of 2 announces 3 literal bytes; 254 repeats the next byte 257 -
                        // 254 = 3 times.
                        const int32_t k = literal ? h + 1 : 257 - h;
                        // Both sides are checked before anything is copied. A code that runs past
                        // the row's end is refused, so a run may not span two rows.
                        if (in + (literal ? k : 1) > avail || out + k > need) return false;
                        emit(d, out, literal ? s + in : nullptr, s[in], k);
                        in += literal ? k : 1;
                        out += k;
                        return true;
                      });
}

int32_t ras_packbits_encode(const uint8_t* row, int32_t src_bit, int32_t width, uint8_t* dst,
                            int32_t dst_bit, int32_t capacity_bits, int32_t) {
  const uint8_t* s = row + src_bit / 8;
  const int32_t n = row_bytes(width);
  Out o{dst + dst_bit / 8, 0, capacity_bytes(capacity_bits)};
  uint8_t lit[128];
  int32_t nlit = 0;
  // True at the start and after a repeat code. No literals are pending then, so a pair can be
  // written directly without overtaking earlier bytes.
  bool repeat_mode = true;
  auto flush_lit = [&]() -> bool {
    if (!nlit) return true;
    if (!o.room(nlit + 1)) return false;
    o.put(static_cast<uint8_t>(nlit - 1));
    o.put(lit, nlit);
    nlit = 0;
    return true;
  };
  auto add_lit = [&](uint8_t b) -> bool {
    lit[nlit++] = b;
    // A literal block holds at most 128 bytes, the largest count its header can express, so a full
    // one is written at once.
    return nlit < 128 || flush_lit();
  };
  for (int32_t i = 0; i < n;) {
    int32_t r = run_at(s, i, n);
    const uint8_t b = s[i];
    if (r >= 3) {
      if (!flush_lit()) return -1;
      int32_t left = r;
      while (left >= 128) {
        if (!o.room(2)) return -1;
        // Header 0x81 is 129, and 257 - 129 = 128 copies, the longest repeat.
        o.put(0x81);
        o.put(b);
        left -= 128;
      }
      if (left >= 1) {
        if (!o.room(2)) return -1;
        // A rest of 5 gives 0xFC, which decodes as 257 - 252 = 5 copies. A rest of 1 gives 0, a
        // literal block of one byte, so a run of 129 still comes out right.
        o.put(static_cast<uint8_t>(1 - left));
        o.put(b);
      }
      repeat_mode = true;
    } else if (r == 2) {
      // After a repeat, a pair costs 2 bytes as a repeat code but 3 as a new literal block. With
      // literals under way it joins them, which avoids a new header afterwards.
      if (repeat_mode) {
        if (!o.room(2)) return -1;
        o.put(0xFF);
        o.put(b);
      } else if (!add_lit(b) || !add_lit(b)) {
        return -1;
      }
    } else {
      if (!add_lit(b)) return -1;
      repeat_mode = false;
    }
    i += r;
  }
  if (!flush_lit()) return -1;
  return o.n * 8;
}

int32_t ras_pcx_decode(const uint8_t* src, int32_t, int32_t bits, uint8_t* dst, int32_t,
                       int32_t* width, const uint8_t*) {
  return decode_bytes(src, bits, dst, *width,
                      [](const uint8_t* s, int32_t avail, uint8_t* d, int32_t need, int32_t& in, int32_t& out) {
                        const uint8_t c = s[in++];
                        const bool counted = c >= 0xC0;
                        // The low six bits are the count. 0xC0 means zero copies: its value byte
                        // is consumed and nothing is stored.
                        const int32_t k = counted ? c - 0xC0 : 1;
                        if ((counted && in >= avail) || out + k > need) return false;
                        emit(d, out, nullptr, counted ? s[in++] : c, k);
                        out += k;
                        return true;
                      });
}

int32_t ras_pcx_encode(const uint8_t* row, int32_t src_bit, int32_t width, uint8_t* dst,
                       int32_t dst_bit, int32_t capacity_bits, int32_t) {
  const uint8_t* s = row + src_bit / 8;
  const int32_t n = row_bytes(width);
  Out o{dst + dst_bit / 8, 0, capacity_bytes(capacity_bits)};
  for (int32_t i = 0; i < n;) {
    const int32_t r = run_at(s, i, n);
    const uint8_t b = s[i];
    if (r >= 2) {
      int32_t left = r;
      // A count has six bits, so longer runs are split: 100 equal bytes become 0xFF with the value
      // for 63, then 0xE5 with the value for 37.
      while (left > 63) {
        if (!o.room(2)) return -1;
        o.put(0xFF);
        o.put(b);
        left -= 63;
      }
      if (!o.room(2)) return -1;
      o.put(static_cast<uint8_t>(0xC0 + left));
      o.put(b);
    } else if (b < 0xC0) {
      if (!o.room(1)) return -1;
      o.put(b);
    } else {
      // A single byte of 0xC0 or more would be read as a count, so it is written as a run of one.
      // A row of such bytes doubles in size.
      if (!o.room(2)) return -1;
      o.put(0xC1);
      o.put(b);
    }
    i += r;
  }
  return o.n * 8;
}

int32_t ras_msp_encode(const uint8_t* row, int32_t src_bit, int32_t width, uint8_t* dst,
                       int32_t dst_bit, int32_t capacity_bits, int32_t) {
  const uint8_t* s = row + src_bit / 8;
  const int32_t n = row_bytes(width);
  Out o{dst + dst_bit / 8, 0, capacity_bytes(capacity_bits)};
  uint8_t lit[255];
  int32_t nlit = 0;
  auto flush_lit = [&]() -> bool {
    if (!nlit) return true;
    if (!o.room(nlit + 1)) return false;
    o.put(static_cast<uint8_t>(nlit));
    o.put(lit, nlit);
    nlit = 0;
    return true;
  };
  for (int32_t i = 0; i < n;) {
    const int32_t r = run_at(s, i, n);
    const uint8_t b = s[i];
    // A repeat takes 3 bytes: a zero, the count and the value. Four equal bytes amid literals
    // would save nothing, as the literal block after the repeat needs its own count byte.
    if (r >= 5) {
      if (!flush_lit()) return -1;
      int32_t left = r;
      // A run of 600 becomes repeats of 255, 255 and 90. A run of exactly 255 leaves no rest, and
      // no zero-length code is written.
      while (left >= 255) {
        if (!o.room(3)) return -1;
        o.put(0);
        o.put(255);
        o.put(b);
        left -= 255;
      }
      if (left >= 1) {
        if (!o.room(3)) return -1;
        o.put(0);
        o.put(static_cast<uint8_t>(left));
        o.put(b);
      }
    } else {
      for (int32_t k = 0; k < r; ++k) {
        lit[nlit++] = b;
        // The count is a single byte, so a block is written at 255 literals. It is not empty when
        // written, because a count of 0 would announce a repeat.
        if (nlit == 255 && !flush_lit()) return -1;
      }
    }
    i += r;
  }
  if (!flush_lit()) return -1;
  return o.n * 8;
}

namespace {

int32_t packbits_thunk(void*, const uint8_t* s, int32_t sb, int32_t w, uint8_t* d, int32_t db,
                       int32_t cap, int32_t ri) {
  return ras_packbits_encode(s, sb, w, d, db, cap, ri);
}
int32_t pcx_thunk(void*, const uint8_t* s, int32_t sb, int32_t w, uint8_t* d, int32_t db, int32_t cap,
                  int32_t ri) {
  return ras_pcx_encode(s, sb, w, d, db, cap, ri);
}
int32_t msp_thunk(void*, const uint8_t* s, int32_t sb, int32_t w, uint8_t* d, int32_t db, int32_t cap,
                  int32_t ri) {
  return ras_msp_encode(s, sb, w, d, db, cap, ri);
}
int32_t packbits_dec_thunk(void*, const uint8_t* s, int32_t sb, int32_t bits, uint8_t* d, int32_t db,
                           int32_t* w, const uint8_t* ref) {
  return ras_packbits_decode(s, sb, bits, d, db, w, ref);
}
int32_t pcx_dec_thunk(void*, const uint8_t* s, int32_t sb, int32_t bits, uint8_t* d, int32_t db,
                      int32_t* w, const uint8_t* ref) {
  return ras_pcx_decode(s, sb, bits, d, db, w, ref);
}

// Leading zero bits of a byte (8 for 0), built once.
struct LeadTable {
  uint8_t zeros[256];
  LeadTable() {
    for (int v = 0; v < 256; ++v) {
      int k = 0;
      while (k < 8 && !(v & (0x80 >> k))) ++k;
      zeros[v] = static_cast<uint8_t>(k);
    }
  }
};
const LeadTable kLead;

// Entry n clears the first n bits of a byte, those before the current position.
const uint8_t kWhiteMask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

}  // namespace

RowEncoder ras_packbits_encoder() { return {packbits_thunk, nullptr}; }
RowEncoder ras_pcx_encoder() { return {pcx_thunk, nullptr}; }
RowEncoder ras_msp_encoder() { return {msp_thunk, nullptr}; }
const RowDecodeFn kRasPackbitsDecode = packbits_dec_thunk;
const RowDecodeFn kRasPcxDecode = pcx_dec_thunk;

// Runs alternate from white, so a row that starts black gets a first run of 0: 0x80 over 8 bits
// gives 0, 1, 7. The caller's array needs room for up to bits + 1 entries, reached when the pixels
// alternate starting with black.
int32_t ras_bit_runs(const uint8_t* row, int32_t bit_offset, int32_t bits, uint16_t* runs) {
  if (bits <= 0) return 0;
  const int32_t end = bit_offset + bits;
  int32_t pos = bit_offset;
  int32_t n = 0;
  bool black = false;
  while (pos < end) {
    int32_t start = pos;
    for (;;) {
      const int32_t sh = pos & 7;
      uint8_t b = row[pos >> 3];
      // Bits before the current position take the run's colour; a black run counts
      // leading ones as leading zeros of the complement.
      uint8_t v = black ? static_cast<uint8_t>(~b & kWhiteMask[sh]) : static_cast<uint8_t>(b & kWhiteMask[sh]);
      const int32_t lead = kLead.zeros[v];  // leading bits of the run's colour, from bit 0
      if (lead < 8) {
        // The lead counts from the byte's first bit, so it replaces the position within the byte.
        // For 0x3C the white scan stops at 2, the black scan at 6 and the last at 8, giving runs
        // of 2, 4 and 2.
        pos = (pos & ~7) + lead;
        break;
      }
      // The rest of the byte has the run's colour, so the run goes on into the next byte, which is
      // read only if it still belongs to the row.
      pos = (pos & ~7) + 8;
      if (pos >= end) break;
    }
    // Bits behind the end in the last byte may have extended the run.
    if (pos > end) pos = end;
    runs[n++] = static_cast<uint16_t>(pos - start);
    black = !black;
  }
  return n;
}
