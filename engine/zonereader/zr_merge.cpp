// Merge passes: candidates over neighbouring pieces, gap groups and lattice holes.
#include "engine/zonereader/zr_merge.h"

#include <algorithm>
#include <cstdlib>

#include "engine/classifier/glyph_bits.h"
#include "engine/base/err.h"
#include "engine/zonereader/zr_classify.h"
#include "engine/zonereader/zr_glyph_pass.h"
#include "engine/zonereader/zr_piece_rules.h"

namespace {

// A broken glyph's pieces may stand this many columns apart whatever the line height: thin
// print at low resolution loses a hairline's two columns (the bowl of an "a" from its stem,
// an arch of an "m" from the next stem). A span over such a gap, wider than a twelfth of the
// line height, keeps its reading only within kWideGapMargin of its pieces' scores together:
// two letters that happen to stand close read well apart and worse as one.
constexpr int32_t kBrokenGap = 2;
constexpr int32_t kWideGapMargin = 32;
// Thin print at 200 dpi loses more than two columns of a hairline (an m's arch from its
// last stem, read "nl"; an n's arch from both stems, read "ri"): pieces up to a quarter of
// the line height apart may still be one glyph, but only where they read as letters
// (kUnreadScore or better) and not cleanly: clean print reads each letter of a close pair
// almost perfectly (scores adding to under kFlawedSum), and a span over them would make one
// glyph of two ("at" read as m on a degraded page). Pieces that make a small letter of
// x-height with nothing over it may read cleanly, even as two plain strokes, as long as one
// of them reads as a stroke (Pass::within_x_height): pieces that each read cleanly as a
// small letter are two letters ("rn" is no m). So may a bowl and a stroke that descends from
// its top (Pass::bowl_and_descender: a q broken at its joint).
constexpr int32_t kFlawedSum = 4;
constexpr int32_t kNoLimit = 1 << 20;


// What every pass shares: the line, the pools, the crop buffers and the chain positions.
struct Pass : ZrSegmentWork {
  ZrCrop crop;
  int16_t* order = nullptr;  // chain position of every boundary

  ~Pass() {
    zr_crop_free(at, &crop);
    if (order) eng_block_free(at, order);
  }
  bool number() {
    const int32_t hw = std::max<int32_t>(pool_high_water(bounds), 1);
    order = static_cast<int16_t*>(eng_block_alloc(at, 2 * hw));
    if (!order) return false;
    int16_t k = 0;
    for (int16_t b = pool_first(bounds); b != -1; b = pool_next(bounds, b)) order[b] = k++;
    return true;
  }
  int16_t next(int16_t n) { return pool_next(bounds, n); }
  int16_t step(int16_t n, int32_t k) {
    for (int32_t i = 0; i < k && n != -1; ++i) n = next(n);
    return n;
  }
  int32_t width(int16_t l, int16_t r) { return b(r)->left_end - b(l)->right_start; }

  // A new candidate for (l, r), cropped and (when `classify`) read. Its index, or -1 after
  // a report; -2 when it stayed unread and is removed (with `keep_unread` false). A merged
  // span that the main tables would read stays unread unless it looks like a broken glyph
  // or, over two gap groups (`joint`: the boundary where they meet), a sign drawn apart.
  int16_t make(int16_t l, int16_t r, int32_t merge_flag, int32_t reference, bool classify, bool keep_unread,
               int16_t joint = -1) {
    const bool as_glyph = merge_flag && classify && zr_spans_read_as_glyphs(data);
    int32_t must_beat = kNoLimit;
    bool one_code = false;
    if (as_glyph && !broken_glyph(l, r, &must_beat, &one_code) && (joint < 0 || !sign_drawn_apart(l, joint, r)))
      classify = false;
    const int16_t n = zr_new_candidate(cands, l, r);
    if (n < 0) return -1;
    if (classify) {
      if (zr_crop_piece(at, grey, image, rows, words, bounds, l, r, &crop) != 0) {
        zr_report(kZrErrCropSpan);
        return -1;
      }
      if (reference < 0) reference = crop.width;
      if (zr_classify_piece(at, banks, data, request, slant, line_height, merge_flag, grey ? crop.grey : nullptr,
                            crop.bits, rows, crop.width, reference, c(n)) != 0) {
        zr_report(kZrErrClassifySpan);
        return -1;
      }
    }
    if (as_glyph && classify) {
      // One point above the classifier's score: on a tie the pieces keep their place. A
      // guillemet is two pieces by its form: read whole, it owes its pieces nothing.
      GlyphCandidates& g = c(n)->readings;
      for (int32_t i = 0; i < g.count; ++i)
        if (!zr_two_piece_mark(g.text + g.start[i])) g.score[i] = std::min(255, g.score[i] + 1);
      if (g.count > 0) c(n)->score = g.score[0];
      const bool codes = g.count > 0 && g.text[g.start[0]] != 0 && g.text[g.start[0] + 1] != 0 &&
                         !zr_two_piece_mark(g.text + g.start[0]);
      if (c(n)->score > must_beat || (one_code && codes)) {  // read as nothing, as a span not classified
        glyph_candidates_clear(&g);
        c(n)->score = 255;
        c(n)->top = c(n)->bottom = 0;
      }
    }
    if (c(n)->score >= 255 && !keep_unread) {
      pool_remove(cands, n);
      return -2;
    }
    return n;
  }
  // Whether the pieces from l to r look like the parts of one broken glyph ("o" as "(" and
  // ")", "m" as "I" and "n"): they lie close together (no gap wider than a twelfth of the
  // line height or kBrokenGap; up to a quarter of it for pieces read as flawed letters, see
  // kFlawedSum, or making a small letter of x-height) and each is at least half as high as the span's ink (or stands over or
  // under the span's ink between two such pieces, see bridge_between_stems). Read
  // with the main tables, a span of two letters apart or of a letter and its apostrophe,
  // comma or period reads as one letter about as well as the pieces do, and would swallow
  // one of them. `must_beat`: the worst score the span's reading may keep (kNoLimit unless
  // a gap is wider than the twelfth); `one_code`: the span must read as one code or a mark
  // drawn as two pieces (pieces standing that far apart are no ligature: a photocopy's "ft"
  // read "fi").
  bool broken_glyph(int16_t l, int16_t r, int32_t* must_beat, bool* one_code) {
    if (broken_pieces(l, r, false, must_beat, one_code)) return true;
    return broken_pieces(l, r, true, must_beat, one_code);
  }
  // broken_glyph over the pieces from l to r; with `whole`, each component the cut pass parted
  // counts as one piece read whole (an m's first stem and the rest of it, whose arches the cut
  // pass parted into a stroke, a speck and a stroke, the speck under half the span's height).
  // False with `whole` when no component from l to r was parted.
  bool broken_pieces(int16_t l, int16_t r, bool whole, int32_t* must_beat, bool* one_code) {
    int32_t top = 32767, bottom = -32768, shortest = 32767, sum = 0, worst_tall = 0;
    bool parted = false;
    bool wide_gap = false, wider_gap = false, all_strokes = true, any_stroke = false;
    *must_beat = kNoLimit;
    *one_code = false;
    for (int16_t x = l, e; x != r && x != -1; x = e) {
      if (x != l) {
        const int32_t g = b(x)->gap;
        if (g > kBrokenGap && 4 * g > line_height) return false;
        wide_gap = wide_gap || 12 * g > line_height;
        wider_gap = wider_gap || (g > kBrokenGap && 12 * g > line_height);
      }
      const int16_t h = whole ? component_candidate(x, r, &e) : b(x)->first_cand;
      if (!whole) e = next(x);
      parted = parted || e != next(x);
      if (h < 0) return false;
      sum += c(h)->score;
      if (2 * (c(h)->bottom - c(h)->top) >= line_height) worst_tall = std::max(worst_tall, c(h)->score);
      all_strokes = all_strokes && plain_stroke(h);
      any_stroke = any_stroke || plain_stroke(h);
      top = std::min<int32_t>(top, c(h)->top);
      bottom = std::max<int32_t>(bottom, c(h)->bottom);
      shortest = std::min<int32_t>(shortest, c(h)->bottom - c(h)->top);
    }
    if (whole && !parted) return false;
    if (wider_gap && (worst_tall > kUnreadScore ||
                      ((sum < kFlawedSum || all_strokes) && !(any_stroke && within_x_height(l, r, top, bottom)) &&
                       !bowl_and_descender(l, r))))
      return false;
    const bool broken = (2 * shortest >= bottom - top || hook_of_letter(l, r, top, bottom) ||
                         bridge_between_stems(l, r, top, bottom)) &&
                        !dotted_letter(l, r);
    if (broken && wide_gap) *must_beat = sum + kWideGapMargin;
    *one_code = broken && wider_gap;
    return broken;
  }
  // The candidate over the piece from x up to the next component (or r), its end in *end:
  // the whole component when the cut pass parted it and a candidate reads it whole, else x's
  // first candidate. A piece from a cut inside a component (the r of an "fr" drawn touching)
  // is no broken glyph's part: it stays as it is.
  int16_t component_candidate(int16_t x, int16_t r, int16_t* end) {
    int16_t e = next(x);
    while (e != -1 && e != r && b(e)->gap == 0) e = next(e);
    if (e != next(x) && (x == pool_first(bounds) || b(x)->gap != 0))
      for (int16_t h = b(x)->first_cand; h != -1; h = c(h)->next_cand)
        if (c(h)->right == e) {
          *end = e;
          return h;
        }
    *end = next(x);
    return b(x)->first_cand;
  }
  // Whether the span l..r (ink rows top..bottom) is a small letter of x-height broken apart:
  // no taller and standing no higher than the nearest small letter on each side that reads
  // well alone (no ascender: "ll" and "nl" stand over the x-height; no descender), with no
  // ink over it (an i's dot makes its stroke a letter of its own, "in" is no m). Thin print
  // at 200 dpi breaks an n into two plain strokes and an m into an n and a stroke that read
  // well apart. False when the segment has no such letter to measure by.
  bool within_x_height(int16_t l, int16_t r, int32_t top, int32_t bottom) {
    static constexpr UCOD kSmall[] = {'a', 'e', 'm', 'n', 'r', 'u', 'c', 'o', 's', 'v', 'w', 'x', 'z', 0};
    constexpr int32_t kGoodLetter = 40;
    int16_t left_ref = -1, right_ref = -1;
    int32_t left_at = -1, right_at = 1 << 20;
    for (int16_t x = pool_first(bounds); x != -1; x = next(x)) {
      for (int16_t h = b(x)->first_cand; h != -1; h = c(h)->next_cand) {
        const PieceCandidate* k = c(h);
        const bool before = order[k->right] <= order[l], beyond = order[k->left] >= order[r];
        if ((!before && !beyond) || k->score > kGoodLetter || !one_of(single_code(h), kSmall)) continue;
        if (before && b(k->right)->left_end > left_at) left_ref = h, left_at = b(k->right)->left_end;
        if (beyond && b(k->left)->right_start < right_at) right_ref = h, right_at = b(k->left)->right_start;
      }
    }
    if (left_ref < 0 && right_ref < 0) return false;
    // A sixth of the letter's height: its overshoot; twice that for skew between the letters.
    for (int16_t ref : {left_ref, right_ref}) {
      if (ref < 0) continue;
      const int32_t h = c(ref)->bottom - c(ref)->top, tol = std::max(1, h / 6);
      if (bottom - top > h + tol || std::abs(top - c(ref)->top) > 2 * tol) return false;
    }
    // Over it, up to half its height (the row right over it may hold the next letter's
    // serif on a skewed line).
    const int32_t x0 = std::max<int32_t>(0, b(l)->right_start), x1 = std::min<int32_t>(32 * words, b(r)->left_end);
    for (int32_t y = std::max<int32_t>(0, top - (bottom - top) / 2); y < top - 1; ++y)
      for (int32_t x = x0; x < x1; ++x)
        if (zr_line_pixel(image + static_cast<size_t>(y) * words, words, x)) return false;
    return true;
  }
  // Whether the pair l, r is a bowl read as c, e, o or a round bracket and a stroke after it
  // that starts at the bowl's top and reaches under its foot by a quarter of its height: a
  // q whose thin joint broke at 200 dpi ("re(luired"). No two small letters make that shape
  // (a j's dot rises over the bowl, a p's bowl reads as no stroke).
  bool bowl_and_descender(int16_t l, int16_t r) {
    static constexpr UCOD kBowls[] = {'c', 'e', 'o', '(', 0};
    static constexpr UCOD kStems[] = {'l', 'I', '1', '|', '[', ']', 0};
    const int16_t m = next(l);
    if (m == -1 || next(m) != r) return false;
    const int16_t bowl = b(l)->first_cand, stem = b(m)->first_cand;
    if (bowl < 0 || stem < 0 || !one_of(single_code(bowl), kBowls) || !one_of(single_code(stem), kStems)) return false;
    const int32_t h = c(bowl)->bottom - c(bowl)->top, tol = std::max(1, h / 6);
    return h > 0 && std::abs(c(stem)->top - c(bowl)->top) <= tol && 4 * (c(stem)->bottom - c(bowl)->bottom) >= h;
  }
  // Whether a candidate reads first as a plain stroke (l, I, 1, |, i, j, !): two strokes that
  // far apart are two letters (an italic "ll" read U); a broken arch leaves its start on
  // the stem before the break (an m read "n1", an n read "r1").
  bool plain_stroke(int16_t h) {
    static constexpr UCOD kStrokes[] = {'l', 'I', '1', '|', 'i', 'j', '!', 0};
    return one_of(single_code(h), kStrokes);
  }
  // The first reading of candidate h when it is one code, else 0.
  UCOD single_code(int16_t h) {
    const GlyphCandidates& g = c(h)->readings;
    return g.count > 0 && g.text[g.start[0]] != 0 && g.text[g.start[0] + 1] == 0 ? g.text[g.start[0]] : 0;
  }
  // Whether `code` is one of the zero-ended `list`.
  static bool one_of(UCOD code, const UCOD* list) {
    for (; *list; ++list)
      if (*list == code) return true;
    return false;
  }
  // Whether a piece from l to r reads i or j and is drawn as one, its dot over a blank row
  // over a long stem: a whole letter that stands alone, never a fragment of a broken one (the
  // small italic "ti" two columns apart read as one u).
  bool dotted_letter(int16_t l, int16_t r) {
    for (int16_t x = l; x != r && x != -1; x = next(x)) {
      const int16_t h = b(x)->first_cand;
      if (h < 0 || c(h)->readings.count == 0) continue;
      const UCOD* t = c(h)->readings.text + c(h)->readings.start[0];
      if ((t[0] != 'i' && t[0] != 'j') || t[1] != 0) continue;
      if (zr_crop_piece(at, nullptr, image, rows, words, bounds, x, next(x), &crop) == 0 &&
          zr_dot_over_stem(crop.bits, rows, crop.width))
        return true;
    }
    return false;
  }
  // The ink rows of the pieces from l to r (their first candidates); false when one has none.
  bool rows_of(int16_t l, int16_t r, int32_t* top, int32_t* bottom) {
    *top = 32767;
    *bottom = -32768;
    for (int16_t x = l; x != r && x != -1; x = next(x)) {
      const int16_t h = b(x)->first_cand;
      if (h < 0) return false;
      *top = std::min<int32_t>(*top, c(h)->top);
      *bottom = std::max<int32_t>(*bottom, c(h)->bottom);
    }
    return true;
  }
  // Whether no piece from l to r reads as anything: each first candidate scores worse than
  // kUnreadScore.
  bool unread(int16_t l, int16_t r) {
    for (int16_t x = l; x != r && x != -1; x = next(x)) {
      const int16_t h = b(x)->first_cand;
      if (h < 0 || c(h)->score <= kUnreadScore) return false;
    }
    return true;
  }
  // Whether two gap-separated groups of pieces (l to t, t to r) are the parts of one sign
  // drawn apart (№: an N and, a gap after it, its raised o with the bar under it): each group
  // stands at least half as high as the span's ink, and one group reads as nothing. Two
  // letters apart read well each, and the span would swallow one; a group that reads as no
  // letter is none to lose.
  bool sign_drawn_apart(int16_t l, int16_t t, int16_t r) {
    int32_t t1, b1, t2, b2;
    if (!rows_of(l, t, &t1, &b1) || !rows_of(t, r, &t2, &b2)) return false;
    const int32_t ink = std::max(b1, b2) - std::min(t1, t2);
    return 2 * (b1 - t1) >= ink && 2 * (b2 - t2) >= ink && (unread(l, t) || unread(t, r));
  }
  // Whether the span is a letter and a small piece of its own top right that broke off
  // (the ball of an "f" after thickening, the arm of an "r" parted from its stem by a
  // column, the top terminal of a thin "c" at 200 dpi, six rows of seventeen): two pieces
  // whose columns overlap or stand a column apart, the second wholly in the top two fifths
  // of the span, beside the top of the first and reaching past it on the right. An apostrophe beside a letter stands further apart from it, a dot or an accent
  // lies above it: neither is taken.
  bool hook_of_letter(int16_t l, int16_t r, int32_t top, int32_t bottom) {
    const int16_t m = next(l);
    if (m == -1 || m == r || next(m) != r) return false;
    if (b(m)->right_start > b(m)->left_end + 1 || b(r)->left_end <= b(m)->left_end) return false;
    const int16_t letter = b(l)->first_cand, hook = b(m)->first_cand;
    return letter >= 0 && hook >= 0 && 5 * (c(hook)->bottom - top) <= 2 * (bottom - top) &&
           c(letter)->top < c(hook)->bottom;
  }
  // Whether the span is two pieces at least half its height with short pieces between
  // them, each in the span's top or bottom third and reading as nothing: an arch or a bowl
  // broken off both its stems (a thin n at 200 dpi read "ri", its arch a speck between the
  // stems). A sign between two letters ("(_)", "l.l") reads as itself and stays apart; a
  // period at the stems' tops before a letter that starts with a stem is none (the thinned
  // joint of an m's last arch: "means" read "nl,eans"; "ro" is no m).
  bool bridge_between_stems(int16_t l, int16_t r, int32_t top, int32_t bottom) {
    int16_t last = l;
    for (int16_t x = next(l); x != r && x != -1; x = next(x)) last = x;
    if (last == l || next(l) == last) return false;
    const int32_t span = bottom - top;
    const int16_t first_stem = b(l)->first_cand, last_stem = b(last)->first_cand;
    if (first_stem < 0 || last_stem < 0) return false;
    const int32_t stems_top = std::min(c(first_stem)->top, c(last_stem)->top);
    static constexpr UCOD kStemFirst[] = {'l', 'I', '1', '|', '[', ']', 'i', 'j', 'n', 'm', 'r', 'h', 'u', 0};
    const bool stem_first = one_of(single_code(last_stem), kStemFirst);
    for (int16_t x = l; x != r && x != -1; x = next(x)) {
      const int16_t k = b(x)->first_cand;
      if (k < 0) return false;
      const int32_t t = c(k)->top - top, e = c(k)->bottom - top;
      if (2 * (e - t) >= span) continue;
      if (x == l || x == last) return false;
      const bool top_third = 3 * e <= span, bottom_third = 3 * t >= 2 * span;
      if (!top_third && !bottom_third) return false;
      const bool arch_scrap = top_third && c(k)->top >= stems_top && single_code(k) == '.' && stem_first;
      if (c(k)->score <= kUnreadScore && !arch_scrap) return false;
    }
    return true;
  }
  void link_behind_head(int16_t l, int16_t n) {
    SegmentBoundary* lb = b(l);
    if (lb->first_cand < 0) {
      lb->first_cand = n;
    } else {
      c(n)->next_cand = c(lb->first_cand)->next_cand;
      c(lb->first_cand)->next_cand = n;
    }
    ++lb->cand_count;
  }
  // Behind the last candidate of l that ends before r (as head when none).
  void link_sorted(int16_t l, int16_t n, int16_t r) {
    SegmentBoundary* lb = b(l);
    int16_t prev = -1;
    for (int16_t x = lb->first_cand; x != -1 && order[c(x)->right] < order[r]; x = c(x)->next_cand) prev = x;
    if (prev < 0) {
      c(n)->next_cand = lb->first_cand;
      lb->first_cand = n;
    } else {
      c(n)->next_cand = c(prev)->next_cand;
      c(prev)->next_cand = n;
    }
    ++lb->cand_count;
  }
  void link_last(int16_t l, int16_t n) {
    SegmentBoundary* lb = b(l);
    if (lb->first_cand < 0) {
      lb->first_cand = n;
    } else {
      int16_t x = lb->first_cand;
      while (c(x)->next_cand != -1) x = c(x)->next_cand;
      c(x)->next_cand = n;
    }
    ++lb->cand_count;
  }
  bool has_candidate_to(int16_t l, int16_t r) {
    for (int16_t x = b(l)->first_cand; x != -1; x = c(x)->next_cand)
      if (c(x)->right == r) return true;
    return false;
  }
  // The candidate right behind l's head, -1 when none.
  int16_t second(int16_t l) {
    const int16_t h = b(l)->first_cand;
    return h < 0 ? -1 : c(h)->next_cand;
  }
};

#define ZR_PASS_INIT                                                                                      \
  Pass p{{at, banks, data, request, slant, line_height, grey, image, rows, words, boundaries, candidates}, {}}; \
  if (!p.number()) return zr_report(kZrErrNoMemory);

// Reference size of a span under the merge flag: its widest touching part; 0 (no candidate)
// when the pieces already touch over the whole span.
int32_t flagged_reference(Pass& p, int16_t h, int16_t o, int32_t w) {
  const int32_t t = zr_widest_touching_span(p.bounds, h, o);
  return t >= w ? 0 : t;
}

}  // namespace

bool zr_dot_over_stem(const uint32_t* bits, int32_t rows, int32_t width) {
  const int32_t ws = glyph_bits::words_for(width);
  int32_t first = -1, last = -1, blank = -1;  // blank: the lowest blank row between ink rows
  for (int32_t y = 0; y < rows; ++y) {
    bool any = false;
    for (int32_t w = 0; w < ws && !any; ++w) any = bits[y * ws + w] != 0;
    if (!any) continue;
    if (first < 0) first = y;
    if (last >= 0 && y > last + 1) blank = y - 1;
    last = y;
  }
  if (blank < 0) return false;
  return 3 * (last - blank) >= 2 * (last - first + 1);
}

bool zr_two_piece_mark(const UCOD* text) {
  return (text[0] == '<' || text[0] == '>') && text[1] == text[0] && text[2] == 0;
}

int32_t zr_merge_adjacent(ZR_MERGE_ARGS, int32_t) {
  ZR_PASS_INIT
  for (int16_t h = first; h != -1 && h != end; h = p.next(h)) {
    const int16_t m = p.step(h, 2);
    if (m == -1 || m == end || p.step(h, 1) == end) break;
    const int32_t w = p.width(h, m);
    if (w < min_width || w > max_width) continue;
    int32_t flag = merge_flag, reference = w;
    bool joined = false;
    if (flag) {
      const int32_t rc = zr_pair_rule_char(boundaries, h, candidates);
      if (rc < 0) return -1;
      if (rc == 1) flag = 0;
      if (request->grey_mode) {
        const int32_t rj = zr_pair_rule_join(boundaries, h, candidates);
        if (rj < 0) return -1;
        if (rj == 1) {
          flag = 0;
          joined = true;
        }
      }
      if (flag) reference = flagged_reference(p, h, m, w);
    }
    if (!joined) {
      if (reference == 0) continue;
      const int16_t s = p.second(h);
      if (p.b(h)->cand_count >= 2 && s >= 0 && p.c(s)->right == m) continue;
    }
    const int16_t n = p.make(h, m, flag, reference, true, true);
    if (n == -1) return -1;
    if (flag && zr_pair_rule_quotes(boundaries, h, candidates, n, line_height) < 0) return -1;
    if (p.c(n)->score >= 255) {
      pool_remove(candidates, n);
      continue;
    }
    p.link_behind_head(h, n);
  }
  return 0;
}

int32_t zr_merge_triples(ZR_MERGE_ARGS, int32_t) {
  ZR_PASS_INIT
  for (int16_t h = first; h != -1 && h != end; h = p.next(h)) {
    const int16_t o = p.step(h, 3);
    if (o == -1 || o == end || p.step(h, 1) == end || p.step(h, 2) == end) break;
    const int32_t w = p.width(h, o);
    if (w < min_width || w > max_width) continue;
    int32_t flag = merge_flag, reference = w;
    if (flag) {
      const int32_t rc = zr_triple_rule(boundaries, h, candidates);
      if (rc < 0) return -1;
      if (rc == 1) flag = 0;
      else reference = flagged_reference(p, h, o, w);
    }
    if (reference == 0) continue;
    const int16_t s = p.second(h);
    if (s >= 0) {
      if (p.c(s)->right == o) continue;
      const int16_t t = p.c(s)->next_cand;
      if (p.c(s)->right == p.step(h, 2) && t >= 0 && p.c(t)->right == o) continue;
    }
    const int16_t n = p.make(h, o, flag, reference, true, false);
    if (n == -1) return -1;
    if (n >= 0) p.link_behind_head(h, n);
  }
  return 0;
}

int32_t zr_merge_runs(ZR_MERGE_ARGS, int32_t n) {
  ZR_PASS_INIT
  for (int16_t h = first; h != -1 && h != end; h = p.next(h)) {
    int16_t o = h;
    bool short_run = false;
    for (int32_t k = 0; k < n && !short_run; ++k) {
      o = p.next(o);
      short_run = o == -1 || o == end;
    }
    if (short_run) break;
    const int32_t w = p.width(h, o);
    if (w < min_width || w > max_width) continue;
    const int32_t reference = merge_flag ? flagged_reference(p, h, o, w) : w;
    if (reference == 0) continue;
    int16_t x = p.b(h)->first_cand;
    while (x != -1 && p.order[p.c(x)->right] < p.order[o]) x = p.c(x)->next_cand;
    if (x != -1 && p.c(x)->right == o) continue;
    const int16_t nc = p.make(h, o, merge_flag, reference, true, false);
    if (nc == -1) return -1;
    if (nc >= 0) p.link_sorted(h, nc, o);
  }
  return 0;
}

int32_t zr_merge_gap_groups(ZR_MERGE_ARGS, int32_t) {
  ZR_PASS_INIT
  // Groups run between borders: the first boundary, every boundary with a gap, and the
  // last boundary before `end`. s starts the first of two groups, t joins them.
  int16_t s = first, t = -1;
  int32_t n1 = 0, n2 = 0;
  for (int16_t b = p.next(first); b != -1 && b != end; b = p.next(b)) {
    ++(t < 0 ? n1 : n2);
    if (p.b(b)->gap == 0 && p.next(b) != -1 && p.next(b) != end) continue;
    if (t < 0) {
      t = b;
      continue;
    }
    const int32_t w = p.width(s, b);
    if (n1 + n2 > 4 && w >= min_width && w <= max_width && !p.has_candidate_to(s, b)) {
      const int16_t nc = p.make(s, b, merge_flag, w, true, false, t);
      if (nc == -1) return -1;
      if (nc >= 0) p.link_last(s, nc);
    }
    s = t;
    t = b;
    n1 = n2;
    n2 = 0;
  }
  return 0;
}

int32_t zr_fill_lattice_holes(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                              GlyphClassRequest* request, int32_t slant, int32_t line_height, int32_t width_limit,
                              const uint8_t* grey, const uint32_t* image, int32_t rows, int32_t words,
                              RecordPool* boundaries, int16_t first, int16_t end, RecordPool* candidates) {
  ZR_PASS_INIT
  for (int16_t r = first; r != -1 && r != end && p.next(r) != -1 && p.next(r) != end; r = p.next(r)) {
    if (p.b(r)->first_cand != -1) continue;
    // Backwards: spans (o, r) from up to five boundaries before r.
    int16_t o = r;
    for (int32_t k = 0; k < 5 && o != first; ++k) {
      o = pool_prev(boundaries, o);
      if (o == -1) break;
      const bool wide = p.width(o, r) > width_limit;
      const int16_t n = p.make(o, r, 0, -1, !wide, k == 0);
      if (n == -1) return -1;
      if (n >= 0) p.link_sorted(o, n, r);
      if (wide && k > 0) break;
    }
    // Forwards: spans (r, u) to up to five boundaries after r, in the order made.
    int16_t u = r, tail = -1;
    for (int32_t k = 0; k < 5; ++k) {
      u = p.next(u);
      if (u == -1 || u == end) break;
      const bool wide = p.width(r, u) > width_limit;
      const int16_t n = p.make(r, u, 0, -1, !wide, k == 0);
      if (n == -1) return -1;
      if (n >= 0) {
        if (tail < 0) {
          p.c(n)->next_cand = p.b(r)->first_cand;
          p.b(r)->first_cand = n;
        } else {
          p.c(n)->next_cand = p.c(tail)->next_cand;
          p.c(tail)->next_cand = n;
        }
        ++p.b(r)->cand_count;
        tail = n;
      }
      if (wide && k > 0) break;
    }
  }
  return 0;
}
