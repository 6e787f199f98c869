// Connected components of a 1-bit page tracked in one walk from the top row down.
//
// The runs of each row are linked to the runs of the row above into downward chains,
// and chains into 8-connected components. After each row a flush step sees every
// component: those the row continued are still open, the others are complete. Two
// record layouts: the compact one (16-bit run indices and a pixel count, used by the
// component filters) and the wide one (32-bit run indices, used by the rotation).
//
// Errors go to the image host's reporter as group 0x1AA0, severity 0xC0: 145 working
// buffers, 33 a pool, 34 a record (then 16 for the row).
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"

// A 1-bit image of this library: rows top first, bit 7 the leftmost pixel, 1 black.
struct RotImage {
  uint8_t* rows;
  uint16_t height;
  uint16_t width;
  uint16_t stride;  // bytes between rows
};

constexpr int32_t kRotErrGroup = 0x1AA0;
constexpr int32_t kRotErrBuffers = 145;
constexpr int32_t kRotErrPool = 33;
constexpr int32_t kRotErrRow = 16;
constexpr int32_t kRotErrRecord = 34;

// Compact layout (all RecordPools).
struct RunNode {
  int16_t prev, next;
  int16_t start, end, row;  // end exclusive
  int16_t chain;
  int16_t next_run;         // -1 at the end of the chain
};
struct RunChain {
  int16_t prev, next;
  int16_t last_row1;  // last row plus one
  int16_t component;
  int16_t next_chain;
  int16_t first_run, last_run;  // -1 when the chain holds no runs
  int16_t run_count;
};
struct RunComponent {
  int16_t prev, next;
  int16_t start, end, top, bottom;  // end and bottom exclusive
  int32_t pixels;
  int16_t first_chain;
  int16_t chain_count;
};

// Wide layout: runs in a RecordPool32.
struct RunNodeW {
  int32_t prev, next;
  int16_t start, end, row;
  int32_t chain;
  int32_t next_run;
};
struct RunChainW {
  int16_t prev, next;
  int16_t last_row1;
  int16_t component;
  int16_t next_chain;
  int32_t first_run, last_run;
  int32_t run_count;
};
struct RunComponentW {
  int16_t prev, next;
  int16_t start, end, top, bottom;
  int16_t first_chain;
  int16_t chain_count;
};

struct RunPools {
  RecordPool* runs;
  RecordPool* chains;
  RecordPool* comps;
};
struct RunPoolsW {
  RecordPool32* runs;
  RecordPool* chains;
  RecordPool* comps;
};

// Tracks one row: `pairs` holds `count` runs (start, end exclusive) of row `row`, left to
// right; their chain indices are written to `chain_out`. `above` and `above_chains` are the
// runs of the row above and their chains. 0, or -1 after reporting 34.
int32_t rot_link_row_runs(int32_t row, RunPools& pools, const int32_t* pairs, int32_t count, int32_t* chain_out,
                          const int32_t* above, int32_t above_count, const int32_t* above_chains);
int32_t rot_link_row_runs(int32_t row, RunPoolsW& pools, const int32_t* pairs, int32_t count, int32_t* chain_out,
                          const int32_t* above, int32_t above_count, const int32_t* above_chains);

// Sets (colour 1) or clears (any other colour) pixels start .. start + length - 1. 0.
int32_t rot_paint_run(uint8_t* row, int32_t start, int32_t length, int32_t colour);

// Flush step after row y (y = height for the last one): 0, or -1 to stop the walk.
typedef int32_t (*RunFlush)(void* ctx, RunPools& pools, int32_t y);
typedef int32_t (*RunFlushW)(void* ctx, RunPoolsW& pools, int32_t y);
// Progress (done, total).
typedef void (*RotProgress)(int32_t done, int32_t total);

// The walk: working buffers and pools, then for every row the runs of the given colour's
// opposite (colour 0: black runs), tracking and the flush, then a last flush with
// y = height. With a progress callback: (y / 256, T) before rows y = 0, 256, ...;
// T = (height + 255) / 256. 0, or -1 after a report (or when a flush failed).
int32_t rot_walk_components(const AllocatorTable* at, int32_t colour, const RotImage& image, RunFlush flush,
                            void* ctx);
int32_t rot_walk_components(const AllocatorTable* at, int32_t colour, const RotImage& image, RunFlushW flush,
                            void* ctx, RotProgress progress);

// Record helpers for flush steps.
RunComponent* rot_component(RunPools& p, int16_t k);
RunChain* rot_chain(RunPools& p, int16_t k);
RunNode* rot_run(RunPools& p, int32_t k);
RunComponentW* rot_component(RunPoolsW& p, int16_t k);
RunChainW* rot_chain(RunPoolsW& p, int16_t k);
RunNodeW* rot_run(RunPoolsW& p, int32_t k);
// Releases a component with all its chains and runs.
void rot_release_component(RunPools& p, int16_t k);
void rot_release_component(RunPoolsW& p, int16_t k);
// Releases every run of a component; chains that row y continued are emptied and kept,
// the others are unlinked from the component and released.
void rot_trim_component(RunPools& p, int16_t k, int32_t y);
void rot_trim_component(RunPoolsW& p, int16_t k, int32_t y);

// Calls f(row, start, end) for every run the component holds.
template <class Pools, class F>
void rot_for_each_run(Pools& p, int16_t k, F f) {
  for (int16_t c = rot_component(p, k)->first_chain; c >= 0; c = rot_chain(p, c)->next_chain)
    for (int32_t r = rot_chain(p, c)->first_run; r >= 0; r = rot_run(p, r)->next_run) {
      const auto* n = rot_run(p, r);
      f(int32_t(n->row), int32_t(n->start), int32_t(n->end));
    }
}

// Paints over, with `colour`, every component of the opposite colour (black for colour 0,
// white for colour 1) of at most `largest` pixels. The image changes in place. 0 or -1.
int32_t rot_remove_small_components(const AllocatorTable* at, int32_t largest, int32_t colour,
                                    const RotImage& image);

// Asks test(ctx, start, end, top, bottom, pixels) once about every complete component of
// the opposite colour (end and bottom exclusive); 1 paints it over with `colour`. 0 or -1.
typedef int32_t (*ComponentTest)(void* ctx, int32_t start, int32_t end, int32_t top, int32_t bottom,
                                 int32_t pixels);
int32_t rot_remove_selected_components(const AllocatorTable* at, ComponentTest test, void* ctx, int32_t colour,
                                       const RotImage& image);

// An AllocatorTable on the process heap, its cells handles into a table of blocks:
// alloc n (-1 on failure), free 0 (-1 for an empty cell), realloc n (-1 when the cell is
// empty or the heap refuses), lock the address, unlock 0 (-1 for an empty cell).
const AllocatorTable* rot_heap_allocator();
