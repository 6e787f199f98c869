// The page layout driver: one region of a bilevel page (the whole page or one zone) turned
// into the lists that zoning and recognition work on (components, blocks, table cells and
// text lines) together with the region's orientation and skew.
//
// Method: the driver analyses no pixels itself. It runs the stages of the layout core in a
// fixed order and keeps their coordinates consistent:
//   prepare   reduce the page by the settings' factor, picture mask, label the region's
//             components (the mask ORed in), filter them, take out the dots of dotted rules
//             (layout_dotted.h), mark noise, orientation, reversed bands, split long
//             components, non-text mask with the dotted rules painted in; then turn the
//             region's box, the components and the reduced image to the orientation and
//             estimate the skew;
//   analyse   map the box and the components into the deskewed frame and shear the reduced
//             image; rulings, band blocks, character height, frames, text blocks
//             (lay_text_blocks, layout_textblocks.h), text and graphics separation;
//   lines     cells and grids, tables, text lines inside blocks, block merging, underlines,
//             pitch;
//   page      everything mapped back from the deskewed frame into the turned page frame.
// The page image is never turned or sheared: only the reduced image, boxes and lists are.
// The turned frame of orientation 1 or 3 swaps the page's width and height.
//
// Everything made is released on every failure path. Errors go to err_report with module
// 0x1AA0, severity 0xC0, once where detected; each routine adds its own code (below).
#pragma once
#include <cstdint>

#include "engine/records/zones.h"
#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// Codes reported by the driver (module 0x1AA0).
constexpr int32_t kLayErrNoise = 17;
constexpr int32_t kLayErrSkew = 18;
constexpr int32_t kLayErrList = 33;
constexpr int32_t kLayErrLabel = 257;
constexpr int32_t kLayErrAnalyse = 259;
constexpr int32_t kLayErrLinesBlocks = 260;
constexpr int32_t kLayErrTextBlocks = 262;
constexpr int32_t kLayErrSettleFrames = 263;
constexpr int32_t kLayErrProvisionalLines = 273;
constexpr int32_t kLayErrSideLines = 275;
constexpr int32_t kLayErrBlockGrowth = 289;
constexpr int32_t kLayErrPairPasses = 292;
constexpr int32_t kLayErrStacked = 293;
constexpr int32_t kLayErrTextLines = 295;
constexpr int32_t kLayErrTables = 297;
constexpr int32_t kLayErrOrientation = 304;
constexpr int32_t kLayErrResort = 305;
constexpr int32_t kLayErrRulingBlocks = 306;
constexpr int32_t kLayErrPitch = 307;
constexpr int32_t kLayErrSortBlocks = 310;
constexpr int32_t kLayErrRegroupFrames = 313;
constexpr int32_t kLayErrCellGrids = 401;
constexpr int32_t kLayErrReduce = 513;
constexpr int32_t kLayErrShear = 515;
constexpr int32_t kLayErrNontextMask = 516;
constexpr int32_t kLayErrPictureMask = 517;
constexpr int32_t kLayErrTurn = 528;
constexpr int32_t kLayErrRulings = 529;
constexpr int32_t kLayErrSplitLong = 537;
constexpr int32_t kLayErrSeparate = 545;
constexpr int32_t kLayErrReversed = 569;
constexpr int32_t kLayErrBandBlocks = 576;
constexpr int32_t kLayErrAsianBlocks = 769;

// What the driver hands back. Lists are RecordPools (components: ComponentBox, blocks:
// BlockRecord, cells: CellRecord, lines: LineRecord, rulings: RulingRecord, pictures:
// BlockRecord candidates); images are engine blocks (eng_block_free). The caller owns all
// of them; lay_layout_release frees whatever is set and clears the record.
struct LayLayout {
  int32_t skew = 0;           // slope of the region's text lines, 1/512
  int32_t orientation = 0;    // 0 upright, 1..3 quarter turns (see bitimage.h)
  int32_t char_height = 0;    // typical character height of the region
  // The region's box in the turned frame, and in the deskewed frame of the turned page.
  int32_t box_x0 = 0, box_x1 = 0, box_y0 = 0, box_y1 = 0;
  int32_t deskewed_x0 = 0, deskewed_x1 = 0, deskewed_y0 = 0, deskewed_y1 = 0;
  // The turned frame's rows (height), width and the bytes per row used for box mapping.
  int32_t frame_height = 0, frame_width = 0, frame_bytes_per_row = 0;
  RecordPool* components = nullptr;
  RecordPool* blocks = nullptr;
  RecordPool* cells = nullptr;
  RecordPool* lines = nullptr;
  RecordPool* hrulings = nullptr;  // lay_analyse_region only; lay_page_layout destroys them
  RecordPool* vrulings = nullptr;
  RecordPool* pictures = nullptr;
  BitImage* rulings_image = nullptr;  // combined ruling image, reduced scale
  BitImage* reduced = nullptr;        // reduced image as text/graphics separation left it
};
void lay_layout_release(const AllocatorTable* at, LayLayout* out);

// Prepares a region: reduced image, labelled and filtered components, orientation (the
// preset one, or the orientation test's), turn, skew. Sets out->skew, orientation, the box
// and frame fields, components and reduced (in the turned, not yet deskewed frame).
// `border` is the labeller's border switch. 0, or -1 after a report (out left clear).
int32_t lay_prepare_region(const LayoutContext* ctx, int32_t colour, int32_t border, const BitImage* page,
                           const BitImage* analysis, const ZoneRecord* region, RecordPool* edges, LayLayout* out);

// Prepares and analyses a region up to its text blocks and picture candidates, handing
// everything back in the deskewed frame of the turned page (cells and lines not made).
// 0, or -1 (out left clear).
int32_t lay_analyse_region(const LayoutContext* ctx, int32_t colour, int32_t border, const BitImage* page,
                           const BitImage* analysis, const ZoneRecord* region, RecordPool* edges, LayLayout* out);

// Cells, text lines and final blocks of the block list. 0, or -1 after a report.
int32_t lay_lines_and_blocks(const LayoutContext* ctx, int32_t char_height, RecordPool* blocks, RecordPool* cells,
                             RecordPool* lines, RecordPool* components, RecordPool* hrulings, RecordPool* vrulings);

// The whole layout of a region, handed back in the turned page frame (not deskewed): skew,
// orientation, components, blocks, cells, lines, the combined ruling image and the reduced
// image (both at the reduced scale, sized to the turned page) and the picture candidates
// (boxes in page pixels). The ruling lists are destroyed. 0, or -1 (out left clear).
int32_t lay_page_layout(const LayoutContext* ctx, int32_t colour, const BitImage* page, const BitImage* analysis,
                        const ZoneRecord* region, RecordPool* edges, LayLayout* out);

// The stages that other parts of the layout core provide, reached through slots so the
// driver can run before they exist and tests can make them fail. Defaults: the real
// routines where they exist, else the stand-ins named in layout_driver.cpp.
struct LayDriverStages {
  // Orientation 0..3 of the page from its components, or -1 after a report. The test reads
  // samples with the zone reader, which lays out its zones through this driver, so it is
  // installed here from above (by automatic zoning) rather than called directly.
  int32_t (*orientation_test)(const LayoutContext* ctx, const uint8_t* rows, int32_t width, int32_t bytes_per_row,
                              RecordPool* components);
  // Text blocks inside frames, frames dissolved or kept (a = character height).
  int32_t (*regroup_frames)(const LayoutContext* ctx, int32_t a, RecordPool* blocks, RecordPool* components,
                            RecordPool* hrulings, RecordPool* vrulings);
  // Band blocks collect their components; touching bands and frames join.
  int32_t (*fill_band_blocks)(const LayoutContext* ctx, RecordPool* blocks, RecordPool* components);
  // Ruling pieces whose text went elsewhere leave; empty blocks are removed.
  int32_t (*drop_orphan_rulings)(RecordPool* blocks, RecordPool* components);
  // Pitch of every line and the page decision.
  int32_t (*page_pitch)(const LayoutContext* ctx, RecordPool* blocks, RecordPool* cells, RecordPool* lines,
                        RecordPool* components);
};
LayDriverStages* lay_driver_stages();
const LayDriverStages& lay_driver_stages_defaults();
void lay_driver_stages_reset();

// The region box turned to an orientation (page w x h before the turn), as the driver
// turns it; the frame's width and height come back in *fw, *fh.
void lay_turn_box(int32_t orientation, int32_t w, int32_t h, int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1,
                  int32_t* fw, int32_t* fh);
