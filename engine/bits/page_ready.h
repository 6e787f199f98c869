// A page image made ready for recognition, the same on every road a page takes (the
// program's acquisition by file, scan, automation or DDE, and the engine's own main job):
// grey and colour pages have dithered text smoothed and their ground binarised per region
// (engine/bits/ground_binarize.h); a page whose body text is too small for the classifier is
// enlarged (grey before binarisation, bilevel by itself) and its resolution follows
// (engine/bits/text_scale.h); a page whose file states no usable resolution is given the one
// its text's size gives.
//
// Method. Grey and colour rows are read once into grey bytes with dithered text smoothed
// (bin_grey_page), binarised (bin_ground_page), and the bilevel result measured
// (ts_measure); the plan (ts_plan) then says whether the grey is enlarged and binarised
// again. Bilevel pages are measured as they are and enlarged by themselves.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/bits/text_scale.h"

// Resolutions no page is scanned at: a file stating one of them is taken as stating none.
constexpr int32_t kPrMinResolution = 50;
constexpr int32_t kPrMaxResolution = 4800;

// What a file's stated resolution gives the preparation: the resolution, or 0 when it gives
// none. PNG and JPEG files (`display_density`) state the density of a screen more often than
// a scan's resolution (72 and 96 dpi are common writers' defaults), so theirs counts only
// from 150 dpi; any file's outside kPrMinResolution to kPrMaxResolution is impossible.
int32_t pr_stated_resolution(int32_t x_res, bool display_density);
// True when a stated value (above 0) is an impossible one, not merely a display density.
bool pr_impossible_resolution(int32_t x_res);

// A page in memory. `type` is the binarisation's: 0 bilevel (1 black, bit 7 leftmost), 1 grey
// (0 black), 2 blue-green-red, 3 red-green-blue; rows top first, `stride` bytes apart.
struct PageInput {
  const uint8_t* pixels = nullptr;
  int32_t type = 0;
  int32_t width = 0, rows = 0, stride = 0;
  int32_t resolution = 300;  // dots per inch: stated, or the default a page of no stated one takes
  bool stated = false;       // by the file or the user: the text's size does not overrule it
};

// The page made ready: 1-bit rows (1 black) of bm_stride_for(width) bytes, as enlarged.
struct ReadyPage {
  std::vector<uint8_t> bits;
  int32_t width = 0, rows = 0, stride = 0;
  int32_t resolution = 300;  // to tell the engine for the page as enlarged
  TextScale plan;            // the enlargement of the source (1 / 1: none)
};

// The resolution of the source itself that the ready page's implies (before enlargement).
int32_t pr_source_resolution(const ReadyPage& page);

// Makes a page ready. False for a bad page or when memory runs out (*out emptied).
bool pr_prepare(const PageInput& in, ReadyPage* out);
