// Split of a wide glyph into shapes the persistent bank (bank 0) has learnt. A piece too
// wide for one character is often several touching characters the bank already knows. The
// search takes a piece from the left, lets the bank index name the entry it most resembles,
// tries the piece at that entry's width and one and two pixels off with the template
// comparison, and on a match searches the rest of the glyph the same way, recursively (at
// most 5 pieces, 8 accepted matches a glyph). The entry decides also whether a glyph may be
// split at all (bank 0 holds two entries or more; wide enough, not too tall, small enough).
//
// Glyph images here are rows of 32-bit words (most significant bit leftmost) with two blank
// rows above and below the ink and the stable mask directly behind the image.
#pragma once
#include <cstdint>

#include "engine/zonereader/bank_entries.h"
#include "engine/zonereader/glyph_shape.h"

constexpr int32_t kSplitMaxPieces = 8;
constexpr int32_t kSplitMinPiece = 8;    // pixels: no piece is narrower
constexpr int32_t kSplitMaxData = 2048;  // bytes of image and mask

// The pieces of a split, index 0 the rightmost. Rows removed are counted from the glyph
// handed to the top level down to each piece's ink (two blank rows kept); a piece's width
// is its cut column from the left edge of its level's image (the rightmost piece: the
// whole rest's width).
struct GlyphSplit {
  uint8_t count;
  int16_t entry[kSplitMaxPieces];  // bank-0 entry of each piece
  int32_t above[kSplitMaxPieces];
  int32_t below[kSplitMaxPieces];
  int32_t width[kSplitMaxPieces];
  // The effort of the whole glyph's search (gm_split_wide_glyph): template tries, and
  // accepted matches (at most 8 a glyph).
  int32_t tries;
  int32_t matches;
};

// The effort counters one glyph's search shares across its levels.
struct SplitEffort {
  int32_t tries = 0;
  int32_t matches = 0;
};

// Decides whether the glyph (rows with margins, room for its mask behind it) may be split
// and searches bank 0: 0 with the pieces (count 0: not split; a split into one piece is no
// split), -1 after a report.
int32_t gm_split_wide_glyph(GlyphBankSet* set, uint32_t* image, int32_t rows, int32_t width, GlyphSplit* out);
// The readings of a bank-0 entry; -1 after 182.
int32_t gm_read_shape_class(GlyphBankSet* set, int16_t entry, GlyphCandidates* out);

// The recursive search over bank `bank` (its index current).
int32_t gm_split_search(BankCell* banks, int32_t bank, int32_t depth, const uint32_t* image, const GlyphShape* shape,
                        SplitEffort* effort, GlyphSplit* out);
int32_t gm_split_try_pieces(BankCell* banks, int32_t bank, int32_t depth, int32_t start, int32_t end,
                            const uint32_t* image, const GlyphShape* shape, SplitEffort* effort, GlyphSplit* out);

// Image helpers of the search.
uint32_t* gm_truncate_width(int32_t n, uint32_t* image, GlyphShape* shape);
uint32_t* gm_trim_blank_rows(uint32_t* image, GlyphShape* shape, int32_t* above, int32_t* below);
uint32_t* gm_cut_right_part(int32_t m, const uint32_t* image, const GlyphShape* shape, uint32_t* dest,
                            GlyphShape* out);
int32_t gm_left_ink_column(const uint32_t* image, const GlyphShape* shape, int32_t* column);
int32_t gm_first_black_pixel(uint32_t word, int32_t* position);
