// One walk over a page's result stream, shared by every writer: which words are elements,
// which tags the writers act on, and which they step over.
//
// A result block is an array of 16-bit words: word 0 the number n of words that follow word
// 1, word 1 a value the writers ignore, then the n words. The walker keeps one cursor over
// those n words and never reads past them. A word below 0x8000 is an element (a character
// position whose text and box come from the engine's readers); every word with bit 15 set is
// a tag. Counted blocks (0xA0nn-0xAFnn) are stepped over whole with their nn words; a block
// whose words would run past the end ends the walk. The zone outline 0xA2nn is read as
// nn/2 points with bit 15 of each word cleared, at most kOutlineMaxPoints of them.
//
// The hyphen look-ahead and the width estimate of an element live here too, so that every
// writer decides a line-final hyphen and measures text the same way.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

enum class StreamKind : uint8_t {
  Element,       // value: the element index
  Underline,     // 0x8001 toggles underline
  Bold,          // 0x8004
  Italic,        // 0x8005
  FixedPitch,    // 0x800C
  Bold2,         // 0x800D: bold kept at the block's full size
  LineEnd,       // 0x8100
  Gap,           // 0x81F9: a blank between words that may become a tab
  Space,         // 0x81FE
  Unrecognised,  // 0x81FF: written as the substitution character
  ZoneMark,      // 0x82nn: value nn
  Spaces,        // 0x9500 + n: value n
  ZoneStart,     // 0x9600 + k: value k
  ZoneType,      // 0x9B00 + t: value t (1 picture zone)
  Outline,       // 0xA200 + n: the points (see StreamWalker::outline)
  Counted,       // any other 0xA0nn-0xAFnn: data and count give its nn words
  Skipped,       // every other tag (0x9300 counts as a blank for the gap query)
};

struct StreamItem {
  StreamKind kind;
  uint16_t word;          // the word itself
  int32_t pos;            // its index among the n words
  int32_t value;          // see StreamKind
  const uint16_t* data;   // Counted and Outline: the words after the tag
  int32_t count;          // their number
};

constexpr int32_t kOutlineMaxPoints = 64;

// The words of a result block of block_words words: *words points at word 2; n is word 0,
// cut to what the block holds. False for a missing block or one of fewer than 2 words.
bool stream_words(const uint16_t* block, uint32_t block_words, const uint16_t** words, int32_t* n);

class StreamWalker {
 public:
  // zoned: items before the first zone start are stepped over (passes that need a zone).
  StreamWalker(const uint16_t* words, int32_t n, bool zoned = false);
  // The next item; false at the end of the words or at a counted block that runs past it.
  bool next(StreamItem* item);
  // True when the walk ended at a counted block that runs past the end.
  bool cut_short() const { return cut_short_; }
  bool in_zone() const { return zone_ >= 0; }
  int32_t zone() const { return zone_; }
  int32_t pos() const { return pos_; }
  // The points of the last Outline item: x, y pairs, point_count() of them.
  const uint16_t* outline() const { return outline_; }
  int32_t point_count() const { return points_; }

 private:
  bool read(StreamItem* item);
  const uint16_t* words_;
  int32_t n_;
  int32_t pos_ = 0;
  bool zoned_;
  bool cut_short_ = false;
  int32_t zone_ = -1;
  int32_t points_ = 0;
  uint16_t outline_[2 * kOutlineMaxPoints] = {};
};

// Whether an element at index pos whose text ends in "-" is hyphenated at a line end:
// looking on from pos + 1, tags are passed over (a counted block with its words); an
// element or a zone start (0x96nn, 0x97nn) ends the search without a find; a line end is a
// find unless it is the last word; the end of the words is no find.
bool stream_hyphen_at_line_end(const uint16_t* words, int32_t n, int32_t pos);

// Typographic width of an element's codes (zero-terminated): per code its entry of the
// advance-width table plus kWidthPerCode; the euro sign takes the entry of "A"; other codes
// from 1280 up count as a blank.
int32_t out_element_width(const UCOD* codes);
// Width of a space, a column gap or an unrecognised character.
constexpr int32_t kWidthBlank = 12;
constexpr int32_t kWidthPerCode = 4;
// The relative advance widths of a proportional face, one byte per UCOD code below 1280.
extern const uint8_t kAdvanceWidths[kUcodRange];
