// Binarisation of grey and colour pages whose ground is not plain paper: screened
// (halftone) tints such as shaded table cells, and bands of light text on a dark ground;
// and, before it, the grey page with dithered text smoothed (bin_grey_page, below), so that
// text printed in grey as dots comes out in whole strokes whatever scale it is read at.
//
// Method. The page is read as grey. Screened areas are found per 16 x 16 block by the
// density of dots (pixels darker or lighter than their four neighbours at distance one or
// two by a clear margin) that repeat both across and down and cover most of the block, in
// blocks among screened neighbours; there the grey is smoothed by two passes of a 3 x 3
// box, which turns the screen back into a nearly even tint. A screened region that then
// holds neither text darker than its tint nor a dark band (a logo, a picture) gets its
// unsmoothed grey back. The standard adaptive conversion (light set) binarises the result,
// so that pages without screens or bands come out exactly as that conversion makes them.
// Flat 8 x 8 cells well below the paper level join into regions; a region with its ground
// along its top and bottom edges, wide or page-sized, whose content is lighter than its
// ground, is a dark band: there pixels lighter than a level halfway from the ground to its
// lightest inner value become black, so that its text reads as ordinary black on white.
#pragma once
#include <cstdint>

#include "engine/bits/binarize_core.h"

// Converts a whole page (width x height pixels of the given type, read through read_row)
// into 1-bit rows of bm_stride_for(width) bytes at output (1 black). 0, or -1 for bad
// arguments, a failing source or a failed allocation.
int32_t bin_ground_page(BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source, int32_t type,
                        int32_t width, int32_t height, uint8_t* output);
// The same for a grey page in memory (width bytes a row) that the caller no longer needs:
// it is converted in place (its screens are smoothed) instead of from a copy.
int32_t bin_ground_grey(BinAllocFn alloc, BinFreeFn free, uint8_t* grey, int32_t width, int32_t height,
                        uint8_t* output);

// Reads a whole page (as bin_ground_page does) into grey bytes, width a row, at `grey`, and
// smooths its dithered text: text printed in grey as a pattern of ink dots, or with paper
// holes in its strokes, which thresholding leaves ragged and broken. Such text is found per
// 16 x 16 block by its many dots of full contrast (pixels far darker or lighter than their
// four neighbours at distance one or two) that make up most of the block's ink, in lines of
// such blocks; those blocks get one pass of the 3 x 3 box, which joins the dots into strokes
// at any later scale. When they are a fair share of the blocks holding ink, the page's text
// is dithered as a whole and every block holding ink gets the pass. Pages without dithered
// text come back as their plain grey. 0, or -1 for bad arguments, a failing source or a
// failed allocation.
int32_t bin_grey_page(BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source, int32_t type,
                      int32_t width, int32_t height, uint8_t* grey);
