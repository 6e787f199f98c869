// Fixed pitch of text lines: character cells, grid fit, line and page decisions.
#include "engine/pageanalysis/layout_pitch.h"

#include <algorithm>
#include <vector>

#include "engine/base/err.h"
#include "engine/records/page_image.h"

namespace {

constexpr int32_t kErrList = 33;
constexpr int32_t kErrInsert = 34;
constexpr int32_t kErrFit = 308;
constexpr int16_t kCellGrowStep = 32;
constexpr int32_t kMinPitch = 16;  // pixels; a finer grid is not typewriter print

int32_t fail(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}

// What the run's recognition parameters say about pitch.
struct Steering {
  int32_t preset = 0;  // pixels, 0 for none
  int32_t mode = 2;    // 0 keeps every estimate
  int32_t kind = 0;    // document kind, 1 dot-matrix print
};

Steering steering(const LayoutContext* ctx) {
  Steering s;
  if (ctx && ctx->recognition) {
    s.preset = ctx->recognition->pitch;
    s.mode = ctx->recognition->spacing_mode;
    s.kind = ctx->recognition->recognition_mode;
  }
  return s;
}

struct Fit {
  int32_t pitch = 0;
  int32_t error = kPitchNoFit;
};

int64_t squared(int64_t v) { return v * v; }

// A cell's box: the first fields of a ComponentBox.
ComponentBox* box(RecordPool* p, int16_t n) { return lay_comp(p, n); }

// The components of a line in chain order (bounded by the list's records).
std::vector<int16_t> line_components(const LineRecord* line, RecordPool* components) {
  std::vector<int16_t> out;
  const int16_t limit = pool_high_water(components);
  for (int16_t c = line->first; c >= 0 && c < limit && out.size() < size_t(kPoolMaxRecords);
       c = lay_comp(components, c)->next_member)
    out.push_back(c);
  return out;
}

// Appends cells cut from `members` (joining gaps up to t) before `position`; cells whose
// width and height are both at most `small` are left out. Returns the number added or -1.
int32_t cut_cells(RecordPool* cells, int16_t position, RecordPool* components, const std::vector<int16_t>& members,
                  int32_t t, int32_t small) {
  int32_t added = 0;
  ComponentBox cur{};
  bool open = false;
  auto flush = [&]() -> bool {
    if (!open) return true;
    open = false;
    if (cur.x1 - cur.x0 <= small && cur.y1 - cur.y0 <= small) return true;
    const int16_t n = pool_insert(cells, position);
    if (n < 0) return false;
    ComponentBox* b = box(cells, n);
    b->x0 = cur.x0, b->x1 = cur.x1, b->y0 = cur.y0, b->y1 = cur.y1;
    ++added;
    return true;
  };
  for (int16_t m : members) {
    const ComponentBox* c = lay_comp(components, m);
    if (open && c->x0 <= cur.x1 + t) {
      cur.y0 = std::min(cur.y0, c->y0);
      cur.y1 = std::max(cur.y1, c->y1);
      cur.x1 = std::max(cur.x1, c->x1);
      continue;
    }
    if (!flush()) return -1;
    cur.x0 = c->x0, cur.x1 = c->x1, cur.y0 = c->y0, cur.y1 = c->y1;
    open = true;
  }
  return flush() ? added : -1;
}

// The fit of one line with joining distance t. 0, or -1 after 33 or 34.
int32_t fit_line(const AllocatorTable* at, const LineRecord* line, RecordPool* components, int32_t t, Fit* out) {
  *out = Fit{};
  RecordPool* cells = pool_create(at, kCellGrowStep, int16_t(sizeof(ComponentBox)));
  if (!cells) return fail(kErrList);
  const std::vector<int16_t> members = line_components(line, components);
  if (cut_cells(cells, kPoolAppend, components, members, t, t + 1) < 0) {
    pool_destroy(cells);
    return fail(kErrInsert);
  }
  const int32_t count = pool_count(cells);
  if (count == 0) {
    pool_destroy(cells);
    return 0;
  }
  int64_t sum = 0;
  for (int16_t c = pool_first(cells); c >= 0; c = pool_next(cells, c)) sum += box(cells, c)->x1 - box(cells, c)->x0;
  int32_t g = int32_t(sum / count);
  int64_t refined = 0;
  int32_t k = 0;
  for (int16_t c = pool_first(cells); c >= 0; c = pool_next(cells, c)) {
    const int32_t w = box(cells, c)->x1 - box(cells, c)->x0;
    if (2 * w > g && w < 2 * g) refined += w, ++k;
  }
  if (k > 0) g = int32_t(refined / k);
  const int32_t tentative = 3 * g / 2;
  const int32_t h = line->y1 - line->y0;
  if (g > 32 && (g > 2 * h || (2 * g > 3 * h && k < 8))) {
    // Cells far wider than the line is high: not characters.
    pool_destroy(cells);
    out->pitch = h;
    return 0;
  }
  if (count == 1) {
    // One cell: its width is the only clue. Below 16 pixels no pitch, as in the grid fit
    // (a lone speck must not give a line a pitch).
    pool_destroy(cells);
    if (tentative >= kMinPitch) out->pitch = tentative, out->error = 8;
    return 0;
  }
  if (t == 3) {
    // Cells wider than the tentative pitch are cut again at smaller joining distances.
    for (int32_t d : {2, 1}) {
      bool split = false;
      for (int16_t c = pool_first(cells); c >= 0;) {
        const int16_t next = pool_next(cells, c);
        const ComponentBox wide = *box(cells, c);
        if (wide.x1 - wide.x0 > tentative) {
          std::vector<int16_t> inside;
          for (int16_t m : members) {
            const int16_t x1 = lay_comp(components, m)->x1;
            if (x1 > wide.x0 && x1 <= wide.x1) inside.push_back(m);
          }
          const int32_t added = cut_cells(cells, c, components, inside, d, t + 1);
          if (added < 0) {
            pool_destroy(cells);
            return fail(kErrInsert);
          }
          split = split || added > 1;
          pool_remove(cells, c);
        }
        c = next;
      }
      if (!split) break;
    }
  }
  blk_line_pitch(t == 0, cells, g, &out->pitch, &out->error);
  pool_destroy(cells);
  return 0;
}

// The estimate of one line: preset pitch, or the best of the fits with joining distances
// 0, 3 and 2. 0, or -1 after 308 (the line keeps what was stored before).
int32_t estimate_line(const LayoutContext* ctx, LineRecord* line, RecordPool* components) {
  const Steering s = steering(ctx);
  line->pitch_fit = 0;
  line->pitch = int16_t(std::clamp(s.preset, 0, 32767));
  line->pitch_class = uint8_t(s.kind);
  if (s.preset != 0) return 0;
  Fit f;
  if (fit_line(ctx->alloc, line, components, 0, &f) != 0) return fail(kErrFit);
  Fit stored = f;
  line->pitch = int16_t(std::min(stored.pitch, 32767));
  line->pitch_fit = stored.error;
  for (int32_t t : {3, 2}) {
    if (int64_t(stored.error) < 8 * squared(stored.pitch)) break;
    if (fit_line(ctx->alloc, line, components, t, &f) != 0) return fail(kErrFit);
    // A smaller error per squared pitch wins (the products can pass 32 bits).
    if (double(stored.error) * double(f.pitch) * double(f.pitch) >
        double(f.error) * double(stored.pitch) * double(stored.pitch)) {
      stored = f;
      line->pitch = int16_t(std::min(stored.pitch, 32767));
      line->pitch_fit = stored.error;
      if (line->pitch_class == 0) line->pitch_class = 1;
    }
  }
  return 0;
}

// Keeps a small-error pitch on a line 16 pitches wide (any width for dot-matrix print).
void line_decision(LineRecord* line, int32_t kind) {
  const int64_t p = line->pitch;
  const bool keep = int64_t(line->pitch_fit) < 8 * p * p && (line->x1 - line->x0 >= 16 * p || kind == 1);
  if (keep) return;
  line->pitch = 0;
  line->pitch_fit = 0;
  line->pitch_class = uint8_t(kind);
}

// True when the page's lines fit one common pitch well enough to keep every estimate.
bool page_is_fixed(const std::vector<LineRecord*>& lines) {
  int64_t a = 0, b = 0, c = 0, d = 0, e = 0, errors = 0;
  struct Counted {
    int64_t n, pitch;
  };
  std::vector<Counted> counted;
  for (const LineRecord* line : lines) {
    if (line->count <= 1) continue;
    const int64_t p = line->pitch, w = line->x1 - line->x0, err = line->pitch_fit;
    c += w;
    if (p <= 0 || err >= 12 * p * p) continue;
    const int64_t n = (w + p / 2) / p;
    b += n;
    errors += n * err;
    a += w;
    if (line->pitch_class == 1) d += n;
    if (w > 16 * p) e += w;
    counted.push_back({n, p});
  }
  if (b < 16 || a < c) return false;
  const int64_t m = a / b;
  if (4 * d > 3 * b) return true;
  if (errors / b >= 8 * m * m || 8 * e < 7 * c) return false;
  int64_t spread = 0;
  for (const Counted& k : counted) spread += k.n * squared(k.pitch - m);
  return 1024 * (spread / b) <= 8 * m * m;
}

// Calls fn on every line of a block: its own lines, or those of its cells.
template <typename Fn>
int32_t for_block_lines(const BlockRecord* block, RecordPool* cells, RecordPool* lines, Fn fn) {
  const int16_t line_limit = pool_high_water(lines);
  auto chain = [&](int16_t l, int16_t last) -> int32_t {
    for (int32_t guard = 0; l >= 0 && l < line_limit && guard < kPoolMaxRecords; ++guard) {
      if (fn(lay_line(lines, l)) != 0) return -1;
      if (l == last) break;
      l = lay_line(lines, l)->next_line;
    }
    return 0;
  };
  if (!(block->kind & kBlockBitCells)) return chain(block->first_child, -1);
  if (!cells) return 0;
  const int16_t cell_limit = pool_high_water(cells);
  for (int16_t c = block->first_child, guard = 0; c >= 0 && c < cell_limit && guard < kPoolMaxRecords; ++guard) {
    const CellRecord* k = lay_rec<CellRecord>(cells, c);
    const int16_t next = k->next_cell;
    if (chain(k->first_line, k->last_line) != 0) return -1;
    c = next;
  }
  return 0;
}

}  // namespace

int32_t blk_line_pitch(int32_t whole_characters, RecordPool* boxes, int32_t a, int32_t* pitch, int32_t* error) {
  *pitch = 0;
  *error = kPitchNoFit;
  std::vector<int16_t> order;
  for (int16_t i = pool_first(boxes); i >= 0; i = pool_next(boxes, i)) order.push_back(i);
  const size_t n = order.size();
  if (n <= 1) return 0;
  auto at = [&](size_t i) { return box(boxes, order[i]); };
  auto width = [&](size_t i) { return int32_t(at(i)->x1 - at(i)->x0); };

  // Narrow boxes take the smaller of their two gaps on both sides. A gap is taken modulo
  // the tentative pitch (3/2 of a width), which drops the blank cells of spaces from it; a
  // smaller modulus would cut an ordinary gap (21 modulo 20 is 1) and shift the box by
  // most of a cell.
  for (size_t i = 1; i + 1 < n; ++i) {
    if (width(i) >= a) continue;
    const int32_t m = 3 * a / 2;  // a > width >= 0, so m >= 1
    const int32_t g = (at(i)->x0 - at(i - 1)->x1) % m;
    const int32_t h = (at(i + 1)->x0 - at(i)->x1) % m;
    ComponentBox* b = at(i);
    if (h > g) {
      b->x1 = int16_t(b->x1 + (h - g));
      if (b->x1 - b->x0 > a) b->x1 = int16_t(b->x0 + a);
    } else {
      b->x0 = int16_t(b->x0 + (h - g));
      if (b->x1 - b->x0 > a) b->x0 = int16_t(b->x1 - a);
    }
  }

  // A box of a wide cell may hold several characters; a typical width of 0 counts as 1.
  const int32_t unit = std::max(a, 1);
  auto chars = [&](size_t i, int32_t w0, int32_t add) {
    return whole_characters ? std::max(1, (width(i) + add) / w0) : 1;
  };
  // Centres of a box's first and last character when it holds k characters, in half
  // pixels: a centre truncated to whole pixels would sit half a pixel off for every odd
  // width and pull the pitch of a whole line down by a pixel.
  auto first_centre2 = [&](size_t i, int32_t k) { return 2 * at(i)->x0 + width(i) / k; };
  auto last_centre2 = [&](size_t i, int32_t k) { return 2 * at(i)->x1 - width(i) / k; };

  // First estimate: the mean of the character widths of wide boxes and of the near
  // centre distances (in half pixels).
  int64_t sum = 0, terms = 0;
  int32_t prev_n = chars(0, unit, unit / 3);
  if (prev_n >= 2) sum += 2 * width(0) / prev_n, ++terms;
  for (size_t i = 1; i < n; ++i) {
    const int32_t k = chars(i, unit, unit / 3);
    if (k >= 2) sum += 2 * width(i) / k, ++terms;
    const int32_t d2 = first_centre2(i, k) - last_centre2(i - 1, prev_n);
    if (d2 < 4 * a) sum += d2, ++terms;
    prev_n = k;
  }
  const int32_t b = terms ? int32_t(sum / (2 * terms)) : 3 * a / 2;
  if (b < kMinPitch) return 0;

  // Every pitch near b is scored by its mean squared misfit (quarter pixels squared);
  // ties widen the winning run.
  // Marks (boxes at most a third as high as the tallest) that lie together within one pitch
  // are pieces of one character on that grid (the dots of an ellipsis, the ticks of a
  // quotation mark): they are scored as one box.
  int32_t tallest = 0;
  for (size_t i = 0; i < n; ++i) tallest = std::max<int32_t>(tallest, at(i)->y1 - at(i)->y0);
  auto mark = [&](size_t i) { return 3 * (at(i)->y1 - at(i)->y0) <= tallest; };
  struct Span {
    int32_t x0, x1;
  };
  std::vector<Span> spans;
  spans.reserve(n);
  int64_t best_sum = 0, best_count = 0;
  int32_t lo = 0, hi = 0;
  for (int32_t j = std::max(kMinPitch, b - (b + 3) / 4); j <= b + (b + 7) / 8; ++j) {
    spans.clear();
    bool joinable = false;  // the last span is made of marks only
    for (size_t i = 0; i < n; ++i) {
      const Span sp{at(i)->x0, at(i)->x1};
      if (joinable && mark(i) && std::max(spans.back().x1, sp.x1) - std::min(spans.back().x0, sp.x0) <= j) {
        spans.back() = {std::min(spans.back().x0, sp.x0), std::max(spans.back().x1, sp.x1)};
        continue;
      }
      spans.push_back(sp);
      joinable = mark(i);
    }
    auto span_width = [&](size_t i) { return spans[i].x1 - spans[i].x0; };
    int64_t s = 0, count = 0;
    int32_t before = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
      const int32_t w = span_width(i);
      const int32_t k = std::max(1, (w + j / 2) / j);
      if (k >= 2) {
        const int32_t cw2 = whole_characters ? 2 * w / k : 2 * w;
        s += squared(cw2 - 2 * j), ++count;
      }
      if (i > 0) {
        const int32_t d2 = (2 * spans[i].x0 + w / k) - (2 * spans[i - 1].x1 - span_width(i - 1) / before);
        const int32_t steps = std::max(1, (d2 + j) / (2 * j));
        s += squared(int64_t(steps) * 2 * j - d2), ++count;
      }
      before = k;
    }
    if (count == 0) continue;
    if (best_count == 0 || s * best_count < best_sum * count) {
      best_sum = s, best_count = count, lo = hi = j;
    } else if (s * best_count == best_sum * count) {
      hi = j;
    }
  }
  if (best_count == 0) return 0;
  *pitch = (lo + hi) / 2;
  *error = int32_t(std::min<int64_t>(best_sum * 256 / best_count, kPitchNoFit));  // 1024 per pixel squared
  return 0;
}

int32_t blk_block_pitch(const LayoutContext* ctx, LineRecord* line, RecordPool* components) {
  if (estimate_line(ctx, line, components) != 0) return -1;
  line_decision(line, steering(ctx).kind);
  return 0;
}

int32_t blk_page_pitch(const LayoutContext* ctx, RecordPool* blocks, RecordPool* cells, RecordPool* lines,
                       RecordPool* components) {
  if (!blocks || !lines || !components) return fail(kErrFit);
  // The page test reads the lines estimated here (lines outside every block hold no
  // estimate); no list grows below, so the addresses stay valid.
  std::vector<LineRecord*> estimated;
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b))
    if (for_block_lines(lay_block(blocks, b), cells, lines, [&](LineRecord* line) {
          estimated.push_back(line);
          return estimate_line(ctx, line, components);
        }) != 0)
      return -1;
  const Steering s = steering(ctx);
  if (s.preset != 0 || s.mode == 0 || s.kind == 1 || page_is_fixed(estimated)) return 0;
  for (LineRecord* line : estimated) line_decision(line, s.kind);
  return 0;
}
