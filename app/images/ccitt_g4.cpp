/*
 * Codes and decodes T.6 rows as lists of the columns where the colour changes, counted from white,
 * so even entries start black and odd entries start white. Decoder and encoder each hold two
 * lists, the reference row and the row in progress, and swap them only when a row succeeds, so a
 * failed row can be tried again. Rows must be given in order, since each is coded against the one
 * before. The lookup tables are shared by the decoders, built once and then only read.
 */
#include "app/images/ccitt_g4.h"

#include <cstring>

#include "app/images/rle_codecs.h"
#include "engine/bits/mh_decode.h"
#include "engine/bits/t4_codes.h"

struct G4Decoder {
  int32_t width;
  uint16_t* ref;  // reference row's changes, closed by W, W, W + 1, W + 1
  uint16_t* cur;
  int32_t ref_end;  // entries of ref below W
  ImgFreeFn free;
};

struct G4Encoder {
  int32_t width;
  uint16_t* ref;
  uint16_t* cur;
  // Scratch for the run lengths of the row being coded; a row has at most W + 1 of them, counting
  // an empty first white run.
  uint16_t* runs;
  ImgFreeFn free;
};

namespace {

// Decoding modes of the next 7 bits.
enum Mode : uint8_t { kInvalid, kPass, kHoriz, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3 };

struct ModeEntry {
  uint8_t mode;
  uint8_t len;    // bits of the code (for kV0: bits of all the vertical-0 codes)
  uint8_t count;  // vertical-0 codes in the pattern
};

// Run-code lookup on 13 bits: length in the high 4 bits, the value in the low 12.
constexpr uint16_t kRunZeros = 4093, kRunEol = 4094, kRunNoCode = 4095;

// Both tables are indexed by the bits that come next in the stream. A code shorter than the index
// fills each entry that begins with it, so one lookup finds the code whatever follows.
struct Tables {
  ModeEntry mode[128];
  uint16_t run[2][8192];
  Tables() {
    for (int v = 0; v < 128; ++v) {
      ModeEntry e{kInvalid, 0, 0};
      if (v >= 64) {  // 1 then k more ones and a 0 (or six more ones): k + 1 vertical-0 codes
        // For 1110101 the loop stops at k = 2, giving three vertical-0 codes in 3 bits; the 101
        // behind the 0 is left for the next lookup.
        int k = 0;
        while (k < 6 && (v & (0x20 >> k))) ++k;
        e = {kV0, static_cast<uint8_t>(k + 1), static_cast<uint8_t>(k + 1)};
      } else if (v >= 48) e = {kVR1, 3, 0};
      else if (v >= 32) e = {kVL1, 3, 0};
      else if (v >= 16) e = {kHoriz, 3, 0};
      else if (v >= 8) e = {kPass, 4, 0};
      else if (v >= 6) e = {kVR2, 6, 0};
      else if (v >= 4) e = {kVL2, 6, 0};
      else if (v == 3) e = {kVR3, 7, 0};
      else if (v == 2) e = {kVL3, 7, 0};
      mode[v] = e;
    }
    for (int c = 0; c < 2; ++c) {
      for (auto& x : run[c]) x = kRunNoCode;
      auto add = [&](const T4Code& code, uint16_t value) {
        // Black run 4 is 011, so shift is 10 and entries 3072 to 4095 all hold 0x3004: length 3,
        // value 4.
        const int shift = 13 - code.length;
        for (int i = 0; i < (1 << shift); ++i)
          run[c][(code.bits << shift) | i] = static_cast<uint16_t>((code.length << 12) | value);
      };
      for (const auto& code : c ? kT4BlackTerm : kT4WhiteTerm) add(code, code.run);
      for (const auto& code : c ? kT4BlackMakeup : kT4WhiteMakeup) add(code, code.run);
      for (const auto& code : kT4ExtMakeup) add(code, code.run);
      add(kT4Eol, kRunEol);
      // Twelve zeros are taken as fill, which lets run() step over any stretch of zeros ahead of
      // an end-of-line code.
      add(T4Code{0, 0, 12}, kRunZeros);
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// 32 bits of the stream from bit `pos`, bytes at or past `end` read as 0.
inline uint32_t peek32(const uint8_t* s, int32_t pos, int32_t end) {
  // Five bytes are needed because the 32 bits may start inside a byte. For pos 13 the load covers
  // bits 8 to 47, and the shift by 3 with the cut to 32 bits leaves bits 13 to 44.
  const int32_t b = pos >> 3;
  uint64_t w = 0;
  if (b + 5 <= end) {
    w = (uint64_t(s[b]) << 32) | (uint64_t(s[b + 1]) << 24) | (uint64_t(s[b + 2]) << 16) |
        (uint64_t(s[b + 3]) << 8) | s[b + 4];
  } else {
    for (int i = 0; i < 5; ++i) w = (w << 8) | (b + i < end ? s[b + i] : 0);
  }
  return static_cast<uint32_t>(w >> (8 - (pos & 7)));
}

uint16_t* alloc_list(ImgAllocFn alloc, int32_t entries) {
  return static_cast<uint16_t*>(alloc(static_cast<uint32_t>(entries) * 2u));
}

// The closing entries let both coders look one or two places past the last real change without a
// bounds test. W serves as the change at the row's end, and W + 1 can never be taken for a change
// inside the row.
void close_list(uint16_t* list, int32_t n, int32_t w) {
  list[n] = list[n + 1] = static_cast<uint16_t>(w);
  list[n + 2] = list[n + 3] = static_cast<uint16_t>(w + 1);
}

// Room in a change list: the changes of a row (at most W + 1 before the end is
// reached) and the four closing entries, with spare.
int32_t list_entries(int32_t w) { return w + 8; }

// The pixels of ref_row are never read: it only says by being null that the reference is white.
// The real reference is the change list in d->ref, so a caller may pass the same buffer as dst and
// ref_row.
int32_t decode(G4Decoder* d, const uint8_t* src, int32_t src_bit, int32_t bits, uint8_t* dst,
               int32_t dst_bit, const uint8_t* ref_row) {
  const Tables& t = tables();
  const int32_t w = d->width;
  if (!ref_row) {
    close_list(d->ref, 0, w);
    d->ref_end = 0;
  }
  const uint16_t* ref = d->ref;
  uint16_t* cur = d->cur;
  const int32_t max_changes = w + 2;
  const int32_t start = src_bit;
  const int32_t limit = src_bit + bits;
  // Rounded up, so a lookup may see bits beyond limit in the last byte; the pos > limit tests
  // reject codes that use them.
  const int32_t end_byte = (limit + 7) >> 3;
  int32_t pos = src_bit;
  // n counts the changes so far, so its lowest bit is the current colour. b is not advanced before
  // the first code, because a reference change at column 0 must still count as right of the start
  // although a0 is 0.
  int32_t a0 = 0, b = 0, n = 0;

  auto clamp_b = [&]() {
    // At ref_end either parity reads W, as the list closes with two of them, so the cap loses
    // nothing and keeps ref[b + 1] inside the list.
    if (b > d->ref_end) b = d->ref_end;
  };
  auto advance_b = [&]() {
    while (b < d->ref_end && ref[b] <= a0) b += 2;
    clamp_b();
  };
  // Appends one change; false when it moves backwards, passes the row or fills the list.
  auto append = [&](int32_t v) {
    if (v < a0 || v > w || n >= max_changes) return false;
    cur[n++] = static_cast<uint16_t>(v);
    a0 = v;
    return true;
  };
  // Adds up make-up codes until a terminating code below 64 ends the run: 2561 is 2560 plus 1. The
  // test against w stops a long chain of make-up codes early.
  auto run = [&](int colour, int32_t* out) -> int32_t {
    int32_t total = 0;
    for (;;) {
      const uint16_t e = t.run[colour][peek32(src, pos, end_byte) >> 19];
      const int32_t value = e & 0xFFF;
      if (value == kRunNoCode) return -1;
      pos += e >> 12;
      if (pos > limit) return kG4DataEnded;
      if (value == kRunEol || value == kRunZeros) continue;
      total += value;
      if (total > w) return -1;
      if (value < 64) break;
    }
    *out = total;
    return 0;
  };

  while (a0 < w) {
    const ModeEntry m = t.mode[peek32(src, pos, end_byte) >> 25];
    pos += m.len;
    if (pos > limit && m.mode != kV0) return kG4DataEnded;
    switch (m.mode) {
      case kInvalid:
        // An end-of-block code starts with at least seven zeros, so it arrives here too and reads
        // as the end of the data.
        return kG4DataEnded;
      case kPass:
        // Nothing is appended: the colour goes on unchanged beneath the reference span, and the
        // next run is measured from its end.
        a0 = ref[b + 1];
        b += 2;
        clamp_b();
        break;
      case kHoriz: {
        int32_t r1 = 0, r2 = 0;
        const int colour = n & 1;
        int32_t rc = run(colour, &r1);
        if (rc == 0) rc = run(colour ^ 1, &r2);
        if (rc < 0) return rc;
        const int32_t a1 = a0 + r1;
        if (!append(a1) || !append(a1 + r2)) return -1;
        advance_b();
        break;
      }
      case kV0: {
        int32_t used = 0;
        // Reading W as the change sets a0 to w and ends the loop, so b cannot run beyond the
        // closing entries here.
        while (used < m.count && a0 < w) {
          if (!append(ref[b])) return -1;
          ++b;
          ++used;
        }
        // One lookup may take in codes of later rows. For three white rows coded 111 the first row
        // uses one code and gives back two, which is why limit is tested only after this.
        pos -= m.count - used;  // codes left over start the next row
        if (pos > limit) return kG4DataEnded;
        clamp_b();
        break;
      }
      case kVR1:
      case kVR2:
      case kVR3:
        if (!append(ref[b] + (m.mode - kVR1 + 1))) return -1;
        ++b;
        advance_b();
        break;
      default:  // kVL1..kVL3
        if (!append(ref[b] - (m.mode - kVL1 + 1))) return -1;
        // A left shift can leave an earlier reference change still to the right of a0. With
        // reference 4, 10, 12 and b at 12, VL3 puts a0 at 9, and the step back finds 10, which ++b
        // would miss.
        b = b > 0 ? b - 1 : b + 1;
        advance_b();
        break;
    }
  }
  if (a0 > w) return -1;
  // Only changes inside the row are kept; a trailing change at W adds nothing.
  while (n > 0 && cur[n - 1] >= w) --n;
  if (dst) ras_fill_changes(dst, dst_bit, cur, n, w);
  close_list(cur, n, w);
  d->cur = d->ref;
  d->ref = cur;
  d->ref_end = n;
  return pos - start;
}

int32_t decode_thunk(void* state, const uint8_t* src, int32_t src_bit, int32_t bits, uint8_t* dst,
                     int32_t dst_bit, int32_t* width, const uint8_t* ref) {
  return ras_g4_decode_row(static_cast<G4Decoder*>(state), src, src_bit, bits, dst, dst_bit, width, ref);
}

int32_t encode_thunk(void* state, const uint8_t* src, int32_t src_bit, int32_t width, uint8_t* dst,
                     int32_t dst_bit, int32_t capacity_bits, int32_t row_index) {
  return ras_g4_encode_row(static_cast<G4Encoder*>(state), src, src_bit, width, dst, dst_bit,
                           capacity_bits, row_index);
}

// Appends codes most significant bit first after the bits already present before the
// start offset, never past the capacity.
class BitWriter {
 public:
  // A start inside a byte loads the bits already there, so the first byte stored keeps them:
  // offset 13 takes the top five bits of byte 1. The capacity counts from the offset, not from
  // dst.
  BitWriter(uint8_t* dst, int32_t dst_bit, int32_t capacity)
      : p_(dst + (dst_bit >> 3)), nacc_(dst_bit & 7), capacity_(capacity) {
    acc_ = nacc_ ? (p_[0] >> (8 - nacc_)) : 0;
  }
  // A code that does not fit is refused whole, but bytes of earlier codes are already in dst.
  bool put(uint32_t code, int32_t len) {
    if (written_ + len > capacity_) return false;
    written_ += len;
    acc_ = (acc_ << len) | code;
    nacc_ += len;
    while (nacc_ >= 8) {
      nacc_ -= 8;
      *p_++ = static_cast<uint8_t>(acc_ >> nacc_);
    }
    acc_ &= (1u << nacc_) - 1;
    return true;
  }
  int32_t finish() {
    // The unused low bits of the last byte become zero, so rows sharing a buffer must be written
    // in ascending order.
    if (nacc_) *p_ = static_cast<uint8_t>(acc_ << (8 - nacc_));
    return written_;
  }

 private:
  uint8_t* p_;
  uint32_t acc_;
  int32_t nacc_;
  int32_t capacity_;
  int32_t written_ = 0;
};

}  // namespace

const RowDecodeFn kRasG4Decode = decode_thunk;

G4Decoder* ras_g4_open(ImgAllocFn alloc, ImgFreeFn free, int32_t width) {
  if (width <= 0 || width > kG4MaxWidth) return nullptr;
  tables();
  auto* d = static_cast<G4Decoder*>(alloc(sizeof(G4Decoder)));
  if (!d) return nullptr;
  d->width = width;
  d->free = free;
  d->ref = alloc_list(alloc, list_entries(width));
  // A failed first list leaves cur null as well, so one test covers both, and ras_g4_close never
  // sees an unset pointer.
  d->cur = d->ref ? alloc_list(alloc, list_entries(width)) : nullptr;
  if (!d->cur) {
    ras_g4_close(d);
    return nullptr;
  }
  close_list(d->ref, 0, width);
  d->ref_end = 0;
  return d;
}

void ras_g4_close(G4Decoder* d) {
  if (!d) return;
  ImgFreeFn f = d->free;
  if (d->ref) f(d->ref);
  if (d->cur) f(d->cur);
  f(d);
}

int32_t ras_g4_set_reference(G4Decoder* d, const uint8_t* row) {
  if (!d || !row) return -1;
  int32_t n = 0, colour = 0;
  // Starts from white, so a row of 0xF0, 0x00 at width 16 gives changes 0 and 4.
  for (int32_t x = 0; x < d->width; ++x) {
    const int32_t bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (bit != colour) {
      d->ref[n++] = static_cast<uint16_t>(x);
      colour = bit;
    }
  }
  close_list(d->ref, n, d->width);
  d->ref_end = n;
  return 0;
}

int32_t ras_g4_decode_row(G4Decoder* d, const uint8_t* src, int32_t src_bit, int32_t bits,
                          uint8_t* dst, int32_t dst_bit, int32_t* width, const uint8_t* ref) {
  if (!d) return -1;
  if (width) *width = d->width;
  return decode(d, src, src_bit, bits, dst, dst_bit, ref);
}

int32_t ras_g4_decode_changes(G4Decoder* d, const uint8_t* src, int32_t src_bit, int32_t bits,
                              uint8_t*, int32_t, int32_t* width, const uint8_t* ref,
                              const uint16_t** changes) {
  if (!d) return -1;
  if (width) *width = d->width;
  const int32_t r = decode(d, src, src_bit, bits, nullptr, 0, ref);
  if (r >= 0 && changes) *changes = d->ref;  // the row just decoded is the new reference
  return r;
}

const uint16_t* ras_g4_reference(const G4Decoder* d) { return d->ref; }

int32_t ras_fill_changes(uint8_t* row, int32_t bit_offset, const uint16_t* changes, int32_t count,
                         int32_t width) {
  bm_paint_span(row, bit_offset, width, 0);
  for (int32_t i = 0; i < count; i += 2) {
    int32_t x0 = changes[i];
    // An odd count means the row ends in black, so the last span runs to the width.
    int32_t x1 = i + 1 < count ? changes[i + 1] : width;
    if (x0 >= width) break;
    if (x1 > width) x1 = width;
    bm_paint_span(row, bit_offset + x0, x1 - x0, 1);
  }
  return 0;
}

G4Encoder* ras_g4_encode_open(ImgAllocFn alloc, ImgFreeFn free, int32_t width) {
  if (width <= 0 || width > kG4MaxWidth) return nullptr;
  auto* e = static_cast<G4Encoder*>(alloc(sizeof(G4Encoder)));
  if (!e) return nullptr;
  e->width = width;
  e->free = free;
  e->ref = alloc_list(alloc, list_entries(width));
  e->cur = e->ref ? alloc_list(alloc, list_entries(width)) : nullptr;
  e->runs = e->cur ? alloc_list(alloc, width + 3) : nullptr;
  if (!e->runs) {
    ras_g4_encode_close(e);
    return nullptr;
  }
  close_list(e->ref, 0, width);
  return e;
}

void ras_g4_encode_close(G4Encoder* e) {
  if (!e) return;
  ImgFreeFn f = e->free;
  if (e->ref) f(e->ref);
  if (e->cur) f(e->cur);
  if (e->runs) f(e->runs);
  f(e);
}

RowEncoder ras_g4_encoder(G4Encoder* enc) { return {encode_thunk, enc}; }

// Each turn codes the next change a1 in one of three ways: pass when a whole reference span ends
// left of it, vertical when it lies within 3 columns of b1, otherwise horizontal with two runs.
// The lists are swapped after the last code, so a row that ran out of room can be coded again.
int32_t ras_g4_encode_row(G4Encoder* e, const uint8_t* src, int32_t src_bit, int32_t width,
                          uint8_t* dst, int32_t dst_bit, int32_t capacity_bits, int32_t row_index) {
  if (!e || width != e->width) return -1;
  const int32_t w = e->width;
  if (row_index == 0) close_list(e->ref, 0, w);
  // The row's runs become change positions.
  const int32_t nruns = ras_bit_runs(src, src_bit, w, e->runs);
  uint16_t* cur = e->cur;
  int32_t n = 0, x = 0;
  // The last run ends at W, which close_list supplies, so it is left out: runs 0, 4, 12 give
  // changes 0 and 4.
  for (int32_t i = 0; i + 1 < nruns; ++i) {
    x += e->runs[i];
    cur[n++] = static_cast<uint16_t>(x);
  }
  close_list(cur, n, w);
  const uint16_t* ref = e->ref;

  BitWriter out(dst, dst_bit, capacity_bits);
  // a0 starts left of column 0, so that a reference change at 0 is still to its right.
  int32_t a0 = -1, ia = 0, ib = 0;
  for (;;) {
    // b1: the first change of the reference right of a0 whose colour matches a1's.
    if ((ib ^ ia) & 1) ib = ib > 0 ? ib - 1 : ib + 1;
    while (ref[ib] <= a0 && ref[ib] < w) ib += 2;
    const int32_t a1 = cur[ia], a2 = cur[ia + 1];
    const int32_t b1 = ref[ib], b2 = ref[ib + 1];
    if (b2 < a1) {
      if (!out.put(0x1, 4)) return -1;
      a0 = b2;
      ib += 2;
    } else if (a1 - b1 <= 3 && b1 - a1 <= 3) {
      static const uint8_t kCode[7] = {0x02, 0x02, 0x02, 0x1, 0x3, 0x03, 0x03};
      static const uint8_t kLen[7] = {7, 6, 3, 1, 3, 6, 7};
      // For a1 = 12 and b1 = 10, k is 5, which picks the six bits 000011, two to the right.
      const int32_t k = a1 - b1 + 3;
      if (!out.put(kCode[k], kLen[k])) return -1;
      a0 = a1;
      ++ia;
    } else {
      const int colour = ia & 1;
      bool ok = out.put(0x1, 3);
      // Once a code fails to fit, ok stays false and the rest are skipped, so no shorter code
      // slips in behind the gap.
      auto put = [&](const T4Code& c) { ok = ok && out.put(c.bits, c.length); };
      // The first run of a row counts from column 0, not from -1.
      t4_encode_run(colour, a1 - (a0 < 0 ? 0 : a0), put);
      t4_encode_run(colour ^ 1, a2 - a1, put);
      if (!ok) return -1;
      a0 = a2;
      ia += 2;
    }
    if (a0 >= w) break;
  }
  const int32_t bits = out.finish();
  e->cur = e->ref;
  e->ref = cur;
  return bits;
}
