// Dotted rules among a region's components (see layout_dotted.h): the dots chained along
// rows and columns, the dots of long chains removed from the list.
#include "engine/pageanalysis/layout_dotted.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/pageanalysis/layout_rulings.h"

namespace {

constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrRecord = 34;
// Sizes at kDottedRuleResolution (see DottedRuleSizes).
constexpr int32_t kDrift = 3;
constexpr int32_t kSpread = 3;
constexpr int32_t kDotGap = 3;
constexpr int32_t kStray = 2;
// Least rules of a field of dots: two stacked rules are a double rule.
constexpr int32_t kShadeRules = 3;

struct Chain {
  int32_t start, end;      // along the rule: first pixel and one past the last
  int32_t across0, across1;  // across the rule: the dots' least start and greatest end
  int32_t centre2;         // across: twice the centre of the last dot
  int32_t last_length;
  int32_t count;
  int32_t stacked;  // rules of its group (the group's first chain)
  int32_t field[4];  // the group's box: start, end, across0, across1 (its first chain)
  int32_t gap_sum, gap_squares;  // of the white gaps between its dots
  int32_t ink;                   // the dots' lengths along, summed
};

// The extents of a dot along and across one direction (horizontal: x along, y across).
struct Axis {
  bool horizontal;
  int32_t a0(const ComponentBox* b) const { return horizontal ? b->x0 : b->y0; }
  int32_t a1(const ComponentBox* b) const { return horizontal ? b->x1 : b->y1; }
  int32_t c0(const ComponentBox* b) const { return horizontal ? b->y0 : b->x0; }
  int32_t c1(const ComponentBox* b) const { return horizontal ? b->y1 : b->x1; }
  int32_t c2(const ComponentBox* b) const { return c0(b) + c1(b); }
};

// Chains the dots `dots[0..n)` along one direction, flags in `rule` (by component) those of
// chains long enough to be rules and adds the rules' boxes to `rules`. `order`, `chain_of`,
// `chains` hold n entries, `at` slots entries. False after error 34.
bool chain_dots(const DottedRuleSizes& z, RecordPool* components, const Axis& axis, const int16_t* dots, int32_t n,
                int16_t* order, int32_t* chain_of, Chain* chains, int32_t* at, int32_t slots, uint8_t* rule,
                RecordPool* rules) {
  for (int32_t i = 0; i < n; ++i) order[i] = int16_t(i);
  std::sort(order, order + n, [&](int16_t a, int16_t b) {
    const ComponentBox* ba = lay_comp(components, dots[a]);
    const ComponentBox* bb = lay_comp(components, dots[b]);
    const int32_t pa = axis.a0(ba), pb = axis.a0(bb);
    return pa != pb ? pa < pb : axis.c2(ba) < axis.c2(bb);
  });
  std::fill(at, at + slots, -1);
  int32_t count = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = order[k];
    const ComponentBox* b = lay_comp(components, dots[i]);
    const int32_t a0 = axis.a0(b), a1 = axis.a1(b), c2 = axis.c2(b), length = a1 - a0;
    int32_t best = -1, best_offset = z.drift + 1;
    for (int32_t s = std::max(c2 - z.drift, 0); s <= std::min(c2 + z.drift, slots - 1); ++s) {
      const int32_t ch = at[s];
      if (ch < 0 || chains[ch].centre2 != s) continue;
      const int32_t gap = a0 - chains[ch].end;
      const int32_t longer = std::max(length, chains[ch].last_length);
      const int32_t most = longer > z.crossing ? z.dash_gap : std::min(z.gap - 1, 2 * longer + z.dot_gap);
      if (gap < 0 || gap > most) continue;
      if (std::abs(s - c2) < best_offset) best = ch, best_offset = std::abs(s - c2);
    }
    if (best < 0) {
      best = count++;
      chains[best] = Chain{a0, a1, axis.c0(b), axis.c1(b), c2, length, 0, 1, {}, 0, 0, 0};
    }
    Chain& c = chains[best];
    if (c.count > 0) {
      const int32_t gap = a0 - c.end;
      c.gap_sum += gap, c.gap_squares += gap * gap;
    }
    c.end = std::max(c.end, a1);
    c.ink += length;
    c.across0 = std::min(c.across0, axis.c0(b)), c.across1 = std::max(c.across1, axis.c1(b));
    c.centre2 = c2;
    c.last_length = length;
    ++c.count;
    at[c2] = best;
    chain_of[i] = best;
  }
  // Long enough, of enough dots or of a few dashes that cover most of its length (a broken
  // line), and evenly spaced: the spread of its gaps (their standard deviation) at most
  // spread / 2 pixels. The fragments of a broken text line lie at random gaps.
  auto is_rule = [&z](const Chain& c) {
    const int64_t g = c.count - 1, span = c.end - c.start, spread = z.spread;
    return span >= z.span && (c.count >= kDottedRuleDots || (c.count >= 2 && 4 * c.ink >= 3 * span)) &&
           4 * (g * c.gap_squares - int64_t(c.gap_sum) * c.gap_sum) <= spread * spread * g * g;
  };
  for (int32_t i = 0; i < n; ++i)
    if (is_rule(chains[chain_of[i]])) rule[dots[i]] = 1;
  if (!rules) return true;
  // Rules stacked closer than the gap between dots are a field of dots (a shaded band): the
  // rules are grouped, `chain_of` now holding each chain's group.
  int32_t* group = chain_of;
  for (int32_t ch = 0; ch < count; ++ch) group[ch] = ch;
  auto root = [&](int32_t ch) {
    while (group[ch] != ch) ch = group[ch] = group[group[ch]];
    return ch;
  };
  for (int32_t i = 0; i < count; ++i) {
    if (!is_rule(chains[i])) continue;
    for (int32_t j = i + 1; j < count; ++j) {
      const Chain &a = chains[i], &b = chains[j];
      if (!is_rule(b)) continue;
      const int32_t overlap = std::min(a.end, b.end) - std::max(a.start, b.start);
      const int32_t shorter = std::min(a.end - a.start, b.end - b.start);
      const int32_t gap = std::max(a.across0, b.across0) - std::min(a.across1, b.across1);
      if (2 * overlap >= shorter && gap < z.gap) group[root(j)] = root(i);
    }
  }
  for (int32_t ch = 0; ch < count; ++ch) {
    Chain& c = chains[ch];
    c.field[0] = c.start, c.field[1] = c.end, c.field[2] = c.across0, c.field[3] = c.across1;
  }
  for (int32_t ch = 0; ch < count; ++ch) {
    const int32_t g = root(ch);
    if (g == ch || !is_rule(chains[ch])) continue;
    Chain& top = chains[g];
    const Chain& c = chains[ch];
    top.field[0] = std::min(top.field[0], c.start), top.field[1] = std::max(top.field[1], c.end);
    top.field[2] = std::min(top.field[2], c.across0), top.field[3] = std::max(top.field[3], c.across1);
    ++top.stacked;
  }
  // One box a rule; a field only once, as its group's box.
  for (int32_t ch = 0; ch < count; ++ch) {
    const Chain& c = chains[ch];
    if (!is_rule(c)) continue;
    const Chain& top = chains[root(ch)];
    const bool field = top.stacked >= kShadeRules;
    if (field && &top != &c) continue;
    const int32_t* box = field ? top.field : c.field;
    const int16_t r = pool_insert(rules, kPoolAppend);
    if (r < 0) return false;
    ComponentBox* rb = lay_comp(rules, r);
    const PoolLinks links{rb->prev, rb->next};
    *rb = ComponentBox{};
    rb->prev = links.prev, rb->next = links.next;
    rb->x0 = int16_t(axis.horizontal ? box[0] : box[2]), rb->x1 = int16_t(axis.horizontal ? box[1] : box[3]);
    rb->y0 = int16_t(axis.horizontal ? box[2] : box[0]), rb->y1 = int16_t(axis.horizontal ? box[3] : box[1]);
    rb->pixel_count = c.count;
    rb->kind = field ? kCompNotText : kCompRulingPiece;
    rb->first_run = -1;
    rb->link = rb->owner = rb->next_member = -1;
  }
  return true;
}

// A dot of a rule along the axis: thin across it and short along it (dots that touch at a
// corner label as one short piece), or small both ways (where two rules cross, a dot of
// each touches).
bool is_dot(const DottedRuleSizes& z, const ComponentBox* b, const Axis& axis) {
  const int32_t along = axis.a1(b) - axis.a0(b), across = axis.c1(b) - axis.c0(b);
  const bool shape = (across <= z.thickness && along <= z.piece) || (across <= z.crossing && along <= z.crossing);
  return shape && b->x0 >= 0 && b->y0 >= 0 && (b->kind == kCompPlain || b->kind == kCompNotText);
}

}  // namespace

DottedRuleSizes lay_dotted_rule_sizes(int32_t resolution) {
  const int32_t r = std::clamp(resolution, kDottedRuleResolution, kDottedRuleMostResolution);
  auto px = [r](int32_t at300) { return (at300 * r + kDottedRuleResolution / 2) / kDottedRuleResolution; };
  return DottedRuleSizes{px(kDottedRuleThickness), px(kDottedRulePiece), px(kDottedRuleCrossing),
                         px(kDottedRuleGap),       px(kDottedRuleDashGap), px(kDottedRuleSpan),
                         px(kDrift),               px(kSpread),            px(kDotGap),
                         px(kStray)};
}

int32_t lay_drop_dotted_rules(const LayoutContext* ctx, int32_t resolution, RecordPool* components,
                              RecordPool* rules) {
  if (!ctx || !components) return 0;
  const DottedRuleSizes z = lay_dotted_rule_sizes(resolution);
  const int32_t n = pool_count(components), high = pool_high_water(components);
  int32_t extent = 0;
  for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    const ComponentBox* b = lay_comp(components, c);
    extent = std::max<int32_t>(extent, std::max(b->x1, b->y1));
  }
  if (n < 2) return 0;
  const int32_t slots = 2 * extent + 2;
  const int64_t bytes = int64_t(n) * (2 * int64_t(sizeof(int16_t)) + int64_t(sizeof(int32_t)) + int64_t(sizeof(Chain))) +
                        int64_t(slots) * int64_t(sizeof(int32_t)) + high + 16;
  auto* block = bytes < 0x7fff0000 ? static_cast<uint8_t*>(eng_block_alloc(ctx->alloc, int32_t(bytes))) : nullptr;
  if (!block) {
    err_report(kModPage, kSevError, kErrMemory);
    return -1;
  }
  // Largest members first so that every array stays aligned.
  auto* chains = reinterpret_cast<Chain*>(block);
  auto* chain_of = reinterpret_cast<int32_t*>(chains + n);
  auto* at = chain_of + n;
  auto* dots = reinterpret_cast<int16_t*>(at + slots);
  int16_t* order = dots + n;
  auto* rule = reinterpret_cast<uint8_t*>(order + n);
  std::memset(rule, 0, size_t(high));
  for (const bool horizontal : {true, false}) {
    const Axis axis{horizontal};
    int32_t k = 0;
    for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c))
      if (is_dot(z, lay_comp(components, c), axis)) dots[k++] = c;
    if (k >= 2 && !chain_dots(z, components, axis, dots, k, order, chain_of, chains, at, slots, rule, rules)) {
      eng_block_free(ctx->alloc, block);
      err_report(kModPage, kSevError, kErrRecord);
      return -1;
    }
  }
  // Stray dots on a rule's line, up to a gap past its ends, or inside a field (a dot of a
  // rule that touched the one beside it across, a short run cut off by a crossing) go too.
  for (int16_t r = rules ? pool_first(rules) : -1; r >= 0; r = pool_next(rules, r)) {
    const ComponentBox* rb = lay_comp(rules, r);
    const bool horizontal = rb->x1 - rb->x0 >= rb->y1 - rb->y0, field = rb->kind == kCompNotText;
    const int32_t along = field ? 0 : z.span, across = z.stray;
    const int32_t x0 = rb->x0 - (horizontal ? along : across), x1 = rb->x1 + (horizontal ? along : across);
    const int32_t y0 = rb->y0 - (horizontal ? across : along), y1 = rb->y1 + (horizontal ? across : along);
    for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
      const ComponentBox* b = lay_comp(components, c);
      if (!rule[c] && b->x0 >= x0 && b->x1 <= x1 && b->y0 >= y0 && b->y1 <= y1 &&
          (is_dot(z, b, Axis{true}) || is_dot(z, b, Axis{false})))
        rule[c] = 1;
    }
  }
  int32_t dropped = 0;
  for (int16_t c = pool_first(components); c >= 0;) {
    const int16_t next = pool_next(components, c);
    if (rule[c]) {
      pool_remove(components, c);
      ++dropped;
    }
    c = next;
  }
  eng_block_free(ctx->alloc, block);
  return dropped;
}

void lay_paint_dotted_rules(int32_t factor, RecordPool* rules, BitImage* reduced) {
  if (!rules || !reduced) return;
  uint8_t* rows = reduced->rows;
  const int32_t bpr = reduced->bytes_per_row;
  for (int16_t r = pool_first(rules); r >= 0; r = pool_next(rules, r)) {
    const ComponentBox* b = lay_comp(rules, r);
    if (b->kind == kCompNotText) lay_clear_reduced_box(factor, b->x0, b->x1, b->y0, b->y1, rows, bpr);
  }
  for (int16_t r = pool_first(rules); r >= 0; r = pool_next(rules, r)) {
    const ComponentBox* b = lay_comp(rules, r);
    if (b->kind != kCompNotText) {
      lay_fill_reduced_box(factor, b->x0, b->x1, b->y0, b->y1, rows, bpr);
      continue;
    }
    lay_fill_reduced_box(factor, b->x0, b->x1, b->y0, b->y0 + 1, rows, bpr);
    lay_fill_reduced_box(factor, b->x0, b->x1, b->y1 - 1, b->y1, rows, bpr);
    lay_fill_reduced_box(factor, b->x0, b->x0 + 1, b->y0, b->y1, rows, bpr);
    lay_fill_reduced_box(factor, b->x1 - 1, b->x1, b->y0, b->y1, rows, bpr);
  }
}
