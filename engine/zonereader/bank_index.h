// The index of a glyph bank: a decision tree whose inner nodes test one property of a
// glyph (a pixel, the height, the width, the reduction level) and whose leaves name
// entries. A lookup walks one path and compares with one entry; an insertion walks every
// path a slightly different rendering could take and splits each leaf it reaches by a
// test that separates the new glyph from the leaf's entry.
#pragma once
#include <cstdint>

#include "engine/banks/bank_slots.h"
#include "engine/zonereader/glyph_shape.h"

// Node kinds.
constexpr uint8_t kNodeFree = 0;
constexpr uint8_t kNodePixel = 1;
constexpr uint8_t kNodeHeight = 2;
constexpr uint8_t kNodeWidth = 3;
constexpr uint8_t kNodeLeaf = 4;
constexpr uint8_t kNodeLevel = 5;

// Image, mask and shape of a locked entry.
const uint32_t* bank_entry_glyph(const uint8_t* entry, GlyphShape* shape);

// Searches bank i for the glyph in `data` (image, with room for its mask behind it).
// A shape of the image alone gets its stable mask computed behind the image and its data
// length doubled. 0 with an entry (found); 0 with -1 (not found, or with `insert` not
// insertable: the entry table or the index is full); 1 with a new entry index (inserted
// into the index; the caller creates the entry under that index); -1 on failure.
int32_t bank_search(BankCell* banks, int32_t i, int32_t insert, uint32_t* data, GlyphShape* shape,
                    int32_t reference_size, int16_t* entry);

// Comparison settings from bank i's parameters for a search, and for a split by learnt
// shapes. -1 when the search mode is 4 (or the parameters are not reachable).
int32_t bank_search_config(BankCell* banks, int32_t i, const uint32_t* data, int32_t rows, int32_t width,
                           int32_t reference_size);
int32_t bank_split_config(BankCell* banks, int32_t i, const uint32_t* data, int32_t rows, int32_t width);

// 0 with a difference of at most `limit` when some alignment gave at most `limit`, else a
// difference above it; -1 on failure.
int32_t bank_compare_glyphs(int32_t limit, const uint32_t* probe, const GlyphShape* ps, const uint32_t* entry,
                            const GlyphShape* es, uint32_t* work, int32_t* difference);

// Walks the current index: 0 with the leaf's entry (-1 for an empty index); -1 on a
// broken index. `highest_column` (may be null): the highest column of a pixel test that
// went to the black side or threshold of a width test that went to the wide side.
int32_t bank_index_find(const uint32_t* probe, const GlyphShape* ps, int16_t* entry, int32_t* highest_column);
// Inserts the glyph under *entry into the current index (bank i's). 0 (and *entry the
// existing entry when the glyph proved identical to one), 4 when the index is full, -1.
int32_t bank_index_insert(BankCell* banks, int32_t i, const uint32_t* data, const GlyphShape* shape,
                          int16_t* entry);
int32_t bank_index_node_alloc();  // a node of the current index, or -1
void bank_index_node_free(int32_t node);

// Pixel tests take an 8-bit row and column. A column of a glyph wider than 256 pixels
// (whose rows, margins included, are then fewer than 32) is kept as row + 32 x (column /
// 256) and column mod 256. These give the pixel a node tests for a glyph of `words` words.
void bank_pixel_node_params(int32_t row, int32_t column, uint8_t* first, uint8_t* second);
void bank_pixel_node_target(uint8_t first, uint8_t second, int32_t words, int32_t* row, int32_t* column);
