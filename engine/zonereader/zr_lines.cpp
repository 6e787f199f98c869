// Line reading of a laid-out zone: the speck test, underlines and rules touching text, the
// split of components that reach into the next line, the grouping of each line's
// components into images read together, the items brought back to page coordinates, the
// line measures, and the single line of a one-band field zone.
//
// Components sit in the deskewed frame of their line for the line operations: before one
// is added to or removed from a line its rows move by the slope offset at its centre, and
// back afterwards. A component's two-line byte is the reach count that line finding leaves
// in its mark: 1 when it reaches below the band centre of the next line.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/err.h"
#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_bands.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/pageanalysis/layout_skew.h"
#include "engine/banks/bank_set.h"
#include "engine/zonereader/zr_zones.h"

namespace {

// Score above which a component read alone is not taken as one character.
constexpr int32_t kTwoLineScoreLimit = 64;
// Speck removal in the group images of a speckled zone: components of at most 3 pixels.
constexpr int32_t kSpeckPixels = 3;

// The members of a line's component chain, in chain order (at most the line's count).
std::vector<int16_t> line_members(const LineRecord* line, RecordPool* comps) {
  std::vector<int16_t> out;
  // The count bounds the walk as well as the end mark, so a chain that loops on itself still ends.
  // Callers get a copy of the indices and may change the chain while they go through it.
  for (int16_t c = line->first; c >= 0 && int32_t(out.size()) < line->count;) {
    const ComponentBox* b = zr_zone_rec<ComponentBox>(comps, c);
    if (!b) break;
    out.push_back(c);
    c = b->next_member;
  }
  return out;
}

void shift_rows(ComponentBox* b, int32_t slope, int32_t sign) {
  // The offset depends on the slope and the columns, which stay as they are, so a second call with
  // the opposite sign restores the rows exactly.
  const int32_t d = sign * dsk_slope_offset(slope, (b->x0 + b->x1) / 2);
  b->y0 = int16_t(b->y0 + d);
  b->y1 = int16_t(b->y1 + d);
}

// Removes component c (chain predecessor prev) from line l, slope-shifted, and deletes it.
int32_t drop_from_line(int32_t slope, RecordPool* lines, int16_t l, RecordPool* comps, int16_t prev, int16_t c) {
  shift_rows(lay_comp(comps, c), slope, 1);
  const int32_t r = blk_line_remove_component(lines, comps, l, prev, c);
  // Done before the result is checked, so that a failed removal leaves c in the pool with its page
  // rows.
  shift_rows(lay_comp(comps, c), slope, -1);
  if (r != 0) return -1;
  pool_remove(comps, c);
  return 0;
}

// Horizontal overlaps of the line's other components with [x0, x1): their summed overlap,
// smallest top and largest bottom.
struct Overlap {
  // With no overlapping component the sum is 0 and bottom - top is negative, so both stroke tests
  // in treat_line fail without a check for an empty result.
  int32_t sum = 0, top = 32767, bottom = -32768;
};
Overlap overlaps(RecordPool* comps, const std::vector<int16_t>& members, int16_t self) {
  Overlap o;
  const ComponentBox* s = lay_comp(comps, self);
  for (const int16_t m : members) {
    const ComponentBox* b = zr_zone_rec<ComponentBox>(comps, m);
    if (m == self || !b || b->x0 >= s->x1 || b->x1 <= s->x0) continue;
    o.sum += std::min(b->x1, s->x1) - std::max(b->x0, s->x0);
    o.top = std::min<int32_t>(o.top, b->y0);
    o.bottom = std::max<int32_t>(o.bottom, b->y1);
  }
  return o;
}

// The underline treatment of one line.
int32_t treat_line(const LayoutContext* ctx, const uint8_t* page, int32_t bpr, int32_t slope, RecordPool* lines,
                   int16_t l, RecordPool* comps) {
  std::vector<int16_t> members = line_members(zr_zone_rec<LineRecord>(lines, l), comps);
  // The candidates are fixed before any splitting, so pieces added below are not tried as strokes
  // themselves, though they count in the overlaps of later candidates.
  const std::vector<int16_t> plain = [&] {
    std::vector<int16_t> v;
    for (const int16_t c : members)
      if (lay_comp(comps, c)->kind == kCompPlain) v.push_back(c);
    return v;
  }();
  for (const int16_t c : plain) {
    const LineRecord* line = zr_zone_rec<LineRecord>(lines, l);
    const int32_t typical = line->typical_height, inverted = line->inverted;
    ComponentBox* b = lay_comp(comps, c);
    const int32_t w = b->x1 - b->x0, h = b->y1 - b->y0;
    const Overlap o = overlaps(comps, members, c);
    if (w > 64 && w > 2 * typical) {
      // Rows between the stroke and the ink it overlaps, above or below. A stroke in rows 50 .. 54
      // gives 4 for text in 20 .. 46, 6 for text in 60 .. 90 and 0 for text in 20 .. 52.
      const int32_t g = o.top < b->y1 ? std::max(0, b->y0 - o.bottom) : o.top - b->y1;
      // The summed overlap must exceed half the width, and the stroke must either touch that ink
      // in rows or be thinner than a quarter of its height: 5 rows need text spanning at least 21.
      if (w < 2 * o.sum && (g == 0 || 4 * h < o.bottom - o.top)) {
        RecordPool* parts = nullptr;
        if (lay_split_by_rulings(ctx, inverted, 0, 64, 64, page, bpr, b->x0, b->x1, b->y0, b->y1, &parts) != 0)
          return zr_zone_report(kZoneErrRulingSplit);
        if (parts) {
          // This marks the whole component for removal at the end of the function. Its pieces take
          // its place, except those marked the same way, which are not copied.
          lay_comp(comps, c)->kind = kCompSplitText;
          for (int16_t p = pool_first(parts); p >= 0; p = pool_next(parts, p)) {
            if (lay_comp(parts, p)->kind == kCompSplitText) continue;
            const int16_t n = pool_insert(comps, kPoolAppend);
            if (n < 0) {
              pool_destroy(parts);
              return zr_zone_report(kZoneErrRecordAdd);
            }
            ComponentBox* nb = lay_comp(comps, n);
            // The copy below overwrites the whole record, and the links in it belong to the parts
            // pool, so this record's own are saved and put back. The other indices are set to -1
            // for the same reason.
            const PoolLinks links = {nb->prev, nb->next};
            *nb = *lay_comp(parts, p);
            nb->prev = links.prev;
            nb->next = links.next;
            nb->mark = 0;
            nb->first_run = -1;
            nb->link = nb->owner = nb->next_member = -1;
            nb->run_total = 0;
            if (zr_line_add_shifted(slope, lines, l, comps, n) != 0) {
              pool_destroy(parts);
              return zr_zone_report(kZoneErrRecordAdd);
            }
            members.push_back(n);
          }
          pool_destroy(parts);
        }
      }
    }
    b = lay_comp(comps, c);
    // Applies to shorter strokes and to long ones still plain after the step above. More than two
    // thirds of the width must be covered: width 48 needs an overlap of at least 33.
    if (b->kind == kCompPlain && w > 32 && h <= 8 && 2 * w < 3 * o.sum && 4 * h < o.bottom - o.top)
      b->kind = kCompSplitText;
  }
  // Components touching a removed stroke are underlined; then the strokes leave the line.
  members = line_members(zr_zone_rec<LineRecord>(lines, l), comps);
  for (const int16_t u : members) {
    const ComponentBox* ub = lay_comp(comps, u);
    if (ub->kind != kCompSplitText) continue;
    for (const int16_t c : members) {
      ComponentBox* cb = lay_comp(comps, c);
      // Just the columns are compared, meeting edges included, so text above and below the stroke
      // is marked alike. Strokes keep their kind, as the test takes plain components alone.
      if (cb->kind == kCompPlain && cb->x0 <= ub->x1 && cb->x1 >= ub->x0) cb->kind = kCompTextStack;
    }
  }
  // The predecessor is the last component kept. With members A, S, T, B and strokes S and T, both
  // are removed after A, since T follows A once S is gone.
  int16_t prev = -1;
  for (const int16_t c : members) {
    if (lay_comp(comps, c)->kind != kCompSplitText) {
      prev = c;
      continue;
    }
    if (drop_from_line(slope, lines, l, comps, prev, c) != 0) return -1;
  }
  return 0;
}

// Unlinks an empty line from its zone's (or cell's) chain and removes it.
void remove_line(ZoneRecord* z, RecordPool* cells, RecordPool* lines, int16_t l) {
  LineRecord* line = zr_zone_rec<LineRecord>(lines, l);
  const int16_t prev = line->prev_line, next = line->next_line;
  if (prev >= 0) zr_zone_rec<LineRecord>(lines, prev)->next_line = next;
  if (next >= 0) zr_zone_rec<LineRecord>(lines, next)->prev_line = prev;
  if (z->type == 2) {
    for (int16_t c = z->first_child, guard = 0; c >= 0 && guard < 32767; ++guard) {
      CellRecord* cell = zr_zone_rec<CellRecord>(cells, c);
      if (!cell) break;
      // A line in the middle of a cell is neither its first nor its last, so the owner index is
      // needed to find its cell.
      if (cell->first_line == l || cell->last_line == l || line->owner == c) {
        if (cell->first_line == l) cell->first_line = next;
        if (cell->last_line == l) cell->last_line = prev;
        --cell->line_count;
        break;
      }
      c = cell->next_cell;
    }
  } else {
    if (z->first_child == l) z->first_child = next;
    --z->child_count;
  }
  pool_remove(lines, l);
}

// Deletes the items after `last` (the list's items made by a trial reading).
void delete_items_after(RecordPool* chars, int16_t last) {
  for (int16_t i = last < 0 ? pool_first(chars) : pool_next(chars, last); i >= 0;) {
    const int16_t next = pool_next(chars, i);
    pool_remove(chars, i);
    i = next;
  }
}

// The groups of a line's components (chain order): two-line components alone, with the
// neighbours they overlap; the others in runs of one colour.
std::vector<ComponentGroup> form_groups(RecordPool* comps, const std::vector<int16_t>& members) {
  std::vector<ComponentGroup> groups;
  const int32_t n = int32_t(members.size());
  for (int32_t i = 0; i < n;) {
    const ComponentBox* b = lay_comp(comps, members[size_t(i)]);
    ComponentGroup g{};
    g.first_component = members[size_t(i)];
    g.component_count = 1;
    g.inverted = b->colour;
    if (b->mark != 0) {
      g.two_line = 1;
      if (i > 0) {
        const ComponentBox* p = lay_comp(comps, members[size_t(i - 1)]);
        // The previous component joins when the two-line one starts left of its centre column and
        // above its middle row. It leaves the group formed last: A, B, T can become A alone, then
        // B with T.
        if (2 * b->x0 < p->x0 + p->x1 && 2 * b->y0 < p->y0 + p->y1 && !groups.empty()) {
          g.first_component = members[size_t(i - 1)];
          ++g.component_count;
          if (--groups.back().component_count == 0) groups.pop_back();
        }
      }
      ++i;
      if (i < n) {
        const ComponentBox* q = lay_comp(comps, members[size_t(i)]);
        // The mirrored test for the next component: T in columns 10 .. 40 takes one in 30 .. 44,
        // centre 37. The extra step past it keeps it from opening a group of its own.
        if (q->x0 + q->x1 < 2 * b->x1 && 2 * b->y0 < q->y0 + q->y1) {
          ++g.component_count;
          ++i;
        }
      }
    } else {
      for (++i; i < n; ++i) {
        const ComponentBox* q = lay_comp(comps, members[size_t(i)]);
        if (q->mark != 0 || q->colour != b->colour) break;
        ++g.component_count;
      }
    }
    groups.push_back(g);
  }
  return groups;
}

}  // namespace

int32_t zr_progress(const LayoutContext* ctx, int32_t done, int32_t total) {
  const ProgressCallback cb = ctx->recognition->progress;
  return cb && cb(1, done, total) < 0 ? 1 : 0;
}

// Callers work from this list because lines can be unlinked while the zone is read. On false,
// after a broken or endless chain, out may hold part of the order; a zone without lines gives true
// and adds nothing.
bool zr_zone_line_order(const ZoneRecord* z, RecordPool* cells, RecordPool* lines, std::vector<int16_t>* out) {
  auto chain = [&](int16_t l) {
    for (int32_t guard = 0; l >= 0; ++guard) {
      const LineRecord* line = zr_zone_rec<LineRecord>(lines, l);
      if (!line || guard >= 32767) return false;
      out->push_back(l);
      l = line->next_line;
    }
    return true;
  };
  if (z->type != 2) return chain(z->first_child);
  for (int16_t c = z->first_child, guard = 0; c >= 0; ++guard) {
    const CellRecord* cell = zr_zone_rec<CellRecord>(cells, c);
    if (!cell || guard >= 32767 || !chain(cell->first_line)) return false;
    c = cell->next_cell;
  }
  return true;
}

int32_t zr_line_add_shifted(int32_t slope, RecordPool* lines, int16_t line, RecordPool* comps, int16_t c) {
  shift_rows(lay_comp(comps, c), slope, 1);
  const int32_t r = blk_line_add_component(lines, comps, line, c);
  shift_rows(lay_comp(comps, c), slope, -1);
  return r;
}

int32_t zr_treat_underlines(const LayoutContext* ctx, const uint8_t* page, int32_t bpr, int16_t zone,
                            RecordPool* zones, RecordPool* cells, RecordPool* lines, RecordPool* comps) {
  const ZoneRecord* z = zl_zone(zones, zone);
  std::vector<int16_t> order;
  if (!z || !zr_zone_line_order(z, cells, lines, &order)) return -1;
  const int32_t slope = z->layout2;
  for (const int16_t l : order)
    if (treat_line(ctx, page, bpr, slope, lines, l, comps) != 0) return -1;
  return 0;
}

// Narrows the mean in two steps: items over half the mean, then items between half and twice the
// new mean. Heights 2, 20, 20, 22, 60 give 24, then 30 without the 2, then 20 without the 60 as
// well. A line without items keeps its measures.
int32_t zr_line_height_stats(int32_t slope, LineRecord* line, RecordPool* chars) {
  std::vector<const CharRecord*> items;
  for (int16_t i = line->first, guard = 0; i >= 0 && guard < 32767; ++guard) {
    const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    items.push_back(c);
    i = c->next_char;
  }
  if (items.empty()) return 0;
  int64_t sum = 0;
  int32_t largest = 0;
  for (const CharRecord* c : items) {
    sum += c->y1 - c->y0;
    largest = std::max(largest, c->y1 - c->y0);
  }
  int32_t h = int32_t(sum / int64_t(items.size()));
  auto mean_over = [&](auto keep) {
    int64_t s = 0, n = 0;
    for (const CharRecord* c : items)
      if (keep(c->y1 - c->y0)) {
        s += c->y1 - c->y0;
        ++n;
      }
    if (n) h = int32_t(s / n);
  };
  mean_over([&](int32_t d) { return 2 * d > h; });
  const int32_t h2 = h;
  mean_over([&](int32_t d) { return h2 < 2 * d && d < 2 * h2; });
  int64_t cs = 0, cn = 0;
  for (const CharRecord* c : items) {
    const int32_t d = c->y1 - c->y0;
    if (h2 < 2 * d && d < 2 * h2) {
      // Sums twice the centre and halves once at the end: rows 100 .. 120 with an offset of 3 add
      // 226, centre 113. The offset puts the centre in the line's deskewed frame.
      cs += c->y0 + c->y1 + 2 * dsk_slope_offset(slope, (c->x0 + c->x1) / 2);
      ++cn;
    }
  }
  line->typical_height = int16_t(h);
  line->largest_height = int16_t(largest);
  if (cn) line->centre = int16_t(cs / (2 * cn));
  return 0;
}

// Returns 0 when the zone is read, 1 when the progress callback stops it and -1 on failure. The
// last loop turns each line's first and count from components to items, so the steps that need the
// component chain come before it.
int32_t zr_read_zone_lines(LayoutContext* ctx, const SourceImage* grey, const PageImage* page,
                           const PageImage* speck_free, const uint8_t* mask, int16_t zone, RecordPool* zones,
                           RecordPool* edges, RecordPool* cells, RecordPool* lines, RecordPool* comps,
                           RecordPool* chars) {
  ZoneRecord* z = zl_zone(zones, zone);
  if (!z) return -1;
  const int32_t top = z->y0, height = z->y1 - z->y0, slope = z->layout2;
  const int32_t bpr = page->bytes_per_row;
  // 1. A zone with many specks has its group images cleaned of tiny components.
  int32_t extent = 0, specks = 0;
  if (zr_zone_services().zone_ink_outside_mask(ctx->alloc, page, speck_free, z, edges, &extent, &specks) != 0)
    return zr_zone_report(kZoneErrInk);
  // Fewer than 170 units of extent per speck turn the removal on: at an extent of 1,700, 11 specks
  // do and 10 do not.
  const int32_t speck = int64_t(extent) < 170 * int64_t(specks) ? kSpeckPixels : 0;
  // 2. Underlines and rules touching text.
  if (zr_treat_underlines(ctx, page->bits, bpr, zone, zones, cells, lines, comps) != 0)
    return zr_zone_report(kZoneErrUnderlines);
  RecognitionParams rp = *ctx->recognition;
  const bool asian = ctx->params && ctx->params->asian_layout;
  ZrGreyPage gp = {nullptr, 0, 0};
  // The grey image is used just when it has the page's size, so that the same coordinates fit
  // both; otherwise the group reader gets null.
  if (grey && grey->buffer && grey->columns == page->columns && grey->rows == page->rows)
    gp = {grey->buffer, grey->stride, grey->bytes_per_pixel == 4 ? 4 : grey->kind};
  const ZrGreyPage* gpp = gp.pixels ? &gp : nullptr;
  auto read_group = [&](ComponentGroup* g, int16_t* first_new, int32_t* f) {
    return zr_read_component_group(ctx, &rp, speck, gpp, page->bits, mask, bpr, g, comps, chars, first_new, f);
  };
  std::vector<int16_t> order;
  z = zl_zone(zones, zone);
  if (!zr_zone_line_order(z, cells, lines, &order)) return -1;
  // 4. Components that reach into the next line: read alone, they stay whole only when they
  //    give one sure character; otherwise their lower half moves to the next line.
  for (const int16_t l : order) {
    const int16_t next = zr_zone_rec<LineRecord>(lines, l)->next_line;
    for (const int16_t c : line_members(zr_zone_rec<LineRecord>(lines, l), comps)) {
      ComponentBox* b = lay_comp(comps, c);
      if (b->mark != 1) continue;
      // With no next line to take a lower half, the mark is cleared and the component is grouped
      // like an unmarked one.
      if (next < 0) {
        b->mark = 0;
        continue;
      }
      ComponentGroup g{};
      g.first_component = c;
      g.component_count = 1;
      g.inverted = b->colour;
      const int16_t last = pool_last(chars);
      int16_t first_new = -1;
      int32_t f = 1;
      const int32_t r = read_group(&g, &first_new, &f);
      bool whole = false;
      if (r == 0 && first_new >= 0 && pool_next(chars, first_new) < 0) {
        const CharRecord* item = zr_zone_rec<CharRecord>(chars, first_new);
        // 255 lies above the limit, so an item without a class, or whose score cannot be had,
        // leads to a split. A score of 64 still keeps the component whole, 65 does not.
        int32_t score = 255;
        if (asian)
          score = item->score;
        else if (item->element < 0 || bank_class_score(rp.banks, item->element, &score) != 0)
          score = 255;
        whole = score <= kTwoLineScoreLimit;
      }
      // Trial items go before the result is looked at, on failure too, because the component is
      // read again in its group later.
      delete_items_after(chars, last);
      if (r != 0) return -1;
      if (whole) continue;
      const int16_t n = pool_insert(comps, kPoolAppend);
      if (n < 0) return zr_zone_report(kZoneErrRecordAdd);
      b = lay_comp(comps, c);
      ComponentBox* half = lay_comp(comps, n);
      const PoolLinks links = {half->prev, half->next};
      std::memset(half, 0, sizeof *half);
      half->prev = links.prev;
      half->next = links.next;
      half->x0 = b->x0;
      half->x1 = b->x1;
      half->y0 = int16_t((b->y0 + b->y1) / 2);
      half->y1 = b->y1;
      half->colour = b->colour;
      half->first_run = -1;
      half->link = half->owner = half->next_member = -1;
      // The halves meet at the middle row: 10 .. 51 becomes 10 .. 30 and 30 .. 51, so no row is
      // lost or read twice. The cleared mark lets the upper half be grouped as usual.
      b->y1 = half->y0;
      b->mark = 0;
      if (zr_line_add_shifted(slope, lines, next, comps, n) != 0) return zr_zone_report(kZoneErrRecordAdd);
    }
  }
  // 5-7. Line by line: groups read into items, items into page coordinates.
  int32_t prev_right = 0, bottom = top;
  for (const int16_t l : order) {
    LineRecord* line = zr_zone_rec<LineRecord>(lines, l);
    // Taken before first and count are cleared, as the items take over both fields. The underline
    // step below still needs the components and finds them here.
    const std::vector<int16_t> members = line_members(line, comps);
    line->first = -1;
    line->count = 0;
    std::vector<ComponentGroup> groups = form_groups(comps, members);
    int16_t last_item = -1;
    for (ComponentGroup& g : groups) {
      int16_t first_new = -1;
      int32_t f = 1;
      if (read_group(&g, &first_new, &f) != 0) return -1;
      bottom = std::max<int32_t>(bottom, g.y1);
      // Items count columns from a 32-column boundary at or before the group, and rows from its
      // top. With g.x0 75 the base is 64, and an item at 6 read at factor 2 lands at 6 x 2 + 64 =
      // 76.
      const int32_t left = g.x0 / 32 * 32;
      for (int16_t i = first_new; i >= 0; i = pool_next(chars, i)) {
        CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
        c->x0 = int16_t(c->x0 * f + left);
        c->x1 = int16_t(c->x1 * f + left);
        c->y0 = int16_t(c->y0 * f + g.y0);
        c->y1 = int16_t(c->y1 * f + g.y0);
        // A group's first item is measured from the right edge of the group before, so its x0 must
        // already be in page columns; later gaps need the factor alone.
        c->gap = int16_t(i == first_new ? c->x0 - prev_right : c->gap * f);
        c->word = l;
        c->next_char = -1;
        if (g.two_line) c->style |= 1;
        if (g.inverted) c->style |= 4;
        // With Asian layout the text set by the group reader stays. Otherwise it comes from the
        // item's class, and an item without one is left with empty text.
        if (!asian) {
          std::memset(c->text, 0, sizeof c->text);
          if (c->element >= 0) {
            bank_class_sure_text(rp.banks, c->element, rp.score_limit, rp.score_margin, c->text, kCharTextSize);
            if (f == 2) bank_class_set_level(rp.banks, c->element, c->x1 - c->x0);
          }
        }
        line = zr_zone_rec<LineRecord>(lines, l);
        if (last_item < 0)
          line->first = i;
        else
          zr_zone_rec<CharRecord>(chars, last_item)->next_char = i;
        last_item = i;
        ++line->count;
      }
      prev_right = g.x1;
    }
    // Items over an underlined component are underlined.
    for (const int16_t m : members) {
      const ComponentBox* b = lay_comp(comps, m);
      if (b->kind != kCompTextStack) continue;
      for (int16_t i = zr_zone_rec<LineRecord>(lines, l)->first; i >= 0;) {
        CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
        if (c->x0 < b->x1 && c->x1 > b->x0) c->style |= 2;
        i = c->next_char;
      }
    }
    line = zr_zone_rec<LineRecord>(lines, l);
    zr_line_height_stats(slope, line, chars);
    // A line that gave no items leaves the zone here; the loop goes by the list taken earlier, so
    // unlinking does not disturb it.
    if (line->count == 0) remove_line(zl_zone(zones, zone), cells, lines, l);
    // bottom is the lowest group edge so far, so the reported progress does not fall back when a
    // later line sits higher.
    if (zr_progress(ctx, ctx->rows_done + bottom - top, ctx->rows_total)) return 1;
  }
  ctx->rows_done = int16_t(ctx->rows_done + height);
  return zr_progress(ctx, ctx->rows_done, ctx->rows_total);
}

// On 0 the caller owns the pool in *components; if it is empty, no line was made. On -1
// *components is null. Labels come from the speck-free image, while long components are split on
// the page image itself.
int32_t zr_build_band_line(LayoutContext* ctx, int32_t inverted, const PageImage* page, const PageImage* speck_free,
                           int16_t zone, RecordPool* zones, RecordPool* edges, RecordPool* lines,
                           RecordPool** components) {
  *components = nullptr;
  ZoneRecord* z = zl_zone(zones, zone);
  if (!z) return -1;
  RecordPool* comps = lay_label_components(ctx, inverted ? 1 : 0, 0, speck_free->bits, speck_free->bytes_per_row, z,
                                           edges, nullptr, nullptr);
  if (!comps) return zr_zone_report(kZoneErrLabel);
  if (ctx->recognition->recognition_mode == 1) lay_merge_close_boxes(comps, 4, 4);
  if (ctx->params && ctx->params->asian_layout) {
    lay_merge_close_boxes(comps, 2, 1);
    lay_merge_close_boxes(comps, 2, 1);
  }
  if (pool_count(comps) == 0) {
    *components = comps;
    return 0;
  }
  // Frees the components on each failure after labelling; a code of 0 does so without a report.
  auto fail = [&](int32_t code) {
    if (code) zr_zone_report(code);
    pool_destroy(comps);
    return -1;
  };
  const BitImage img = {page->bits, int16_t(page->rows), int16_t(page->columns), int16_t(page->bytes_per_row),
                        int16_t(page->resolution), 0};
  if (lay_split_long_components(ctx, inverted ? 1 : 0, 0, &img, comps) != 0) return fail(kZoneErrLongSplit);
  const int16_t l = pool_insert(lines, kPoolAppend);
  if (l < 0) return fail(kZoneErrRecordAdd);
  LineRecord* line = zr_zone_rec<LineRecord>(lines, l);
  if (!line) return fail(kZoneErrRecordAdd);
  const PoolLinks links = {line->prev, line->next};
  std::memset(line, 0, sizeof *line);
  line->prev = links.prev;
  line->next = links.next;
  // Start values for a minimum, while the clearing above left the right and bottom edges at 0.
  line->x0 = line->y0 = 32767;
  line->inverted = uint8_t(inverted ? 1 : 0);
  line->owner = line->first = line->last = line->prev_line = line->next_line = -1;
  z = zl_zone(zones, zone);
  z->first_child = l;
  z->child_count = 1;
  const int32_t slope = z->layout2;
  for (int16_t c = pool_first(comps); c >= 0;) {
    // Read first because c may be removed below.
    const int16_t next = pool_next(comps, c);
    ComponentBox* b = lay_comp(comps, c);
    if (b->kind == kCompSplitText) {
      pool_remove(comps, c);
    } else {
      b->next_member = b->owner = -1;
      if (zr_line_add_shifted(slope, lines, l, comps, c) != 0) return fail(kZoneErrRecordAdd);
    }
    c = next;
  }
  if (zr_zone_services().block_pitch(ctx, lines, l, comps) != 0) return fail(0);
  *components = comps;
  return 0;
}
