// The stream walker: one bounded cursor over a result stream's words, classifying each word
// by the writers' tag table; counted blocks are passed over whole.
#include "app/output/stream_walk.h"

#include "engine/base/cvt_table.h"

namespace {

constexpr uint16_t kTagBit = 0x8000;
// Only the top four bits are compared, so the next four may hold anything: 0xAF02 masks to 0xA000
// and counts, while 0x9B01 masks to 0x9000 and does not.
bool counted(uint16_t w) { return (w & 0xF000) == 0xA000; }
uint16_t high(uint16_t w) { return static_cast<uint16_t>(w & 0xFF00); }

}  // namespace

bool stream_words(const uint16_t* block, uint32_t block_words, const uint16_t** words, int32_t* n) {
  if (!block || block_words < 2 || !words || !n) return false;
  uint32_t count = block[0];
  // The early return for fewer than 2 words keeps this subtraction from wrapping below zero.
  if (count > block_words - 2) count = block_words - 2;
  *words = block + 2;
  *n = static_cast<int32_t>(count);
  return true;
}

// A null pointer or a negative n becomes a length of 0, so read() stops before it touches words_.
StreamWalker::StreamWalker(const uint16_t* words, int32_t n, bool zoned)
    : words_(words), n_(words && n > 0 ? n : 0), zoned_(zoned) {}

// read() records a zone start before in_zone() is asked, so the zone start itself is the first
// item a zoned walk gives.
bool StreamWalker::next(StreamItem* item) {
  while (read(item)) {
    if (!zoned_ || in_zone()) return true;
  }
  return false;
}

bool StreamWalker::read(StreamItem* item) {
  if (pos_ >= n_) return false;
  const uint16_t w = words_[pos_];
  *item = StreamItem{StreamKind::Skipped, w, pos_, 0, nullptr, 0};
  if (!(w & kTagBit)) {
    item->kind = StreamKind::Element;
    item->value = w;
    ++pos_;
    return true;
  }
  if (counted(w)) {
    const int32_t k = w & 0xFF;
    // A block that ends exactly at the last word is accepted. Moving pos_ to the end on a cut
    // block makes every later call answer false as well.
    if (pos_ + 1 + k > n_) {
      cut_short_ = true;
      pos_ = n_;
      return false;
    }
    item->data = words_ + pos_ + 1;
    item->count = k;
    pos_ += 1 + k;
    if (high(w) == 0xA200) {
      item->kind = StreamKind::Outline;
      // With k = 140 there are 70 points, of which 64 are kept; an odd last word belongs to no
      // point. The cursor has already passed all k words.
      points_ = k / 2 < kOutlineMaxPoints ? k / 2 : kOutlineMaxPoints;
      for (int32_t i = 0; i < 2 * points_; ++i) outline_[i] = static_cast<uint16_t>(item->data[i] & 0x7FFF);
      item->value = points_;
    } else {
      item->kind = StreamKind::Counted;
    }
    return true;
  }
  // Every remaining tag is one word long, so the cursor moves once, ahead of the many returns
  // below.
  ++pos_;
  switch (w) {
    case 0x8001: item->kind = StreamKind::Underline; return true;
    case 0x8004: item->kind = StreamKind::Bold; return true;
    case 0x8005: item->kind = StreamKind::Italic; return true;
    case 0x800C: item->kind = StreamKind::FixedPitch; return true;
    case 0x800D: item->kind = StreamKind::Bold2; return true;
    case 0x8100: item->kind = StreamKind::LineEnd; return true;
    case 0x81F9: item->kind = StreamKind::Gap; return true;
    case 0x81FE: item->kind = StreamKind::Space; return true;
    case 0x81FF: item->kind = StreamKind::Unrecognised; return true;
    default: break;
  }
  item->value = w & 0xFF;
  switch (high(w)) {
    case 0x8200: item->kind = StreamKind::ZoneMark; break;
    case 0x9500: item->kind = StreamKind::Spaces; break;
    case 0x9600:
      item->kind = StreamKind::ZoneStart;
      zone_ = item->value;
      break;
    case 0x9B00: item->kind = StreamKind::ZoneType; break;
    // The low byte of a tag not listed here means nothing to callers, so the value set above is
    // cleared again.
    default: item->value = 0; break;
  }
  return true;
}

bool stream_hyphen_at_line_end(const uint16_t* words, int32_t n, int32_t pos) {
  if (!words) return false;
  for (int32_t i = pos + 1; i < n;) {
    const uint16_t w = words[i];
    if (!(w & kTagBit)) return false;
    if (high(w) == 0x9600 || high(w) == 0x9700) return false;
    if (w == 0x8100) return i != n - 1;
    // A block claiming more words than remain carries i past n, which ends the loop as no find.
    i += counted(w) ? 1 + (w & 0xFF) : 1;
  }
  return false;
}

int32_t out_element_width(const UCOD* codes) {
  int32_t width = 0;
  for (; codes && *codes; ++codes) {
    // The swap comes before the range test, because the euro sign would otherwise be measured as a
    // blank.
    const UCOD c = *codes == kUcodEuro ? UCOD('A') : *codes;
    if (c == kUcodSubstitute) {
      width += kWidthBlank;
      continue;
    }
    width += c < kUcodRange ? kAdvanceWidths[c] + kWidthPerCode : kWidthBlank;
  }
  return width;
}
