// The Asian recognition driver: page preparation, the zone walk, the page band of field mode,
// the records made from the recognizer's answers, and the decision stage over the result stream.
#include "engine/frame/afe_driver.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/asian/afe_chars.h"
#include "engine/frame/drivers.h"
#include "engine/base/err.h"
#include "engine/pageanalysis/band_separate.h"
#include "engine/bits/bitimage.h"
#include "engine/bits/run_morph.h"
#include "engine/bits/runs.h"
#include "engine/pageanalysis/zone_image.h"
#include "engine/zonereader/zr_zones.h"

namespace {

constexpr int32_t kKorean = 4;          // words by spacing, not by break marks
constexpr int32_t kVerticalLines = 2;   // line mode: vertical lines, the band is turned
// Also the size of the arrays centres and positions in zr_read_asian_page_band, so the limit given
// to bm_component_centres and the room for its answers change together.
constexpr int32_t kMaxSeparators = 32;  // separator strokes kept in field mode
constexpr int16_t kLineGrow = 256, kWordGrow = 1024, kCharGrow = 1024;
constexpr int32_t kRunNoLanguageType = 2;  // the recognizer answers no language type

// Answers -1 so that a caller can report and leave in one return statement.
int32_t run_fail(int32_t code) {
  err_report(kModFrame, kSevError, code);
  return -1;
}

// The four result lists of a run until they are handed out.
struct AsianLists {
  RecordPool* cells = nullptr;
  RecordPool* lines = nullptr;
  RecordPool* words = nullptr;
  RecordPool* chars = nullptr;
  // Each list is created only if the one before it exists, so a non-null chars proves all four.
  // After a failure the lists already made stay here for the destructor.
  bool make(const AllocatorTable* at) {
    cells = zl_create_cell_list(at);
    lines = cells ? pool_create(at, kLineGrow, int16_t(sizeof(LineRecord))) : nullptr;
    words = lines ? pool_create(at, kWordGrow, int16_t(sizeof(WordRecord))) : nullptr;
    chars = words ? pool_create(at, kCharGrow, int16_t(sizeof(CharRecord))) : nullptr;
    return chars != nullptr;
  }
  // Runs on every way out of the page readers. A stop or a failure in the middle of a page
  // therefore needs no clean-up of its own for the lists.
  ~AsianLists() {
    for (RecordPool* p : {cells, lines, words, chars})
      if (p) pool_destroy(p);
  }
  int32_t hand_over(RecordPool** c, RecordPool** l, RecordPool** w, RecordPool** ch) {
    *c = cells, *l = lines, *w = words, *ch = chars;
    // Ownership has passed to the caller. Without these nulls the destructor would destroy the
    // lists just handed out.
    cells = lines = words = chars = nullptr;
    return 0;
  }
};

// Called first by both page readers, so a stop or failure at any later point leaves the caller
// with null lists.
void clear_outs(RecordPool** c, RecordPool** l, RecordPool** w, RecordPool** ch) {
  *c = *l = *w = *ch = nullptr;
}

// Text zones pass null for cells; table zones pass the run's cell list. A failure is reported
// here, so callers must not report it a second time.
int32_t build_words(const LayoutContext* ctx, int16_t zone, RecordPool* zones, RecordPool* cells,
                    RecordPool* lines, RecordPool* words, RecordPool* chars) {
  const int32_t r = afe_lang_type() == kKorean ? zr_build_words(ctx, zone, zones, cells, lines, words, chars)
                                                : zr_build_words_by_breaks(ctx, zone, zones, cells, lines, words, chars);
  return r != 0 ? zr_zone_report(kZoneErrWords) : 0;
}

// Appends an empty line of the zone; its index or -1.
int16_t add_line(RecordPool* lines, int16_t zone) {
  const int16_t n = pool_insert(lines, kPoolAppend);
  if (n < 0) return -1;
  LineRecord* l = static_cast<LineRecord*>(pool_item(lines, n));
  // The clearing starts behind the PoolLinks at the head of the record: pool_insert has just
  // chained the record, and zeroing its links would break the list.
  std::memset(reinterpret_cast<uint8_t*>(l) + sizeof(PoolLinks), 0, sizeof(LineRecord) - sizeof(PoolLinks));
  l->owner = zone;
  // 0 is a valid record index, so "none" has to be -1; zr_asian_zone_lines tests first < 0 to
  // recognise a line that has no character yet.
  l->first = l->last = -1;
  l->prev_line = l->next_line = -1;
  l->spacing = 1;
  return n;
}

// Chains each line's characters (gap to the previous one, next-character links), counts them,
// links the zone's lines and hangs them under the zone.
void link_zone_lines(const std::vector<int16_t>& zone_lines, ZoneRecord* z, RecordPool* lines, RecordPool* chars) {
  for (size_t i = 0; i < zone_lines.size(); ++i) {
    LineRecord* l = zr_zone_rec<LineRecord>(lines, zone_lines[i]);
    l->prev_line = i > 0 ? zone_lines[i - 1] : -1;
    l->next_line = i + 1 < zone_lines.size() ? zone_lines[i + 1] : -1;
    int16_t count = 0;
    CharRecord* prev = nullptr;
    // The walk follows pool order from the line's first character. It relies on the characters
    // having been appended line by line, with no other line's character in between.
    for (int16_t c = l->first; c >= 0; c = pool_next(chars, c)) {
      CharRecord* ch = zr_zone_rec<CharRecord>(chars, c);
      // While lines are being built, word holds the index of the character's line, so a different
      // value means the next line has begun.
      if (!ch || ch->word != zone_lines[i]) break;
      if (prev) {
        prev->next_char = c;
        // A previous box ending at 17 and a next one starting at 20 give a gap of 3; if the next
        // starts at 15 the boxes overlap and the gap is 0, not -2.
        ch->gap = int16_t(std::max(0, ch->x0 - prev->x1));
        l->x0 = std::min(l->x0, ch->x0), l->x1 = std::max(l->x1, ch->x1);
        l->y0 = std::min(l->y0, ch->y0), l->y1 = std::max(l->y1, ch->y1);
      } else {
        // The first character sets the line box outright. add_line left the box at zero, and
        // taking a minimum against that would pin x0 and y0 to 0.
        ch->gap = 0;
        l->x0 = ch->x0, l->x1 = ch->x1, l->y0 = ch->y0, l->y1 = ch->y1;
      }
      // Each character is first marked as the last one; the next round overwrites the mark through
      // prev, so only the line's final character keeps -1.
      ch->next_char = -1;
      prev = ch;
      ++count;
    }
    l->count = count;
  }
  z->first_child = zone_lines.empty() ? -1 : zone_lines[0];
  z->child_count = int16_t(zone_lines.size());
}

// Flips whole bytes, padding bits included. Applied twice it restores the buffer, which the
// field-mode reader uses.
void invert_bytes(uint8_t* bits, size_t n) {
  for (size_t i = 0; i < n; ++i) bits[i] = uint8_t(~bits[i]);
}

// Replaces the zones by one text zone covering rows x columns; its index or -1 (reported).
int32_t page_zone(RecordPool* zones, RecordPool* edges, int32_t rows, int32_t columns, int16_t* out) {
  // The zones set up before are lost here along with their edges; the lists themselves stay and
  // are filled again.
  if (zl_delete_all_zones(zones, edges, nullptr, nullptr, nullptr) != 0) return zr_zone_report(kZoneErrDeleteZones);
  if (zl_add_zone(zones, 0, 0, out) != 0) return zr_zone_report(kZoneErrAddZone);
  // The top edge runs left to right and the bottom edge right to left. A page of 96 columns and 48
  // rows gets row 0 from 0 to 96 and row 48 from 96 to 0.
  if (zl_add_edge(zones, edges, uint16_t(*out), 0, 0, uint16_t(columns)) != 0 ||
      zl_add_edge(zones, edges, uint16_t(*out), uint16_t(rows), uint16_t(columns), 0) != 0)
    return zr_zone_report(kZoneErrAddEdge);
  ZoneRecord* z = zl_zone(zones, *out);
  z->order_link = -1;
  z->first_child = -1;
  z->child_count = 0;
  return 0;
}

// The start both page readers share: the first progress call (a stop answers 1), the counter
// cleared, the zone lists checked and the four result lists made. 0 to go on.
int32_t begin_run(LayoutContext* ctx, RecordPool* zones, RecordPool* edges, AsianLists* run) {
  // Asked before any list is made, so a stop at this point has nothing to undo.
  if (zr_progress(ctx, 0, 0)) return 1;
  ctx->rows_done = 0;
  if (!zones || !edges) return -1;
  if (!run->make(ctx->alloc)) return zr_zone_report(kZoneErrListCreate);
  return 0;
}

}  // namespace

// ---- one zone ----------------------------------------------------------------------------

int32_t zr_asian_zone_lines(LayoutContext* ctx, const uint8_t* image, int32_t rows, int32_t bytes_per_row,
                            int32_t resolution, int16_t zone, RecordPool* zones, RecordPool* lines,
                            RecordPool* words, RecordPool* chars) {
  const AllocatorTable* at = ctx->alloc;
  // The padded row width, not the zone's own: in the tests a zone from x 13 to 60 reaches the
  // recognizer 64 pixels wide.
  const int32_t width = bytes_per_row * 8;
  const int32_t line_mode = ctx->params ? ctx->params->asian_direction : 0;
  int32_t vertical = 0, line_count = 0, count = 0;
  AsianResult* results = nullptr;
  const int32_t r = afe_recognize_lines(at, ctx->recognition->progress, ctx->rows_done, ctx->rows_total, image,
                                        width, rows, 0, 0, width - 1, rows - 1, resolution, line_mode, &vertical,
                                        &line_count, kAfeCapacityRecords, &count, &results);
  if (r < 0) return zr_zone_report(kZoneErrAsianRecognizer);
  if (r == 1) return 1;
  ZoneRecord* z = zl_zone(zones, zone);
  if (!z) {
    afe_results_free(at, results);
    return zr_zone_report(kZoneErrMissingZone);
  }
  // Keeps the direction the recognizer answered, which need not be the line mode it was asked for.
  z->stream_mark = uint8_t(vertical);
  // Result boxes are relative to the cut image, whose column 0 lies on a byte boundary. For x0 =
  // 13, dx is 13 / 8 * 8 = 8, so a box from 2 to 9 lands at 10 to 17 on the page; adding 13 would
  // shift it 5 pixels too far.
  const int32_t dx = z->x0 / 8 * 8, dy = z->y0;
  ctx->rows_done = int16_t(ctx->rows_done + rows);
  if (zr_progress(ctx, ctx->rows_done, ctx->rows_total)) {
    afe_results_free(at, results);
    return 1;
  }
  std::vector<int16_t> zone_lines;
  // Shared exit for a list that cannot grow. Lines and characters already added stay in the lists;
  // the caller takes them out or destroys the lists.
  auto full = [&] {
    afe_results_free(at, results);
    return zr_zone_report(kZoneErrRecordAdd);
  };
  if (count > 0) {
    // The first line exists before the loop so that every character has one to belong to. With no
    // results no line is made at all.
    int16_t line = add_line(lines, zone);
    if (line < 0) return full();
    zone_lines.push_back(line);
    const bool field_band = ctx->recognition->field_mode == 1;
    AsianResult* res = afe_result_first(results);
    for (int32_t i = 0; i < count; ++i, res = afe_result_next(res)) {
      const int16_t n = pool_insert(chars, kPoolAppend);
      if (n < 0) return full();
      CharRecord* c = static_cast<CharRecord*>(pool_item(chars, n));
      afe_fill_char(c, n, res, dx, dy);
      // A provisional use of word: it holds the line index, by which link_zone_lines finds the end
      // of each line.
      c->word = line;
      LineRecord* l = zr_zone_rec<LineRecord>(lines, line);
      if (l->first < 0) l->first = n;
      // The bit marks the last character of a line. The test on i keeps a mark on the very last
      // result from opening an empty line: three results with the bit on the second and third give
      // two lines, of two characters and one.
      if (afe_result_attr_bit1(res) && i + 1 < count) {
        if (field_band) break;  // one line only: the rest is dropped
        line = add_line(lines, zone);
        if (line < 0) return full();
        zone_lines.push_back(line);
      }
    }
  }
  afe_results_free(at, results);
  z = zl_zone(zones, zone);
  link_zone_lines(zone_lines, z, lines, chars);
  // A zone in which nothing was recognized is a success with no lines, and the word builder is not
  // called.
  if (zone_lines.empty()) return 0;
  return build_words(ctx, zone, zones, nullptr, lines, words, chars);
}

int32_t zr_read_asian_text_zone(LayoutContext* ctx, int32_t inverted, const uint8_t* page, int32_t rows,
                                int32_t columns, int32_t bytes_per_row, int32_t resolution, int16_t zone,
                                RecordPool* zones, RecordPool* edges, RecordPool* lines, RecordPool* words,
                                RecordPool* chars) {
  (void)columns;
  int32_t height = 0, bpr = 0;
  // The cut image belongs to this function; inverting it leaves the page's own bits unchanged.
  uint8_t* image = bm_zone_image(ctx->alloc, zones, zone, edges, page, rows, bytes_per_row, &height, &bpr);
  if (!image) return zr_zone_report(kZoneErrZoneCut);
  if (inverted) invert_bytes(image, size_t(height) * size_t(bpr));
  const int32_t r = zr_asian_zone_lines(ctx, image, height, bpr, resolution, zone, zones, lines, words, chars);
  // Freed before r is looked at, so success, stop and failure all release it.
  eng_block_free(ctx->alloc, image);
  // Adds a report to the one already made further down. In the page walk read_zone adds a third,
  // so one recognizer failure leaves a trail of codes from the inside out.
  if (r < 0) return zr_zone_report(kZoneErrAsianLines);
  return r;
}

// ---- the page ----------------------------------------------------------------------------

int32_t zr_read_zones_asian(LayoutContext* ctx, PageImage* page, PageImage* speck_free, const uint8_t* mask,
                            RecordPool* zones, RecordPool* edges, RecordPool** out_cells, RecordPool** out_lines,
                            RecordPool** out_words, RecordPool** out_chars, int32_t* out_first_zone) {
  clear_outs(out_cells, out_lines, out_words, out_chars);
  // Any non-zero field mode takes the band reader, whereas zr_asian_zone_lines drops the lines
  // after the first only when the mode is exactly 1.
  if (ctx->recognition->field_mode != 0)
    return zr_read_asian_page_band(ctx, page, speck_free, mask, zones, edges, out_cells, out_lines, out_words,
                                   out_chars, out_first_zone);
  AsianLists run;
  if (const int32_t r = begin_run(ctx, zones, edges, &run)) return r;
  const AllocatorTable* at = ctx->alloc;
  // No zones is not an error: four empty lists are handed out and the first zone is -1.
  if (pool_count(zones) == 0) {
    *out_first_zone = -1;
    return run.hand_over(out_cells, out_lines, out_words, out_chars);
  }
  int32_t first = -1;
  if (zr_order_zones(ctx, zones, &first) != 0) return zr_zone_report(kZoneErrOrder);
  if (zr_progress(ctx, 0, ctx->rows_total)) return 1;
  // One zone: 0 read (or a graphic zone), 1 stopped, -1 failed with its step's code in *code
  // (kAlreadyReported when the step reported its own code).
  constexpr int32_t kAlreadyReported = -1;
  auto read_zone = [&](int16_t zi, int32_t* code) -> int32_t {
    auto failed = [code](int32_t c) {
      *code = c;
      return -1;
    };
    ZoneRecord* z = zl_zone(zones, zi);
    if (zl_zone_sort_edges(at, z, edges) != 0) return failed(kZoneErrZoneBox);
    z = zl_zone(zones, zi);
    if (z->type == 1) return 0;  // graphic zones are not read
    int32_t inverted = 0;
    // The ink is measured on the page, while text zones are cut from the speck-free copy; the
    // answer is applied to that cut.
    if (zr_zone_inverted(ctx, page, z, edges, &inverted) != 0) return failed(kZoneErrInk);
    if (z->type == 0) {
      const int32_t r = zr_read_asian_text_zone(ctx, inverted, speck_free->bits, speck_free->rows,
                                                speck_free->columns, speck_free->bytes_per_row,
                                                speck_free->resolution, zi, zones, edges, run.lines, run.words,
                                                run.chars);
      if (r > 0) return r;
      if (r < 0) return failed(kZoneErrAsianZone);
      return 0;
    }
    // Filled by zr_layout_zone and owned here; it is destroyed after the line reading, before r is
    // examined.
    RecordPool* comps = nullptr;
    if (zr_layout_zone(ctx, inverted, page, speck_free, zi, zones, edges, run.cells, run.lines, &comps) != 0)
      return failed(kZoneErrLayout);
    int32_t r = 0;
    if (zl_zone(zones, zi)->child_count > 0 && comps)
      r = zr_read_zone_lines(ctx, nullptr, page, speck_free, mask, zi, zones, edges, run.cells, run.lines, comps,
                             run.chars);
    if (comps) pool_destroy(comps);
    if (r > 0) return r;
    if (r < 0) return failed(kZoneErrLineRead);
    // build_words has already made its report, so the walk is told not to add another, but it
    // still takes the zone out.
    if (build_words(ctx, zi, zones, run.cells, run.lines, run.words, run.chars) != 0)
      return failed(kAlreadyReported);
    return 0;
  };
  for (int16_t zi = int16_t(first), guard = 0; zi >= 0; ++guard) {
    ZoneRecord* z = zl_zone(zones, zi);
    // Ends the walk if the order links form a circle: zone indices are int16_t, so a longer chain
    // must repeat a zone.
    if (!z || guard >= 32767) return zr_zone_report(kZoneErrMissingZone);
    // Read before the zone is processed, because a failing zone is dropped and its record must not
    // be needed to go on.
    const int16_t next = z->order_link;
    // Set up for each zone before anything is read from it, so that drop can take out this zone's
    // records and leave those of earlier zones.
    ZoneUndo undo(run.cells, run.lines, run.words, run.chars);
    int32_t code = 0;
    const int32_t r = read_zone(zi, &code);
    // A stop gives up the whole page, including zones already read; the destructor of run destroys
    // the lists.
    if (r > 0) return r;
    if (r < 0) {
      // The zone alone failed: reported, taken out, and the page read on without it.
      if (code != kAlreadyReported) zr_zone_report(code);
      if (undo.drop(zl_zone(zones, zi), false) != 0) return -1;
    }
    zi = next;
  }
  *out_first_zone = first;
  return run.hand_over(out_cells, out_lines, out_words, out_chars);
}

int32_t zr_read_asian_page_band(LayoutContext* ctx, PageImage* page, PageImage* speck_free, const uint8_t*,
                                RecordPool* zones, RecordPool* edges, RecordPool** out_cells, RecordPool** out_lines,
                                RecordPool** out_words, RecordPool** out_chars, int32_t* out_first_zone) {
  clear_outs(out_cells, out_lines, out_words, out_chars);
  AsianLists run;
  if (const int32_t r = begin_run(ctx, zones, edges, &run)) return r;
  const AllocatorTable* at = ctx->alloc;
  // Taken from the speck-free page and changed below when the band is turned, so later code must
  // use these variables and not the page's fields.
  int32_t rows = speck_free->rows, columns = speck_free->columns, bpr = speck_free->bytes_per_row;
  int16_t zi = -1;
  if (page_zone(zones, edges, rows, columns, &zi) != 0) return -1;
  ctx->rows_total = int16_t(rows);
  if (zr_progress(ctx, 0, ctx->rows_total)) return 1;
  ZoneRecord* z = zl_zone(zones, zi);
  if (zl_zone_sort_edges(at, z, edges) != 0) return zr_zone_report(kZoneErrZoneBox);
  int32_t area = 0, black = 0, on_black = 0;
  if (zr_zone_services().zone_ink(at, page, zl_zone(zones, zi), edges, &area, &black, &on_black) != 0)
    return zr_zone_report(kZoneErrInk);
  // Inverted when more than half the page is black. For 96 x 48 = 4608 pixels, 2304 black ones are
  // not enough and 2305 are. The product is taken in 64 bits so that a large page cannot overflow
  // it.
  const bool inverted = int64_t(rows) * columns < 2 * int64_t(black);

  // The working copy of the speck-free page, and what it needs on every way out.
  const size_t bytes = size_t(rows) * size_t(bpr);
  uint8_t* copy = static_cast<uint8_t*>(eng_block_alloc(at, int32_t(bytes)));
  if (!copy) return zr_zone_report(kZoneErrMemory);
  uint8_t* band = nullptr;
  // Captures copy and band by reference, so it frees whatever they point to at the time of the
  // call, including the turned image that later replaces copy.
  auto release = [&](int32_t result) {
    if (copy) eng_block_free(at, copy);
    if (band) eng_block_free(at, band);
    return result;
  };
  std::memcpy(copy, speck_free->bits, bytes);
  // The stroke removal and the line mask work on the copy with the page's inversion applied; the
  // flip is taken back after the mask.
  if (inverted) invert_bytes(copy, bytes);
  RecordPool* strokes = bm_remove_vertical_rules(at, copy, rows, columns, bpr, 119, 48, 2, 1, 16);
  if (!strokes) return release(zr_zone_report(kZoneErrMemory));
  int16_t centres[kMaxSeparators] = {};
  int32_t n_centres = 0;
  bm_component_centres(strokes, kMaxSeparators, &n_centres, centres);
  // Only the centres are needed from here on; they were copied out into a fixed array first.
  pool_destroy(strokes);
  band = static_cast<uint8_t*>(eng_block_alloc(at, int32_t(bytes)));
  if (!band) return release(zr_zone_report(kZoneErrMemory));
  // Starts with every bit set, so that bm_and keeps whatever band_line_mask does not clear.
  std::memset(band, 255, bytes);
  if (band_line_mask(at, copy, rows, columns, bpr, page->resolution, band) != 0) return release(-1);
  bm_and(copy, band, rows, bpr);
  // Back to the page's own polarity, because zr_read_asian_text_zone is given the inverted flag
  // and does the flip itself. Without this step the text would be inverted twice.
  if (inverted) invert_bytes(copy, bytes);

  if (ctx->params && ctx->params->asian_direction == kVerticalLines) {
    // A quarter turn clockwise: the band's columns become the lines the recognizer reads.
    const int32_t turned_bpr = (rows + 31) / 32 * 4;
    // Each column of the source, padding included, becomes a row. With 48 rows and 12 bytes per
    // row, turned_bpr is 79 / 32 * 4 = 8 and the capacity 8 * 12 * 8 = 768 bytes.
    const int32_t capacity = turned_bpr * bpr * 8;
    uint8_t* turned = static_cast<uint8_t*>(eng_block_alloc(at, capacity));
    if (!turned) return release(zr_zone_report(kZoneErrMemory));
    int32_t out_bpr = 0;
    if (bm_turn_rows_cw(copy, columns, rows, bpr, turned, capacity, &out_bpr) != 0) {
      eng_block_free(at, turned);
      return release(-1);
    }
    // The turned image takes over the name copy, so release frees it and the old buffer is freed
    // here.
    eng_block_free(at, copy);
    copy = turned;
    std::swap(rows, columns);
    bpr = out_bpr;
    // The zone still has the unturned page's edges, so it is replaced by one with rows and columns
    // exchanged. Its index may differ, which is why *out_first_zone is set only after this.
    if (page_zone(zones, edges, rows, columns, &zi) != 0) return release(-1);
    if (zl_zone_sort_edges(at, zl_zone(zones, zi), edges) != 0) return release(zr_zone_report(kZoneErrZoneBox));
  }
  *out_first_zone = zi;
  const int32_t r = zr_read_asian_text_zone(ctx, inverted ? 1 : 0, copy, rows, columns, bpr, page->resolution, zi,
                                            zones, edges, run.lines, run.words, run.chars);
  // Called for its clean-up alone; both buffers go before the result is examined.
  release(0);
  if (r != 0) return r < 0 ? zr_zone_report(kZoneErrAsianZone) : r;
  int32_t positions[kMaxSeparators];
  // Widened to int32_t and sorted, the form in which zr_count_separators gets the positions.
  for (int32_t k = 0; k < n_centres; ++k) positions[k] = centres[k];
  std::sort(positions, positions + n_centres);
  zr_count_separators(run.chars, pool_first(run.chars), n_centres, positions);
  return run.hand_over(out_cells, out_lines, out_words, out_chars);
}

// ---- the run -----------------------------------------------------------------------------

int32_t eng_recognize_asian(EngineInstance* ins) {
  if (!ins) return run_fail(kRunNoInstance);
  if (!ins->prepared_image && !ins->buffer && !ins->source) return run_fail(kRunNoSource);
  const int32_t lang = afe_lang_type();
  if (lang < 0) return run_fail(kRunNoLanguageType);
  ins->asian_language_type = int16_t(lang);
  // The last of the checks that come before eng_free_run_lists, so a run refused by them leaves
  // the lists of the previous run alone.
  if (!ins->result_location) return run_fail(kRunNoResultLocation);

  RecognitionParams rp{};
  rp.progress = ins->progress;
  rp.filter = ins->filter;
  // 0 and 1 are kept; every other spacing type becomes 2.
  rp.spacing_mode = ins->spacing_type == 0 ? 0 : (ins->spacing_type == 1 ? 1 : 2);
  // Multiplied before dividing, since the division is integral: resolution 300 and factor 16 give
  // 4800 / 2400 = 2, while 300 / 2400 first would give 0.
  rp.pitch = ins->pitch_factor ? ins->resolution * ins->pitch_factor / 2400 : 0;
  rp.field_mode = ins->field_mode;
  rp.instance_value = ins->reserved_word;
  rp.banks = ins->bank_set;

  AllocatorTable at = ins->alloc;
  LayoutInstanceValues lv = eng_layout_values(ins);
  LayoutParams lp{};
  lay_params_for_recognition(&lv, &lp);
  // These four settings must follow lay_params_for_recognition, which fills the same structure
  // from the instance.
  lp.asian_layout = 1;
  lp.asian_direction = ins->layout_option;
  lp.grey_document = 0;
  lp.zone_reader_option = 0;
  // Holds pointers to the locals at, rp and lp, so it must not outlive this function.
  LayoutContext ctx{&at, &rp, &lp, 0, 0};

  eng_free_run_lists(ins);
  if (eng_lock_zone_lists(ins) != 0) {
    eng_detach_lists(ins);
    return run_fail(kRunLists);
  }
  // A negative code ends the run quietly with 0, as for a stop by the host; any other code is
  // reported and answers -1. In both cases the run's lists are freed and detached.
  auto abandon = [&](int32_t code) {
    eng_free_run_lists(ins);
    eng_detach_lists(ins);
    return code < 0 ? 0 : run_fail(code);
  };

  RunSource source(ins);
  PageImage page, speck_free;
  if (eng_run_page(ins, &source.record, &page, &speck_free) != 0) return abandon(kRunImage);
  const int32_t scale = ins->scale > 1 ? ins->scale : 1;

  int32_t first_zone = -1;
  const int32_t zr = zr_read_zones_asian(&ctx, &page, &speck_free, nullptr, ins->lists[kListZones],
                                         ins->lists[kListEdges], &ins->lists[kListCells], &ins->lists[kListLines],
                                         &ins->lists[kListWords], &ins->lists[kListChars], &first_zone);
  // Brought up to date before zr is tested, so that abandon finds states matching the pointers.
  // After a stop or failure the pointers are null and the states become kListNone.
  for (int32_t l : {kListCells, kListLines, kListWords, kListChars})
    ins->list_states[l] = ins->lists[l] ? kListAttached : kListNone;
  if (zr > 0) return abandon(-1);
  if (zr < 0) return abandon(kRunDecisionBracket);

  // Expects a locked cell. An empty one is ignored and a freed one is marked empty, so calling it
  // twice does no harm.
  auto free_cell = [&](MemCell* cell) {
    if (*cell == kEmptyCell) return;
    ins->alloc.unlock(cell);
    ins->alloc.free(cell);
    *cell = kEmptyCell;
  };
  auto write_stream = [&](MemCell* out) {
    return res_stream_write(&ins->alloc, scale, first_zone, ins->lists[kListZones], ins->lists[kListEdges],
                            ins->lists[kListCells], ins->lists[kListLines], ins->lists[kListWords],
                            ins->lists[kListChars], out);
  };
  free_cell(&ins->output_cell);  // an earlier stream that was never taken
  if (ins->decision_data) {
    MemCell first_stream = kEmptyCell;
    if (write_stream(&first_stream) != 0) {
      free_cell(&first_stream);
      return abandon(kRunStream);
    }
    uint16_t* out = nullptr;
    // Six bytes are room for three 16-bit words. The two written below, a count of 0 and a 1, make
    // an empty stream for the decision stage to start from.
    if (ins->alloc.alloc(&ins->output_cell, 6) != 6 ||
        !(out = static_cast<uint16_t*>(ins->alloc.lock(&ins->output_cell)))) {
      // free_cell does not fit here: the cell was never locked, so it is freed without an unlock.
      if (ins->output_cell != kEmptyCell) ins->alloc.free(&ins->output_cell);
      ins->output_cell = kEmptyCell;
      free_cell(&first_stream);
      return abandon(kRunOutputCell);
    }
    out[0] = 0;
    out[1] = 1;
    ins->alloc.unlock(&ins->output_cell);
    // Both cells go in by address and the output cell is unlocked beforehand. The first stream is
    // only input and is freed whatever the answer.
    const int32_t dr = eng_decision_run(ins, &first_stream, &ins->output_cell);
    free_cell(&first_stream);
    if (dr < 0) {
      free_cell(&ins->output_cell);
      // Only -1 counts as a failure to report here; any other negative answer ends the run with 0
      // and no further report.
      return abandon(dr == -1 ? kRunDecision : -1);
    }
  } else if (write_stream(&ins->output_cell) != 0) {
    free_cell(&ins->output_cell);
    return abandon(kRunStream);
  }
  // On success the output cell stays locked, because the host's result location holds its address.
  // free_cell unlocks it at the next run if it was never taken.
  eng_detach_result_lists(ins);
  *ins->result_location = ins->alloc.lock(&ins->output_cell);
  return 0;
}

// ---- candidates of the character records -------------------------------------------------

namespace {
// Turns a null list or an index not in use into a null record, which the readers below answer with
// -1.
const CharRecord* char_in_use(RecordPool* chars, int16_t n) {
  return zl_pool_in_use(chars, n) ? static_cast<const CharRecord*>(pool_item(chars, n)) : nullptr;
}
}  // namespace

int32_t res_char_asian_alt_count(RecordPool* chars, int16_t n) {
  const CharRecord* c = char_in_use(chars, n);
  // mark holds the number of candidates; it is capped at the number a record can keep.
  return c ? std::min<int32_t>(c->mark, kAfeMaxAlternatives) : -1;
}

int32_t res_char_asian_alternative(RecordPool* chars, int16_t n, int32_t k, UCOD* code, uint8_t* score) {
  const CharRecord* c = char_in_use(chars, n);
  // With three candidates k may be 0 to 2, and k = 3 answers -1. On failure code and score are
  // left untouched.
  if (!c || k < 0 || k >= std::min<int32_t>(c->mark, kAfeMaxAlternatives)) return -1;
  *code = afe_char_code(c, k);
  *score = afe_char_confidence(c, k);
  return 0;
}

namespace {
// A list that is not in the attached state counts as absent, so the lookups answer -1 instead of
// reading it.
RecordPool* attached_chars(EngineInstance* ins) {
  return ins && ins->list_states[kListChars] == kListAttached ? ins->lists[kListChars] : nullptr;
}
}  // namespace

int32_t res_char_asian_alt_count_of(EngineInstance* ins, int16_t n) {
  return res_char_asian_alt_count(attached_chars(ins), n);
}

int32_t res_char_asian_alternative_of(EngineInstance* ins, int16_t n, int32_t k, UCOD* text, uint8_t* score) {
  const int32_t r = res_char_asian_alternative(attached_chars(ins), n, k, text, score);
  // text needs room for two codes: the candidate and the terminating 0, which is written only on
  // success.
  if (r == 0) text[1] = 0;
  return r;
}
