// The Arabic result block (see rtl_results.h): records at fixed offsets, texts appended
// behind the spare record, all read and written byte by byte in little-endian order.
#include "app/output/rtl_results.h"

#include <cstddef>

namespace {

// Assembles the value from single bytes, so neither the alignment of p nor the host's byte order
// matters; the shifts stay unsigned until the final cast.
int32_t get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
void put32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u), p[1] = static_cast<uint8_t>(u >> 8), p[2] = static_cast<uint8_t>(u >> 16),
  p[3] = static_cast<uint8_t>(u >> 24);
}
// Slot 2 starts at 4 + 32 * 2 = 68. The cast would turn a negative slot into a huge offset, so
// callers reject those first.
uint32_t record_at(int32_t slot) { return kArabicHeadBytes + kArabicRecordBytes * static_cast<uint32_t>(slot); }

}  // namespace

// Two zones give 4 + 32 * 3 = 100 bytes. A record left at zero reads back as kind 0, a text zone
// with no text, unlike a default ArabicZone.
std::vector<uint8_t> arb_make(int32_t zones) {
  if (zones < 0) zones = 0;
  std::vector<uint8_t> b(record_at(zones + 1), 0);
  put32(b.data(), zones);
  return b;
}

int32_t arb_count(const uint8_t* block, uint32_t bytes) {
  if (!block || bytes < kArabicHeadBytes) return 0;
  const int32_t n = get32(block);
  if (n < 0) return 0;
  // The stored count is capped by the whole records that fit: a count of 5 in 100 bytes yields 3.
  const uint32_t fit = (bytes - kArabicHeadBytes) / kArabicRecordBytes;
  return static_cast<uint32_t>(n) > fit ? static_cast<int32_t>(fit) : n;
}

ArabicZone arb_read(const uint8_t* block, uint32_t bytes, int32_t slot) {
  ArabicZone z;
  if (!block || slot < 0 || slot >= arb_count(block, bytes)) return z;
  const uint8_t* p = block + record_at(slot);
  z.zone = get32(p), z.kind = get32(p + 4), z.left = get32(p + 8), z.top = get32(p + 12);
  z.right = get32(p + 16), z.bottom = get32(p + 20);
  z.text = static_cast<uint32_t>(get32(p + 24)), z.length = get32(p + 28);
  // A text that does not lie inside the block is none.
  if (z.length < 0 || z.text > bytes || static_cast<uint32_t>(z.length) > bytes - z.text) z.text = 0, z.length = 0;
  return z;
}

// Overwrites the text offset and length too, so it has to run before arb_add_text for the same
// slot.
void arb_write(std::vector<uint8_t>& block, int32_t slot, const ArabicZone& z) {
  if (slot < 0 || record_at(slot + 1) > block.size()) return;
  uint8_t* p = block.data() + record_at(slot);
  put32(p, z.zone), put32(p + 4, z.kind), put32(p + 8, z.left), put32(p + 12, z.top);
  put32(p + 16, z.right), put32(p + 20, z.bottom), put32(p + 24, static_cast<int32_t>(z.text)),
      put32(p + 28, z.length);
}

// text must not point into block itself, since the insert may move the storage.
void arb_add_text(std::vector<uint8_t>& block, int32_t slot, const uint8_t* text, int32_t length) {
  if (slot < 0 || record_at(slot + 1) > block.size()) return;
  if (!text || length <= 0) length = 0;
  const uint32_t at = static_cast<uint32_t>(block.size());
  if (length) block.insert(block.end(), text, text + length);
  // Taken only after the insert, which may reallocate and leave an earlier pointer dangling.
  uint8_t* p = block.data() + record_at(slot);
  put32(p + 24, length ? static_cast<int32_t>(at) : 0);
  put32(p + 28, length);
}

std::vector<uint16_t> arb_text_words(const uint8_t* block, uint32_t bytes) {
  std::vector<uint16_t> w(2, 0);
  for (int32_t i = 0, n = arb_count(block, bytes); i < n; ++i) {
    const ArabicZone z = arb_read(block, bytes, i);
    if (z.kind != kArabicKindText) continue;
    for (int32_t k = 0; k < z.length; ++k) {
      const uint8_t c = block[z.text + static_cast<uint32_t>(k)];
      // A zero byte ends the text even before its stated length.
      if (c == 0) break;
      if (c != 13) w.push_back(c);
    }
    // Added for an empty text zone as well.
    w.push_back(10);
  }
  const size_t count = w.size() - 2;
  // Both head words saturate at 0xFFFF while the vector keeps every character. One zone "ab" gives
  // count 3 and capacity 5, which includes the head.
  w[0] = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
  w[1] = static_cast<uint16_t>(w.size() > 0xFFFF ? 0xFFFF : w.size());
  return w;
}
