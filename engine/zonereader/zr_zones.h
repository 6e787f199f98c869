// The zone drivers of a recognition run and what they drive: page analysis inside each
// zone, the reading of a zone's lines group by group, words and line spacing.
//
// A run walks the zones in reading order. Each text or table zone without lines gets them
// from page analysis inside the zone (zr_layout_zone); each line's components are then
// gathered into groups of neighbours with one ink colour, every group is cut out of the
// page as a small 1-bit image (halved when taller than 128 rows), given a grey mask when
// the run asks for one, and read by the text-zone reader, whose glyph callback appends the
// recognised items to the run's character list. The items of a line are then split into
// words (fixed pitch, proportional spacing from the line's gap histogram, or a pitch test
// per line) and the spacing of the zone's lines is measured for the line breaks of the
// result stream. A run in field mode treats the whole page as one zone: field mode 1 reads
// it as one text band (separator strokes taken out, the band masked, both page images
// given back as they came), higher modes hand it to the field reader.
//
// The page-analysis and field-reader services the drivers need are reached through
// ZrZoneServices, so tests can replace them.
//
// Errors go to err_report(0x1AA0, 0xC0, code).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/records/result_records.h"
#include "engine/records/page_image.h"
#include "engine/records/zones.h"
#include "engine/bits/layout_settings.h"

constexpr int32_t kZoneErrModule = 0x1AA0;
constexpr int32_t kZoneErrLineRead = 1;
constexpr int32_t kZoneErrWords = 2;
constexpr int32_t kZoneErrNoFieldReader = kZoneErrLineRead;  // no field reader installed
constexpr int32_t kZoneErrSpacing = 20;
constexpr int32_t kZoneErrListCreate = 33;
constexpr int32_t kZoneErrRecordAdd = 34;
constexpr int32_t kZoneErrMissingZone = 35;
constexpr int32_t kZoneErrGroupRead = 49;
constexpr int32_t kZoneErrMemory = 145;
constexpr int32_t kZoneErrUnderlines = 178;
constexpr int32_t kZoneErrLabel = 257;
constexpr int32_t kZoneErrLayout = 258;
constexpr int32_t kZoneErrAnalyse = 259;
constexpr int32_t kZoneErrLinesBlocks = 260;
constexpr int32_t kZoneErrMergeBlocks = 261;
constexpr int32_t kZoneErrBuildLines = 273;
constexpr int32_t kZoneErrMergeLines = 275;
constexpr int32_t kZoneErrDeleteZones = 338;
constexpr int32_t kZoneErrZoneBox = 339;
constexpr int32_t kZoneErrOrder = 341;
constexpr int32_t kZoneErrAddZone = 342;
constexpr int32_t kZoneErrAddEdge = 343;
constexpr int32_t kZoneErrLongSplit = 537;
constexpr int32_t kZoneErrRulingSplit = 544;
constexpr int32_t kZoneErrInk = 583;
constexpr int32_t kZoneErrRlsaCols = 594;
constexpr int32_t kZoneErrRlsaAntidiag = 595;
constexpr int32_t kZoneErrRlsaDiag = 596;
constexpr int32_t kZoneErrDilateRows = 601;
constexpr int32_t kZoneErrDilateCols = 608;

// Reports err_report(kZoneErrModule, 0xC0, code); -1.
int32_t zr_zone_report(int32_t code);
// Record n of a list, null for a missing list or an index outside the records made.
template <typename T>
T* zr_zone_rec(RecordPool* p, int16_t n) {
  return p && n >= 0 && n < pool_high_water(p) ? static_cast<T*>(pool_item(p, n)) : nullptr;
}

// A run of neighbouring components of one line read as one image (grow step 32).
struct ComponentGroup {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;  // page coordinates, set by the group reader
  int16_t first_component;
  int16_t component_count;
  int16_t two_line;
  int16_t inverted;
};

// Page-analysis and field-reader services of the zone drivers. Each slot starts at the
// real routine.
// The field reader's entry (engine/fieldreader/fld_read.h).
typedef int32_t (*ZrFieldReader)(LayoutContext* ctx, const uint8_t* grey, int32_t rows, int32_t columns,
                                 int32_t stride, int16_t zone, RecordPool* zones, RecordPool* cells,
                                 RecordPool* lines, RecordPool* chars);

struct ZrZoneServices {
  // Components of a zone (ink of the zone's colour; the zone's skew slope): 0 or -1.
  int32_t (*prepare_region)(const LayoutContext* ctx, int32_t inverted, const PageImage* page,
                            const PageImage* speck_free, ZoneRecord* zone, RecordPool* edges, int32_t* slope,
                            RecordPool** components);
  int32_t (*char_height)(const LayoutContext* ctx, RecordPool* components, int32_t x0, int32_t x1, int32_t y0,
                         int32_t y1, int32_t* height);
  int32_t (*build_lines)(const LayoutContext* ctx, RecordPool* lines, RecordPool* components, int32_t x0,
                         int32_t x1, int32_t y0, int32_t y1, int32_t char_height, int32_t d, int32_t e);
  // Joins close lines (dots, accents, pieces over or beside their line); e is the
  // character height. 0 or -1.
  int32_t (*merge_close_lines)(const LayoutContext* ctx, int32_t e, RecordPool* lines, RecordPool* components);
  // The whole page-analysis road inside a zone (regions, blocks, tables, lines): the same
  // arguments and results as zr_layout_zone.
  int32_t (*layout_zone_full)(LayoutContext* ctx, int32_t inverted, const PageImage* page,
                              const PageImage* speck_free, int16_t zone, RecordPool* zones, RecordPool* edges,
                              RecordPool* cells, RecordPool* lines, RecordPool** components);
  // Ink of a zone: area inside, black pixels, 1 when the whole outline runs on black.
  int32_t (*zone_ink)(const AllocatorTable* at, const PageImage* page, const ZoneRecord* zone, RecordPool* edges, int32_t* area,
                      int32_t* black, int32_t* outline_black);
  // Ink of a zone against its speck-free twin: the summed extent of the ink over the rows
  // (first to last black pixel of each row inside) and the black pixels of the page that
  // are white in the twin. 0 or -1.
  int32_t (*zone_ink_outside_mask)(const AllocatorTable* at, const PageImage* page, const PageImage* speck_free,
                                   const ZoneRecord* zone, RecordPool* edges, int32_t* extent, int32_t* specks);
  // Decides whether a line is set at a fixed pitch and writes its pitch (0 proportional).
  int32_t (*block_pitch)(const LayoutContext* ctx, RecordPool* lines, int16_t line, RecordPool* components);
  // Pitch fit of a line's boxes of mean width m: 0 with the pitch and the fit error, or -1.
  int32_t (*line_pitch)(const AllocatorTable* at, RecordPool* boxes, int32_t mean_width, int32_t* pitch,
                        int32_t* error);
  // The field reader (field modes 2 to 10): 0 or -1 after its own report. A layer above:
  // a stand-in that fails with a report until the run installs the real one.
  ZrFieldReader read_field;
};
ZrZoneServices& zr_zone_services();
// The pitch fit of page analysis over a line's character boxes (a box may hold several
// characters).
int32_t zr_line_pitch_fit(const AllocatorTable* at, RecordPool* boxes, int32_t mean_width, int32_t* pitch,
                          int32_t* error);
// The installed defaults, and putting them back.
const ZrZoneServices& zr_zone_services_defaults();
void zr_zone_services_reset();
// Installs the field reader as the default (and in the table, unless a double is in its
// slot); the run's wiring calls it.
void zr_zone_services_install_field_reader(ZrFieldReader reader);

// Reads one slice of a line image (rows of `words` 32-bit words) with the recognizer and appends
// a character per result (box in image pixels, word -1, gap to the previous character of the
// slice, next character unset). 0, or -1 after a report (1025 the recognizer failed, 34 the list
// is full).
int32_t zr_asian_slice_chars(const AllocatorTable* at, RecordPool* chars, const uint8_t* image, int32_t rows,
                             int32_t words, int32_t slice_x, int32_t slice_width);

// ---- zone drivers ---------------------------------------------------------------------

// Chains the zones in reading order (first zone out) and sets the run's progress total to their
// summed height. 0, or -1 when they cannot be ordered.
int32_t zr_order_zones(LayoutContext* ctx, RecordPool* zones, int32_t* first);
// Whether a zone is read inverted (white on black): its outline lies on black and more than
// half its area is black, or black covers more than three quarters of its area (at least the
// square of the component size limit). 0, or -1 when the zone cannot be measured.
int32_t zr_zone_inverted(const LayoutContext* ctx, const PageImage* page, const ZoneRecord* z, RecordPool* edges,
                         int32_t* inverted);
// The records of a run's cells, lines, words and characters alive before a zone is read, so
// that a zone whose reading fails can be taken out again: the records it made and, when it
// held lines before the run, those lines and its cells. A run whose zones all read never
// removes anything, so its lists and their order stay as they were. Both zone drivers use it.
class ZoneUndo {
 public:
  ZoneUndo(RecordPool* cells, RecordPool* lines, RecordPool* words, RecordPool* chars);
  // Removes what the zone made (and what it held, with had_children) and leaves the zone
  // without children. 0, or -1 when a record cannot be removed.
  int32_t drop(ZoneRecord* z, bool had_children);

 private:
  static constexpr size_t kLists = 4;
  static std::vector<uint8_t> live(const RecordPool* p);
  RecordPool* pools_[kLists];
  std::vector<uint8_t> before_[kLists];
};

// Reads every zone: 0 done (also for no zones), 1 stopped by the progress callback, -1.
// On 0 the new word and character lists belong to the caller; otherwise both are null.
// A zone whose own reading fails (its box, ink, layout, lines, words or spacing) is reported
// with that step's code and left without lines: what it made is taken out of the lists and
// the other zones are read. A missing zone or list still ends the run.
int32_t zr_read_zones(LayoutContext* ctx, SourceImage* grey, PageImage* page, PageImage* speck_free,
                      const uint8_t* mask, RecordPool* zones, RecordPool* edges, RecordPool* cells,
                      RecordPool* lines, RecordPool* components, RecordPool** out_words, RecordPool** out_chars,
                      int32_t* out_first_zone);
// The same for a run in field mode: the whole page becomes the one zone.
int32_t zr_read_field_zones(LayoutContext* ctx, SourceImage* grey, PageImage* page, PageImage* speck_free,
                            const uint8_t* mask, RecordPool* zones, RecordPool* edges, RecordPool* cells,
                            RecordPool* lines, RecordPool* components, RecordPool** out_words,
                            RecordPool** out_chars, int32_t* out_first_zone);
// Fills every character's text from its bank class under the run's score limit and margin.
int32_t zr_fill_item_texts(const LayoutContext* ctx, RecordPool* chars);

// ---- zone layout and line reading -----------------------------------------------------

// Hangs lines under a zone without children; the zone's components go to *components
// (null when the zone keeps no children). 0 or -1.
int32_t zr_layout_zone(LayoutContext* ctx, int32_t inverted, const PageImage* page, const PageImage* speck_free,
                       int16_t zone, RecordPool* zones, RecordPool* edges, RecordPool* cells, RecordPool* lines,
                       RecordPool** components);
int32_t zr_layout_zone_simple(LayoutContext* ctx, int32_t inverted, const PageImage* page,
                              const PageImage* speck_free, int16_t zone, RecordPool* zones, RecordPool* edges,
                              RecordPool* cells, RecordPool* lines, RecordPool** components);
// Reads the lines of a zone into the character list: 0, 1 (stopped) or -1.
int32_t zr_read_zone_lines(LayoutContext* ctx, const SourceImage* grey, const PageImage* page,
                           const PageImage* speck_free, const uint8_t* mask, int16_t zone, RecordPool* zones,
                           RecordPool* edges, RecordPool* cells, RecordPool* lines, RecordPool* components,
                           RecordPool* chars);
// Underlines and rules that touch text leave their lines (kind 5 removed, what they touch
// becomes kind 4); wide components crossed by a ruling are cut at it. 0 or -1.
int32_t zr_treat_underlines(const LayoutContext* ctx, const uint8_t* page, int32_t bytes_per_row, int16_t zone,
                            RecordPool* zones, RecordPool* cells, RecordPool* lines, RecordPool* components);
// The one line of a one-band field zone from the zone's components. 0 or -1.
int32_t zr_build_band_line(LayoutContext* ctx, int32_t inverted, const PageImage* page, const PageImage* speck_free,
                           int16_t zone, RecordPool* zones, RecordPool* edges, RecordPool* lines,
                           RecordPool** components);
// Merges every block of a zone's layout into the first that remains, before its lines are
// found: the members (components) of the others join its chain with their counters, its
// kind keeps the bits they all share, and it takes the union box of all blocks (tables'
// cell blocks without a parent are dropped). 0, or -1 when no block is left.
int32_t zr_merge_zone_blocks(RecordPool* blocks, RecordPool* components);
// Adds a component to a line in the line's deskewed frame (rows shifted by the slope
// offset at its centre for the insertion). 0 or -1.
int32_t zr_line_add_shifted(int32_t slope, RecordPool* lines, int16_t line, RecordPool* components, int16_t c);
// The run's progress callback (kind 1): 1 when it asks to stop, else 0.
int32_t zr_progress(const LayoutContext* ctx, int32_t done, int32_t total);
// The lines of a zone in reading order (cell by cell in a table); false on a broken chain.
bool zr_zone_line_order(const ZoneRecord* z, RecordPool* cells, RecordPool* lines, std::vector<int16_t>* out);
// Typical height, largest height and centre of a line from its items. 0.
int32_t zr_line_height_stats(int32_t slope, LineRecord* line, RecordPool* chars);

// ---- group images and grey masks --------------------------------------------------------

// The grey or colour page of a run at the page's scale; pixels null for none.
struct ZrGreyPage {
  const uint8_t* pixels;
  int32_t stride;
  int32_t type;  // 1 grey, 2 blue-green-red, 3 red-green-blue, 4 four bytes red first
};

// Reads one group of a line; its box goes into the group. 0, or -1 (after 145 or 49).
int32_t zr_read_component_group(const LayoutContext* ctx, RecognitionParams* params, int32_t speck,
                                const ZrGreyPage* grey, const uint8_t* page, const uint8_t* page_mask,
                                int32_t bytes_per_row, ComponentGroup* group, RecordPool* components,
                                RecordPool* chars, int16_t* out_first, int32_t* out_factor);
// Window operations: window columns [c0, c1) and rows [r0, r1) in group-image coordinates
// at full size, sources given at the window origin; factor 2 writes half-size positions.
int32_t zr_or_bit_window(const uint8_t* src, int32_t src_bpr, int32_t inverted, int32_t c0, int32_t c1, int32_t r0,
                         int32_t r1, uint8_t* dst, int32_t dst_bpr, int32_t factor);
int32_t zr_reverse_row_bytes(uint8_t* image, int32_t rows, int32_t bytes_per_row);
int32_t zr_grey_window(const AllocatorTable* at, int32_t smoothing, const uint8_t* grey, int32_t stride, int32_t type,
                       int32_t inverted, int32_t c0, int32_t c1, int32_t r0, int32_t r1, uint8_t* mask,
                       int32_t row_length, int32_t factor);
int32_t zr_grey_from_bits(const uint8_t* page, int32_t bpr, int32_t inverted, int32_t c0, int32_t c1, int32_t r0,
                          int32_t r1, uint8_t* mask, int32_t row_length, int32_t factor);
int32_t zr_mask_foreign_ink(const uint8_t* page, int32_t bpr, int32_t inverted, int32_t c0, int32_t c1, int32_t r0,
                            int32_t r1, const uint8_t* image, uint8_t* mask, int32_t image_bpr, int32_t factor);
int32_t zr_mask_outside_page_mask(const uint8_t* page_mask, int32_t bpr, int32_t inverted, int32_t c0, int32_t c1,
                                  int32_t r0, int32_t r1, uint8_t* mask, int32_t row_length, int32_t factor);
// The trace filter of speck removal: 1 (clear) for at most *value pixels.
int32_t zr_speck_filter(void* value, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t pixels);
// Inside the band rows [r0, r1) of window columns [c0, c1) keeps only the pixels on
// vertical or diagonal bridges between ink above and below the band. 0 (failures are
// reported and leave the image as far as it got).
int32_t zr_repair_ruling_crossing(const AllocatorTable* at, uint8_t* image, int32_t bytes_per_row, int32_t rows,
                                  int32_t c0, int32_t c1, int32_t r0, int32_t r1);
// Reads one window [c0, c1) x [r0, r1) of the page as one character (halved above 128
// rows): up to n first codes and scores, and the ink box in page coordinates. 0 or -1.
int32_t zr_read_word_image(const AllocatorTable* at, const RecognitionParams* params, const uint8_t* grey,
                           int32_t grey_stride, int32_t grey_type, const uint8_t* page, const uint8_t* page_mask,
                           int32_t bytes_per_row, int32_t c0, int32_t c1, int32_t r0, int32_t r1, int32_t* out_left,
                           int32_t* out_right, int32_t* out_top, int32_t* out_bottom, int32_t n, int32_t* out_count,
                           UCOD* codes, uint8_t* scores);
// The glyph callback: appends an item to the character list (context). 0, or -1 when full.
int32_t zr_add_glyph_item(void* chars, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t class_id,
                          int32_t gap, int32_t flag);

// ---- words and line spacing -------------------------------------------------------------

int32_t zr_build_words(const LayoutContext* ctx, int16_t zone, RecordPool* zones, RecordPool* cells,
                       RecordPool* lines, RecordPool* words, RecordPool* chars);
int32_t zr_build_words_by_breaks(const LayoutContext* ctx, int16_t zone, RecordPool* zones, RecordPool* cells,
                                 RecordPool* lines, RecordPool* words, RecordPool* chars);
// 1 proportional, 0 fixed pitch (*pitch), -1. *error (when given): the grid fit's error, or
// kPitchNoFit when no grid was fitted.
int32_t zr_line_pitch_test(const AllocatorTable* at, RecordPool* chars, int16_t line, RecordPool* lines,
                           int32_t* pitch, int32_t* error = nullptr);
int32_t zr_narrow_gap_correction(const CharRecord* a, const CharRecord* b);
// The word-space threshold of a line's items (first item and its next-character chain).
int32_t zr_space_threshold_items(const AllocatorTable* at, RecordPool* chars, int16_t first_item);
int32_t zr_zone_line_spacing(const ZoneRecord* zone, RecordPool* cells, RecordPool* lines);
int32_t zr_chain_line_spacing(int16_t first, RecordPool* lines);
int32_t zr_run_line_spacing(RecordPool* lines, int16_t first, int16_t end, int32_t mean_height);
int32_t zr_line_breaks_to_next(RecordPool* lines, int16_t line);
// Break bytes of the characters (list order from `first`) right of each position.
int32_t zr_count_separators(RecordPool* chars, int16_t first, int32_t count, const int32_t* positions);
