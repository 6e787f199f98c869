// Word geometry and reference heights. A word is cut into runs of cells that have an
// element; every cell gets its gap to the previous character, its left position, its top
// offset and height relative to its run, finally expressed in 1/128 of the run's extent.
// The cells whose reading class marks them as x-height or tall letters give the word's
// reference heights, which carry over to the next word when this word has none, and every
// cell gets the positions of its nearest x-height, tall and other reference cells.
// A zero mean or extent is no reference: nothing is divided by it.
#include <algorithm>
#include <cstdlib>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr int32_t kScale = 128;            // heights are normalised to 1/128 of the run extent
constexpr int32_t kXHeightTolerance = 15;  // 1/128 units: an x-height letter near the mean

// The values index both RefLists and each cell's nearest_refs, so their order is part of the cell
// data.
enum RefList : int32_t { kRefX = 0, kRefTall = 1, kRefOther = 2, kRefLists = 3 };

// Rounds to the nearest unit, so 3 of 7 gives (384 + 3) / 7 = 55. The extent e must not be zero;
// callers test it first.
int32_t scaled(int32_t v, int32_t e) { return (v * kScale + e / 2) / e; }

// Walks the runs through buf->run_start, because wa_next_run reads and moves that field. The start
// is restored afterwards, but run_end is not and is left at buf->length. Stepping to run_end + 1
// loses nothing, since the cell at run_end has no element or lies past the word.
template <typename F>
void for_each_run(WordBuffer* buf, F f) {
  const int16_t saved = buf->run_start;
  for (buf->run_start = 0; wa_next_run(buf); buf->run_start = static_cast<int16_t>(buf->run_end + 1))
    f(buf->run_start, buf->run_end);
  buf->run_start = saved;
}

// Needs a non-empty range, as cell a is read unconditionally; b is exclusive.
int32_t smallest_top(const WordBuffer* buf, int32_t a, int32_t b) {
  int32_t m = buf->cells[a].box[1];
  for (int32_t p = a + 1; p < b; ++p) m = std::min<int32_t>(m, buf->cells[p].box[1]);
  return m;
}

bool single_stroke_letter(const UCOD* t) { return t[0] && !t[1] && (t[0] == '1' || t[0] == 'I' || t[0] == 'l'); }

// Cell positions in ascending order, one list per reference kind. The extra slot holds the closing
// kNoRef even when every cell joins the same list, and at() answers kNoRef for an index outside
// the filled part.
struct RefLists {
  uint8_t list[kRefLists][kWordCells + 1];
  int32_t count[kRefLists];
  uint8_t visited[kWordCells];
  int32_t visited_count;
  uint8_t at(int32_t l, int32_t i) const { return i >= 0 && i < count[l] ? list[l][i] : kNoRef; }
};

int32_t distance(int32_t a, int32_t b) { return std::abs(a - b); }

// The nearest reference of cell c in list l, whose recorded index is i.
uint8_t nearest(const WordBuffer* buf, const RefLists& r, int32_t l, int32_t c, int32_t i, int32_t tolerance) {
  // a is the last reference at or before c, or the first one after it when none came earlier; b is
  // the one following a.
  const uint8_t a = r.at(l, i), b = r.at(l, i + 1);
  // A cell that is itself a reference gets a neighbour instead. With references at 2, 5 and 8,
  // cell 5 has a tie: the tall list takes 8, the others take 2.
  if (a == c) {
    const uint8_t before = i > 0 ? r.at(l, i - 1) : kNoRef;
    if (before == kNoRef) return b;
    if (b == kNoRef) return before;
    const bool take_b = l == kRefTall ? distance(b, c) <= distance(before, c) : distance(b, c) < distance(before, c);
    return take_b ? b : before;
  }
  if (b == kNoRef || b == c || a == kNoRef) return a;
  if (l != kRefTall) return distance(b, c) <= distance(a, c) ? b : a;
  // The first tall reference is passed over, whatever the distance, when its height differs too
  // much from the next one's. With extent 40, a difference of 8 gives (1024 + 20) / 40 = 26, to be
  // compared with the tolerance.
  if (a == 0 || i == 0) {
    const int32_t e = buf->cells[b].run_extent;
    if (e != 0) {
      const int32_t diff = std::abs(buf->cells[a].height - buf->cells[b].height);
      if ((diff * kScale + e / 2) / e >= tolerance) return b;
    }
    return distance(b, c) <= distance(a, c) ? b : a;
  }
  return distance(b, c) < distance(a, c) ? b : a;
}

}  // namespace

// Moves run_start forward to the next cell with an element and sets run_end one past the run. For
// element, element, gap, element the runs are [0, 2) and [3, 4).
int32_t wa_next_run(WordBuffer* buf) {
  while (buf->run_start < buf->length && !wa_has_element(buf->cells[buf->run_start])) ++buf->run_start;
  int32_t e = buf->run_start + 1;
  while (e < buf->length && wa_has_element(buf->cells[e])) ++e;
  buf->run_end = static_cast<int16_t>(std::min<int32_t>(e, buf->length));
  return buf->run_start < buf->length ? 1 : 0;
}

// Builds each position from the one before it, so gaps must be set first and the cells taken in
// ascending order: left 10, width 12 and gap 3 give 25.
void wa_left_positions(WordBuffer* buf) {
  buf->cells[0].left = 0;
  for (int32_t p = 1; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    const WordCell& b = buf->cells[p - 1];
    c.left = static_cast<int16_t>(c.gap + b.left + b.element_width);
  }
}

void wa_top_offsets(WordBuffer* buf) {
  for_each_run(buf, [&](int32_t a, int32_t b) {
    const int32_t m = smallest_top(buf, a, b);
    for (int32_t p = a; p < b; ++p) buf->cells[p].top_offset = buf->cells[p].box[1] - m;
  });
}

void wa_word_geometry(WordBuffer* buf) {
  if (buf->length <= 0) return;
  for_each_run(buf, [&](int32_t a, int32_t b) {
    const int32_t m = smallest_top(buf, a, b);
    for (int32_t p = a; p < b; ++p) {
      WordCell& c = buf->cells[p];
      // A negative prev_right means there is no previous character to measure from; overlapping
      // boxes give a gap of 0.
      c.gap = c.prev_right >= 0 ? std::max<int32_t>(0, c.box[0] - c.prev_right) : 0;
      // run_extent holds the run's smallest top for now; the loop below subtracts it from top, and
      // the last pass replaces it with the real extent.
      c.run_extent = static_cast<int16_t>(m);
    }
  });
  wa_left_positions(buf);
  wa_top_offsets(buf);
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    if (c.text[0] != 'I' && c.text[0] != 'l') {
      buf->mean_height += c.element_height;
      ++buf->height_count;
    }
    // Changed in place, so a second call on the same cells would shift top again.
    c.top = static_cast<int16_t>(c.top - c.run_extent);
  }
  for_each_run(buf, [&](int32_t a, int32_t b) {
    int32_t e = 0;
    for (int32_t p = a; p < b; ++p) e = std::max<int32_t>(e, buf->cells[p].top + buf->cells[p].height);
    for (int32_t p = a; p < b; ++p) buf->cells[p].run_extent = static_cast<int16_t>(e);
  });
}

void wa_normalise_heights(WordBuffer* buf) {
  for (int32_t p = buf->length - 1; p >= 0; --p) {
    WordCell& c = buf->cells[p];
    const int32_t e = c.run_extent;
    if (e == 0) break;
    c.top = static_cast<int16_t>(scaled(c.top, e));
    c.height = static_cast<int16_t>(scaled(c.height, e));
    c.extent = static_cast<int16_t>(scaled(c.extent, e));
    // Uses the height and top already scaled above. Rounding can push their sum past 128: with
    // extent 256, top 1 and height 255 become 1 and 128, hence the clamp at 0.
    c.bottom_gap = static_cast<int16_t>(std::max(0, kScale - c.height - c.top));
  }
}

// Works on cell heights not yet normalised: the means are compared with them first and scaled by
// the extent at the end, so wa_normalise_heights must come later.
void wa_height_stats(DecisionContext* ctx, WordBuffer* buf) {
  wa_case_votes(ctx, buf);
  wa_first_cell_vote(ctx, buf);
  // Until here the two mean fields hold sums; a zero count leaves them undivided.
  if (buf->tall_count) buf->tall_mean /= buf->tall_count;
  if (buf->x_count) buf->x_mean /= buf->x_count;
  const int32_t tolerance = dec_param_a(ctx, 1);
  RefLists r{};
  int32_t extent = 0, own_tall = 0, own_tall_sum = 0, own_x = 0, own_x_sum = 0, largest_own = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    // Cells skipped by the next loop keep kNoRef in all three places.
    c.nearest_refs[0] = c.nearest_refs[1] = c.nearest_refs[2] = kNoRef;
  }
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c) || (c.mark_word & mark_word::kStrokeVote)) continue;
    // Taken before the class test, so a cell without a reading class still adds to the extent.
    extent = std::max<int32_t>(extent, c.run_extent);
    const uint16_t g = static_cast<uint16_t>(c.reading_class & ~reading_class::kKeep);
    const bool keep = (c.reading_class & reading_class::kKeep) != 0;
    if (g == 0) continue;
    int32_t join = -1;
    if (g == reading_class::kFullHeight || g == reading_class::kAscender) {
      // A kept class joins without a height test and stays out of the word's own sums.
      if (keep) {
        join = kRefTall;
      } else if (buf->tall_count != 0) {
        const int32_t mean = buf->tall_mean;
        // Taller than the mean always passes; shorter ones must stay close. With mean 40, height
        // 34 deviates by 6 * 128 / 40 = 19, which must be below twice the tolerance.
        if (c.height > mean || (mean != 0 && std::abs(mean - c.height) * kScale / mean < 2 * tolerance))
          join = kRefTall;
      } else {
        join = kRefTall;
        // Stroke-like characters join the list, but their height does not enter the mean.
        if (!single_stroke_letter(c.text)) {
          ++own_tall;
          own_tall_sum += c.height;
          largest_own = std::max<int32_t>(largest_own, c.height);
        }
      }
    } else if (g == reading_class::kXHeight) {
      if (keep) {
        join = kRefX;
      } else if (buf->x_count != 0) {
        const int32_t mean = buf->x_mean;
        // With mean 24, height 26 deviates by 10 and joins, while height 27 deviates by 16 and
        // does not.
        if (mean != 0 && std::abs(mean - c.height) * kScale / mean < kXHeightTolerance) join = kRefX;
      } else {
        join = kRefX;
        ++own_x;
        own_x_sum += c.height;
        largest_own = std::max<int32_t>(largest_own, c.height);
      }
    } else if (g != reading_class::kTwinShape && g != reading_class::kBelowLine) {
      join = kRefOther;
    }
    if (join >= 0) r.list[join][r.count[join]++] = static_cast<uint8_t>(p);
    for (int32_t l = 0; l < kRefLists; ++l)
      c.nearest_refs[l] = static_cast<uint8_t>(r.count[l] > 0 ? r.count[l] - 1 : 0);
    r.visited[r.visited_count++] = static_cast<uint8_t>(p);
  }
  for (int32_t l = 0; l < kRefLists; ++l) r.list[l][r.count[l]] = kNoRef;
  // Nearest references of the visited cells (their bytes hold list indexes until now).
  for (int32_t v = 0; v < r.visited_count; ++v) {
    // Done in a second pass because the references to the right of a cell are known only once the
    // lists are complete.
    WordCell& c = buf->cells[r.visited[v]];
    uint8_t found[kRefLists];
    for (int32_t l = 0; l < kRefLists; ++l) found[l] = nearest(buf, r, l, r.visited[v], c.nearest_refs[l], tolerance);
    for (int32_t l = 0; l < kRefLists; ++l) c.nearest_refs[l] = found[l];
  }
  // X-height reference.
  if (buf->x_count != 0 && extent != 0) {
    // x_height keeps the unscaled mean, while x_mean changes to 1/128 of the extent.
    buf->x_height = static_cast<int16_t>(buf->x_mean);
    buf->x_mean = scaled(buf->x_mean, extent);
  } else if (own_x != 0 && extent != 0) {
    const int32_t mean = own_x_sum / own_x;
    const int32_t language = ctx->state->language_index;
    // Without votes, the word's own letters replace an x_height that is already set; a zero one is
    // filled only for these two language indexes.
    if (language == 18 || language == 22 || buf->x_height != 0) buf->x_height = static_cast<int16_t>(mean);
    buf->x_count = own_x;
    buf->x_mean = scaled(mean, extent);
  }
  // Tall reference.
  if (buf->tall_count != 0 && extent != 0) {
    buf->tall_height = static_cast<int16_t>(buf->tall_mean);
    buf->tall_mean = scaled(buf->tall_mean, extent);
  } else if (own_tall != 0 && extent != 0) {
    const int32_t mean = own_tall_sum / own_tall;
    buf->tall_height = static_cast<int16_t>(mean);
    buf->tall_count = own_tall;
    buf->tall_mean = scaled(mean, extent);
    // Tall letters cannot be lower than x-height ones. With extent 40, tall mean 22 and x mean 24
    // become 70 and 77; a largest own height of 30 becomes 96 and is taken instead. If that is no
    // higher either, the count drops to 0.
    if (buf->x_count != 0 && buf->tall_mean < buf->x_mean) {
      const int32_t m = scaled(largest_own, extent);
      if (m > buf->x_mean)
        buf->tall_mean = m;
      else
        buf->tall_count = 0;
    }
  }
}
