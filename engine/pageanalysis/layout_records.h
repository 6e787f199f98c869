// The records of the layout core: connected components (ComponentBox) with their row
// runs (ComponentRun), and blocks (BlockRecord). Lines are the engine frame's LineRecord.
// Every list is a RecordPool (16-bit indices and links, -1 for none) except the run list,
// a RecordPool32. Boxes are x0, x1, y0, y1 with the right and bottom edges exclusive.
//
// A ComponentBox's first six fields stand where a ZoneRecord's do, and its next-member
// link where the zone list looks for it, so box code can treat either alike.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/records/zones.h"

// One connected component, merged box or group member (pool grow step 1024).
struct ComponentBox {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;
  int16_t run_count;     // row runs of the component
  int16_t fork_count;    // 1 + downward forks met while linking
  int32_t pixel_count;   // pixels of the labelled colour
  int32_t edge_measure;  // contour measure of the labeller
  uint8_t kind;          // kComp* below
  uint8_t mark;          // 0 as labelled; reach count of the line finder
  uint8_t colour;        // labelled colour: 0 black, 1 white
  uint8_t spare;
  int32_t first_run;     // first ComponentRun, -1 without a run list
  int16_t link;          // associated component (a ruling piece's text stack), -1
  int16_t owner;         // line or group holding the component, -1
  int16_t next_member;   // next component of the same line or group, -1
  int16_t run_total;     // ComponentRun records in the chain (0 without a run list)
};
static_assert(sizeof(ComponentBox) == 40, "ComponentBox is 40 bytes");
static_assert(offsetof(ComponentBox, x0) == offsetof(ZoneRecord, x0) &&
                  offsetof(ComponentBox, y1) == offsetof(ZoneRecord, y1),
              "a component's box stands where a zone's does");
static_assert(offsetof(ComponentBox, next_member) == kComponentNextMemberOffset,
              "the zone list follows this link");

// Kinds of a component.
constexpr uint8_t kCompPlain = 0;         // as labelled
constexpr uint8_t kCompNotText = 1;       // not text, or not a reversed-text band
constexpr uint8_t kCompReversedBand = 2;  // black band holding reversed text
constexpr uint8_t kCompRulingPiece = 3;   // piece of a ruling
constexpr uint8_t kCompTextStack = 4;     // text stack; also "underlined"
constexpr uint8_t kCompSplitText = 5;     // text part of a split long component

// One row run of a component (RecordPool32, grow step 256). A component's runs are
// chained through next_run from its first run, strand by strand (not sorted by row).
struct ComponentRun {
  int32_t prev, next;
  int16_t x_start, x_end;  // x_end exclusive
  int16_t row;
  int16_t spare;
  int32_t strand;          // working value of the labeller
  int32_t next_run;        // -1 at the end
};

// One block of the layout (pool grow step 256), or a group of the grouping operations.
struct BlockRecord {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;
  int16_t line_height;   // typical character height
  int16_t direction;     // 0 horizontal, 1 vertical writing
  int32_t sums[4];       // run counts, fork counts, pixel counts, edge measures
  int16_t first_child;   // a component, line, cell or block, by the stage
  int16_t parent;        // owning block or group, -1
  int16_t next_sibling;  // next member of the same parent, -1
  int16_t last_child;
  int16_t child_count;
  int16_t kind;          // kind word, below
};
static_assert(sizeof(BlockRecord) == 44, "BlockRecord is 44 bytes");

// The kind word: compared as a whole value and by bits.
constexpr int16_t kBlockText = 1;           // plain text block (the value 1 exactly)
constexpr int16_t kBlockBitCells = 2;       // members are blocks or cells
constexpr int16_t kBlockBitFrame = 4;       // ruling block, band or framed region
constexpr int16_t kBlockBitGridPending = 8; // a cell grid is still to be built
constexpr int16_t kBlockTable = 3;          // table whose members are cells
constexpr int16_t kBlockRuling = 5;         // ruling or band block
constexpr int16_t kBlockFramed = 7;         // framed region
constexpr int16_t kBlockPairGroup = 9;      // pair group of table detection
constexpr int16_t kBlockTableFound = 11;    // table before its grid, or text in a frame
constexpr int16_t kBlockFramedInner = 15;   // framed region after its inner layout

// Pool grow steps of the layout lists.
constexpr int16_t kComponentGrowStep = 1024;
constexpr int32_t kRunGrowStep = 256;
constexpr int16_t kLineGrowStep = 256;
constexpr int16_t kBlockGrowStep = 256;

template <typename T>
inline T* lay_rec(RecordPool* p, int16_t n) {
  return static_cast<T*>(pool_item(p, n));
}
inline ComponentBox* lay_comp(RecordPool* p, int16_t n) { return lay_rec<ComponentBox>(p, n); }
inline LineRecord* lay_line(RecordPool* p, int16_t n) { return lay_rec<LineRecord>(p, n); }
inline BlockRecord* lay_block(RecordPool* p, int16_t n) { return lay_rec<BlockRecord>(p, n); }
