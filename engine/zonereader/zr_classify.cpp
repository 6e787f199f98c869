// Classification dispatch: ink rows, halving, banks first, then the classifier with repair.
#include "engine/zonereader/zr_classify.h"

#include <algorithm>
#include <cstring>

#include "engine/classifier/accent_split.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_morph.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/err.h"
#include "engine/base/record_pool.h"
#include "engine/zonereader/zr_line_bits.h"
#include "engine/zonereader/zr_piece_pass.h"
#include "engine/zonereader/zr_piece_rules.h"
#include "engine/zonereader/zr_stroke_lean.h"
#include "engine/zonereader/zr_text_zone.h"
#include "engine/zonereader/zr_types.h"

using glyph_bits::words_for;

namespace {

constexpr uint8_t kReqRepair = 0x02;
constexpr uint8_t kReqTransform = 0x40;
constexpr int16_t kKindCellPiece = 32;
constexpr int32_t kMaxDispatchWords = 8192;  // with margins
constexpr int32_t kMaxClassifyWords = 256;   // with margins
constexpr int32_t kMaxClassifyRows = 120;
constexpr int32_t kMinHalvedRows = 48;       // fewer rows: too wide glyphs are not halved
constexpr int32_t kBankWords = 512;          // image with margins; its stable mask behind it
constexpr int32_t kSpeckShare = 8;           // a speck holds at most 1/8 of the body's ink
// A glyph read poorly (kZrPoorReading) with a speck apart from its body, of at most 1/3 of
// the body's ink, is read again without the speck.
constexpr int32_t kPoorSpeckShare = 3;

// Blocks of the caller's allocator, freed on every path.
struct Block {
  const AllocatorTable* at;
  void* p = nullptr;
  explicit Block(const AllocatorTable* a) : at(a) {}
  ~Block() {
    if (p) eng_block_free(at, p);
  }
  void* get(int32_t bytes) {
    if (!p) p = eng_block_alloc(at, std::max(bytes, 4));
    return p;
  }
};

// Pair-OR of the 8 pixels of a byte into 4 (in the high nibble).
constexpr uint8_t pair_or(int b) {
  uint8_t v = 0;
  for (int k = 0; k < 4; ++k)
    if (b & (0xC0 >> (2 * k))) v = uint8_t(v | (0x80 >> k));
  return v;
}
struct PairTable {
  uint8_t v[256];
};
constexpr PairTable make_pairs() {
  PairTable t{};
  for (int i = 0; i < 256; ++i) t.v[i] = pair_or(i);
  return t;
}
constexpr PairTable kPairs = make_pairs();

int32_t text_length(const GlyphCandidates* c, int32_t i) {
  int32_t n = 0;
  for (int32_t u = c->start[i]; u < kCandUnits && c->text[u]; ++u) ++n;
  return n;
}

bool text_is(const GlyphCandidates* c, int32_t i, const UCOD* t) {
  int32_t u = c->start[i], k = 0;
  for (; u < kCandUnits && t[k] && c->text[u] == t[k]; ++u, ++k) {
  }
  return t[k] == 0 && u < kCandUnits && c->text[u] == 0;
}

// The classifier's answer as readings: texts, scores and measures; per code an equal share
// of the width and the full height.
int32_t convert(const GlyphResult& r, int32_t rows, int32_t width, GlyphCandidates* out) {
  const int32_t reference = out->reference_size;
  glyph_candidates_clear(out);
  out->reference_size = reference;
  out->count = std::min<int32_t>(r.count, kCandAlts);
  std::memcpy(out->text, r.text, sizeof out->text);
  for (int32_t i = 0; i < out->count; ++i) {
    out->start[i] = r.offset[i];
    out->score[i] = r.score[i];
    out->value[i] = r.style_a[i];
    out->extra[i] = r.style_b[i];
    out->extent[i] = r.extent[i];
    const int32_t n = text_length(out, i);
    if (n == 0) return -1;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t u = out->start[i] + k;
      out->part_width[u] = uint8_t(std::min(255, width / n + (k == n - 1 ? width % n : 0)));
      out->part_bottom[u] = uint8_t(std::min(255, rows));
    }
  }
  if (out->count == 0) {
    out->score[0] = 255;
    out->part_width[0] = uint8_t(std::min(255, width));
    out->part_bottom[0] = uint8_t(std::min(255, rows));
  }
  return 0;
}

bool has_dark(const uint8_t* grey, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (grey[i] < 128) return true;
  return false;
}

// A glyph's body is its tallest run of rows with ink; ink outside it, across empty rows,
// that holds at most 1/`share` of the body's is a speck apart from it. [b0, b1): the body's
// rows.
bool speck_apart(const uint32_t* image, int32_t width, int32_t r0, int32_t r1, int32_t* b0, int32_t* b1,
                 int32_t share = kSpeckShare) {
  const int32_t words = words_for(width);
  auto ink = [&](int32_t y) { return glyph_bits::count_range(image + y * words, 0, width); };
  int32_t best = -1, best_end = -1;
  for (int32_t y = r0; y < r1;) {
    if (!ink(y)) {
      ++y;
      continue;
    }
    int32_t e = y;
    while (e < r1 && ink(e)) ++e;
    if (best < 0 || e - y > best_end - best) {
      best = y;
      best_end = e;
    }
    y = e;
  }
  if (best < 0 || (best == r0 && best_end == r1)) return false;
  int32_t body = 0, rest = 0;
  for (int32_t y = r0; y < r1; ++y) (y >= best && y < best_end ? body : rest) += ink(y);
  if (rest * share > body) return false;
  *b0 = best;
  *b1 = best_end;
  return true;
}

// The first and last columns with ink in rows [y0, y1) (last < first: none).
void ink_span(const uint32_t* image, int32_t width, int32_t y0, int32_t y1, int32_t* first, int32_t* last) {
  const int32_t words = words_for(width);
  *first = width;
  *last = -1;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (glyph_bits::get_pixel(image + y * words, x)) {
        *first = std::min(*first, x);
        *last = std::max(*last, x);
      }
}

// The number of columns from the first to the last with ink in rows [y0, y1).
int32_t ink_columns(const uint32_t* image, int32_t width, int32_t y0, int32_t y1) {
  int32_t first = 0, last = 0;
  ink_span(image, width, y0, y1, &first, &last);
  return last < first ? 0 : last - first + 1;
}

// Whether the ink of rows [y0, y1) stands where the ascender of the first reading, one of
// b, d, h and k, would: over the left half of the glyph, over the right half for d.
bool on_ascender_side(const uint32_t* image, int32_t width, int32_t y0, int32_t y1, const GlyphCandidates& c) {
  int32_t first = 0, last = 0;
  ink_span(image, width, y0, y1, &first, &last);
  if (last < first) return false;
  return c.text[c.start[0]] == 'd' ? first + last >= width : first + last < width;
}

// The glyph's rows without a speck apart from its body where the reading has no part:
// above a letter of x-height shape or its capital twin (a speck over an o made it
// capital-high: "On"), below a p (a speck under an h or o read as its tail: "tpe"). Not
// above n, m, r and u: a glyph read n may be r and i run together, a u may be a u with
// diaeresis, and the dot above is theirs. Not below other letters: there a blob may be a
// broken-off tail of their own (g, 9).
void trim_speck(const uint32_t* image, int32_t width, const GlyphCandidates& c, int32_t* r0, int32_t* r1) {
  if (c.count <= 0 || *r1 - *r0 < 3) return;
  const UCOD* t = c.text + c.start[0];
  if (!t[0] || t[1] || t[0] >= 128) return;
  static const char kNothingAbove[] = "aceosvwxzCOSVWXZ";
  // Most readings take no trimming: their rows are not scanned.
  const bool above = std::strchr(kNothingAbove, static_cast<char>(t[0])) != nullptr, below = t[0] == 'p';
  int32_t b0 = 0, b1 = 0;
  if ((!above && !below) || !speck_apart(image, width, *r0, *r1, &b0, &b1)) return;
  if (b1 == *r1 && above)
    *r0 = b0;
  else if (b0 == *r0 && below)
    *r1 = b1;
}

// Dirt joined to a glyph is ink thicker than the glyph's strokes. The stroke width is the
// median length of the glyph's ink runs along rows or down columns, the smaller; the dirt
// is all ink under a square of ink two pixels wider than that, grown by a pixel. `out`
// (rows [r0, r1) of `width` columns, the image's row length) gets the glyph without it;
// false when there is none, when it holds over a third of the ink (a heavy glyph), or when
// memory runs out.
constexpr int32_t kBlobRows = 96, kBlobWords = 3;
int32_t median_run(const int32_t* runs, int32_t count) {
  int32_t seen = 0, m = 0;
  while (m < kBlobRows && 2 * (seen + runs[m]) < count) seen += runs[m++];
  return std::max(m, 1);
}
bool without_blob(const AllocatorTable* at, const uint32_t* image, int32_t width, int32_t r0, int32_t r1,
                  uint32_t* out) {
  const int32_t rows = r1 - r0, words = words_for(width);
  if (rows <= 0 || rows > kBlobRows || words > kBlobWords) return false;
  const auto ink = [&](int32_t x, int32_t y) { return glyph_bits::get_pixel(image + (r0 + y) * words, x); };
  int32_t runs[2][kBlobRows + 1] = {}, count[2] = {0, 0};
  const auto add_runs = [&](int32_t d, int32_t along, int32_t across) {
    for (int32_t a = 0; a < across; ++a)
      for (int32_t i = 0, n = 0; i <= along; ++i)
        if (i < along && (d == 0 ? ink(i, a) : ink(a, i))) {
          ++n;
        } else if (n > 0) {
          ++runs[d][std::min(n, kBlobRows)];
          ++count[d];
          n = 0;
        }
  };
  add_runs(0, width, rows);
  add_runs(1, rows, width);
  if (count[0] == 0 || count[1] == 0) return false;
  const int32_t k = std::min(median_run(runs[0], count[0]), median_run(runs[1], count[1])) + 2;
  if (k > rows || k > width) return false;
  // Ink counts over [0, x) x [0, y); then the grown squares of ink, marked at their corners
  // and summed into a count per pixel.
  const int32_t w1 = width + 1;
  Block block(at);
  auto* sum = static_cast<int16_t*>(block.get(2 * 2 * (rows + 1) * w1));
  if (!sum) return false;
  int16_t* mark = sum + (rows + 1) * w1;
  for (int32_t y = 0; y <= rows; ++y)
    for (int32_t x = 0; x <= width; ++x) {
      const int32_t i = y * w1 + x;
      sum[i] = x == 0 || y == 0 ? 0 : int16_t(sum[i - w1] + sum[i - 1] - sum[i - w1 - 1] + ink(x - 1, y - 1));
      mark[i] = 0;
    }
  bool any = false;
  for (int32_t y = 0; y + k <= rows; ++y)
    for (int32_t x = 0; x + k <= width; ++x)
      if (sum[(y + k) * w1 + x + k] - sum[y * w1 + x + k] - sum[(y + k) * w1 + x] + sum[y * w1 + x] == k * k) {
        any = true;
        const int32_t x0 = std::max(0, x - 1), y0 = std::max(0, y - 1);
        const int32_t x1 = std::min(width, x + k + 1), y1 = std::min(rows, y + k + 1);
        ++mark[y0 * w1 + x0];
        --mark[y0 * w1 + x1];
        --mark[y1 * w1 + x0];
        ++mark[y1 * w1 + x1];
      }
  if (!any) return false;
  int32_t total = 0, removed = 0;
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t* row = out + y * words;
    std::memset(row, 0, 4 * static_cast<size_t>(words));
    for (int32_t x = 0, covered = 0; x < width; ++x) {
      if (y > 0) mark[y * w1 + x] = int16_t(mark[y * w1 + x] + mark[(y - 1) * w1 + x]);
      covered += mark[y * w1 + x];
      if (!ink(x, y)) continue;
      ++total;
      if (covered > 0) ++removed;
      else glyph_bits::set_pixel(row, x);
    }
  }
  return 3 * removed <= total;
}

// The rows [*b0, r1) of the body of a glyph read as an accented letter whose mark is a
// speck: one small solid blob (at least 2/3 of its box inked) no wider than a third of the
// body, above it across a gap row of at most a stray pixel or two, or any ink no wider than
// the body standing off it by a third of the body's height or more. A printed acute, grave
// or circumflex is a slanted stroke or a hat, wider and hollow in its box; a dot above
// (ż, ė) or a ring (å) is the letter's own mark however round, and the dot of an i or j
// is theirs.
// A glyph with a foot flick to its right (the exit stroke of an italic a, rising from its
// foot): seen upright (rows shifted left by `lean` quarters of a column per row above the
// foot), the columns from the rightmost ink leftwards whose ink lies only in the lowest two
// fifths of rows r0..r1, no wider than a third of the glyph, going no lower than the rest and
// joined by touching ink to the glyph above them. Copies the glyph without the flick into out
// (rows r0..r1) and returns its width; -1 when there is no such flick.
int32_t without_foot_flick(const AllocatorTable* at, const uint32_t* image, int32_t width, int32_t r0, int32_t r1,
                           int32_t lean, uint32_t* out) {
  const int32_t rows = r1 - r0, words = words_for(width);
  if (rows < 9 || rows > kBlobRows || width < 9 || width > 32 * kBlobWords) return -1;
  const auto shift = [&](int32_t y) { return (rows - 1 - y) * lean / 4; };
  const int32_t span = width;  // upright columns run 0..width-1 (ink shifted left past 0 is dropped)
  const auto ink = [&](int32_t x, int32_t y) {  // upright column x
    const int32_t ox = x + shift(y);
    return ox >= 0 && ox < width && glyph_bits::get_pixel(image + (r0 + y) * words, ox);
  };
  const int32_t low = (3 * rows + 2) / 5;
  const auto column_from = [&](int32_t x) {  // first ink row of upright column x, rows when none
    int32_t y = 0;
    while (y < rows && !ink(x, y)) ++y;
    return y;
  };
  int32_t right = span - 1;
  while (right >= 0 && column_from(right) == rows) --right;
  int32_t cl = right + 1;
  while (cl > 0 && column_from(cl - 1) >= low) --cl;
  if (cl > right || right - cl + 1 < 2 || 3 * (right - cl + 1) > right + 1 || cl < 2) return -1;
  // Joined: the flick is one piece of ink (a stem's foot beside a mark apart is two) that
  // reaches, through touching ink, a row above the lowest two fifths (a mark apart does not).
  const auto pixel = [&](int32_t x, int32_t y) { return glyph_bits::get_pixel(image + (r0 + y) * words, x); };
  const auto in_flick = [&](int32_t x, int32_t y) { return y >= low && x - shift(y) >= cl; };
  Block block(at);
  auto* stack = static_cast<int16_t*>(block.get(3 * rows * width));
  if (!stack) return -1;
  uint8_t* seen = reinterpret_cast<uint8_t*>(stack + rows * width);
  // From the flick's rightmost pixel: the count of flick pixels reached, and whether a row above
  // the flick is, through all ink or through the flick's alone.
  const auto walk = [&](bool flick_only, int32_t* reached) {
    std::memset(seen, 0, size_t(rows * width));
    int32_t n = 0;
    for (int32_t y = low; y < rows && n == 0; ++y)
      if (ink(right, y)) {
        const int32_t i = y * width + right + shift(y);
        seen[i] = 1;
        stack[n++] = int16_t(i);
      }
    bool above = false;
    *reached = 0;
    while (n > 0) {
      const int32_t i = stack[--n], y = i / width, x = i % width;
      above = above || y < low;
      if (in_flick(x, y)) ++*reached;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t yy = y + dy, xx = x + dx;
          if (yy < 0 || yy >= rows || xx < 0 || xx >= width || seen[yy * width + xx] || !pixel(xx, yy) ||
              (flick_only && !in_flick(xx, yy)))
            continue;
          seen[yy * width + xx] = 1;
          stack[n++] = int16_t(yy * width + xx);
        }
    }
    return above;
  };
  int32_t flick_pixels = 0, reached = 0, all = 0;
  for (int32_t y = low; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x) flick_pixels += pixel(x, y) && in_flick(x, y);
  walk(true, &reached);
  const bool joined = reached == flick_pixels && walk(false, &all);
  if (!joined) return -1;
  int32_t flick_bottom = -1, body_bottom = -1;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x <= right; ++x)
      if (ink(x, y)) (x < cl ? body_bottom : flick_bottom) = y;
  if (flick_bottom > body_bottom) return -1;
  // The glyph without the flick, as it stands.
  int32_t kept = 0;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (pixel(x, y) && x - shift(y) < cl) kept = std::max(kept, x + 1);
  const int32_t ow = words_for(kept);
  if (kept < 2 || ow > kBlobWords) return -1;
  std::memset(out, 0, size_t(rows * ow) * 4);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < kept; ++x)
      if (pixel(x, y) && x - shift(y) < cl) glyph_bits::set_pixel(out + y * ow, x);
  return kept;
}

bool speck_for_mark(const uint32_t* image, int32_t width, const GlyphCandidates& c, int32_t r0, int32_t r1,
                    UCOD* base, int32_t* b0) {
  if (c.count <= 0) return false;
  const UCOD* t = c.text + c.start[0];
  if (!t[0] || t[1] || t[0] < 128) return false;
  static const UCOD kOwnRound[] = {0xC5, 0xE5, 0x10A, 0x10B, 0x116, 0x117, 0x120, 0x121,
                                   0x130, 0x16E, 0x16F, 0x17B, 0x17C, 0};
  for (const UCOD* k = kOwnRound; *k; ++k)
    if (*k == t[0]) return false;
  const UCOD b = cs_base_letter(t[0]);
  if (!((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) || b == 'i' || b == 'j') return false;
  const int32_t words = words_for(width);
  int32_t mark_end = 0, base_top = 0, gap_ink = 0;
  cls_accent_rows(image + r0 * words, r1 - r0, width, &mark_end, &base_top, &gap_ink);
  if (mark_end <= 0 || base_top < mark_end || base_top >= r1 - r0 || gap_ink > 2) return false;
  int32_t left = width, right = -1, top = -1, bottom = -1, ink = 0;
  for (int32_t y = r0; y < r0 + mark_end; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (glyph_bits::get_pixel(image + y * words, x)) {
        left = std::min(left, x);
        right = std::max(right, x);
        if (top < 0) top = y;
        bottom = y;
        ++ink;
      }
  if (ink == 0) return false;
  const int32_t mw = right - left + 1, mh = bottom - top + 1;
  // A printed mark hugs its letter; one standing far off is dirt however ragged (grey specks
  // of a photocopy thresholded to scattered pixels, two of them side by side read as ü).
  const bool far = 3 * (base_top - mark_end) >= r1 - r0 - base_top;
  const int32_t body_columns = ink_columns(image, width, r0 + base_top, r1);
  if (far ? mw > body_columns : (3 * ink < 2 * mw * mh || 3 * mw > body_columns)) return false;
  *base = b;
  *b0 = r0 + base_top;
  return true;
}

// A solid bar: every row of its ink box black over at least 3/4 of the width (a book
// face slants its hyphen's ends).
bool solid_bar(const uint32_t* image, int32_t rows, int32_t width) {
  const int32_t words = words_for(width);
  for (int32_t y = 0; y < rows; ++y) {
    int32_t ink = 0;
    for (int32_t k = 0; k < words; ++k) ink += glyph_bits::TableCount::count(image[y * words + k]);
    if (4 * ink < 3 * width) return false;
  }
  return true;
}

// A dash the classifier leaves unread or reads poorly (kZrPoorReading or worse): a solid bar
// one and a half to six times as wide as it is tall and under a third of the line's letter
// height. A bold hyphen printed at 400 dpi (9 x 24 pixels where 300 dpi gives 7 x 17) is
// wider for its height than the classifier's wide grid takes and too thick for the pieces of
// its flat path, which read nothing; at 600 dpi the piece pass then cut it into periods. A
// bold italic hyphen (8 x 13) reads as a poor quote or stroke. Where it stands on the line
// decides later whether it is a hyphen, an underscore or dirt. True when `out` became the dash.
bool unread_dash(const uint32_t* image, int32_t rows, int32_t width, int32_t line_height, GlyphCandidates* out) {
  if ((out->count != 0 && out->score[0] < kZrPoorReading) || rows < 3 || line_height <= 0 ||
      3 * rows > line_height || 2 * width < 3 * rows || width > 6 * rows || !solid_bar(image, rows, width))
    return false;
  UCOD filter[2] = {'-', 0};
  if (cs_map_to_char_filter(filter) != 1) return false;
  GlyphResult r;
  cls_result_clear(&r);
  r.count = 1;
  r.text[0] = '-';
  r.text[1] = 0;
  r.offset[0] = 0;
  r.score[0] = 32;
  r.extent[0] = rows;
  return convert(r, rows, width, out) == 0;
}

}  // namespace

bool zr_ascender_letter(const GlyphCandidates& c) {
  if (c.count <= 0) return false;
  const UCOD* t = c.text + c.start[0];
  return t[1] == 0 && (t[0] == 'b' || t[0] == 'd' || t[0] == 'h' || t[0] == 'k');
}

int32_t zr_halve_bitmap(const uint32_t* in, int32_t rows, int32_t width, uint32_t* out) {
  if (!in || !out || rows <= 0 || width <= 0) return -1;
  const int32_t sw = words_for(width), ow = words_for((width + 1) / 2);
  for (int32_t y = 0; 2 * y < rows; ++y) {
    const uint32_t* a = in + 2 * y * sw;
    const uint32_t* b = 2 * y + 1 < rows ? a + sw : nullptr;
    for (int32_t k = 0; k < ow; ++k) {
      uint32_t v = 0;
      for (int32_t half = 0; half < 2; ++half) {
        const int32_t s = 2 * k + half;
        const uint32_t w = s < sw ? (a[s] | (b ? b[s] : 0)) : 0;
        const uint32_t packed = uint32_t(kPairs.v[w >> 24] >> 4) << 12 | uint32_t(kPairs.v[(w >> 16) & 0xFF] >> 4) << 8 |
                                uint32_t(kPairs.v[(w >> 8) & 0xFF] >> 4) << 4 | uint32_t(kPairs.v[w & 0xFF] >> 4);
        v |= packed << (half ? 0 : 16);
      }
      out[y * ow + k] = v;
    }
  }
  return 0;
}

int32_t zr_halve_grey(const uint8_t* in, int32_t rows, int32_t width, uint8_t* out) {
  if (!in || !out || rows <= 0 || width <= 0) return -1;
  const int32_t ow = (width + 1) / 2;
  for (int32_t y = 0; 2 * y < rows; ++y)
    for (int32_t x = 0; x < ow; ++x) {
      int32_t sum = 0, n = 0;
      for (int32_t dy = 0; dy < 2 && 2 * y + dy < rows; ++dy)
        for (int32_t dx = 0; dx < 2 && 2 * x + dx < width; ++dx) {
          sum += in[(2 * y + dy) * width + 2 * x + dx];
          ++n;
        }
      out[y * ow + x] = uint8_t(sum / n);
    }
  return 0;
}

int32_t zr_find_in_banks(GlyphBankSet* banks, const uint32_t* image, int32_t rows, int32_t width, int32_t level,
                         GlyphCandidates* out, int16_t* out_class) {
  *out_class = -1;
  const int32_t words = words_for(width);
  if ((rows + 4) * words > kBankWords) return 0;
  uint32_t buffer[2 * kBankWords];
  std::memset(buffer, 0, sizeof buffer);
  std::memcpy(buffer + 2 * words, image, size_t(rows * words) * 4);
  if (bank_find_glyph(banks, buffer, rows + 4, width, level, out, out_class) != 0)
    return zr_report(kZrErrBankLookup);
  return 0;
}

bool zr_spans_read_as_glyphs(const ClassifierData* data) {
  if (!data) return false;
  for (int32_t t = 0; t < data->table_count; ++t)
    if ((data->tables[t].kind & ~3u) == uint32_t(kKindCellPiece)) return false;
  return true;
}

ZrClassifierRun& zr_classifier_run() {
  static ZrClassifierRun run = zr_run_classifier;
  return run;
}

int32_t zr_run_classifier(const AllocatorTable* at, ClassifierData* data, GlyphClassRequest* request,
                          int32_t merge_flag, const uint8_t* grey, const uint32_t* image, int32_t rows, int32_t width,
                          GlyphCandidates* out, int32_t* out_height) {
  GlyphResult r;
  cls_result_clear(&r);
  *out_height = rows;
  if (!data || !request || !image) return zr_report(kZrErrClassifierCall);
  if (grey && merge_flag) {
    if (cls_classify_grid_trim(data, request, kZrGridRows, kZrGridCols, grey, rows, width, &r, out_height) != 0 ||
        cls_drop_filtered_alts(&r) != 0)
      return zr_report(kZrErrClassifierTrim);
  } else if (grey) {
    if (cls_classify_glyph(data, request, kZrGridRows, kZrGridCols, grey, image, rows, width, &r, out_height) != 0)
      return zr_report(kZrErrClassifierCall);
  } else if (merge_flag) {
    if (cls_classify_tables(data, request, kZrGridRows, kZrGridCols, image, rows, width, &r) != 0 ||
        cls_drop_filtered_alts(&r) != 0)
      return zr_report(kZrErrClassifierTrim);
  } else if (cls_classify_glyph_bits(data, request, kZrGridRows, kZrGridCols, 0, 0, image, rows, width, &r) != 0) {
    return zr_report(kZrErrClassifierCall);
  }
  return convert(r, *out_height, width, out);
}

int32_t zr_classify_with_repair(const AllocatorTable* at, ClassifierData* data, const GlyphClassRequest* request,
                                int32_t slant, int32_t line_height, int32_t merge_flag, const uint8_t* grey,
                                const uint32_t* image, int32_t rows, int32_t width, GlyphCandidates* out,
                                int32_t* out_height) {
  (void)slant;
  GlyphClassRequest req = *request;
  if (merge_flag) {
    req.options = uint8_t(req.options & ~kReqAccentSplit);
    req.kind = zr_spans_read_as_glyphs(data) ? int16_t(kFontKindMain) : kKindCellPiece;
  }
  req.size_hint = int16_t(line_height);
  const int32_t words = words_for(width), n = rows * words;
  if (req.options & kReqTransform) {
    Block work(at);
    uint32_t* t = static_cast<uint32_t*>(work.get(4 * n));
    if (!t) return zr_report(kZrErrNoMemory);
    gm_thicken_and_close(image, t, 5, rows, width);
    if (zr_classifier_run()(at, data, &req, merge_flag, grey, t, rows, width, out, out_height) != 0)
      return zr_report(kZrErrClassifierRun);
    return 0;
  }
  if (zr_classifier_run()(at, data, &req, merge_flag, grey, image, rows, width, out, out_height) != 0)
    return zr_report(kZrErrClassifierRun);
  if (!(req.options & kReqRepair) || gm_at_most_half_black(image, rows, width) != 1) return 0;
  // Repair: masked pixels cleared, the glyph dilated, the masked pixels set again in both;
  // the companion min-filtered.
  Block bits(at), grey_copy(at);
  uint32_t* copy = static_cast<uint32_t*>(bits.get(8 * n));
  if (!copy) return zr_report(kZrErrNoMemory);
  uint32_t* repaired = copy + n;
  std::memcpy(copy, image, size_t(n) * 4);
  uint8_t* g = nullptr;
  if (grey) {
    g = static_cast<uint8_t*>(grey_copy.get(rows * width));
    if (!g) return zr_report(kZrErrNoMemory);
    gm_grey_min_filter(grey, g, rows, width);
    gm_clear_masked(copy, grey, rows, width);
  }
  gm_dilate6(copy, repaired, rows, width);
  if (grey) {
    gm_set_masked(copy, grey, rows, width);
    gm_set_masked(repaired, grey, rows, width);
  }
  if (out->count > 0) {
    GlyphCandidates second = *out, first = *out;
    int32_t h2 = rows;
    if (zr_classifier_run()(at, data, &req, merge_flag, g, repaired, rows, width, &second, &h2) != 0)
      return zr_report(kZrErrClassifierRun);
    if (second.count > 0) {
      if (second.score[0] < first.score[0]) *out_height = h2;
      zr_merge_candidates(&first, &second, out);
    }
  } else if (zr_classifier_run()(at, data, &req, merge_flag, g, repaired, rows, width, out, out_height) != 0) {
    return zr_report(kZrErrClassifierRun);
  }
  return 0;
}

namespace {

// Merges `text` into the readings at `score`, drawn over the parts of reading `like`; ahead of
// the readings of the same score when `ahead`, else behind them.
int32_t put_reading(GlyphCandidates* cands, int32_t like, const UCOD* text, int32_t score, bool ahead) {
  GlyphCandidates only, copy = *cands;
  glyph_candidates_clear(&only);
  const int32_t u = cands->start[like];
  int32_t len = 0;
  while (text[len]) ++len;
  if (len >= kCandUnits) return 0;
  for (int32_t k = 0; k < len; ++k) {
    only.text[k] = text[k];
    only.x_offset[k] = cands->x_offset[u];
    only.part_width[k] = cands->part_width[u];
    only.part_top[k] = cands->part_top[u];
    only.part_bottom[k] = cands->part_bottom[u];
  }
  only.count = 1;
  only.score[0] = score;
  only.value[0] = cands->value[like];
  only.extra[0] = cands->extra[like];
  only.extent[0] = cands->extent[like];
  return ahead ? zr_merge_candidates(&only, &copy, cands) : zr_merge_candidates(&copy, &only, cands);
}

}  // namespace

int32_t zr_add_e_for_c(GlyphCandidates* cands, const UCOD* c, const UCOD* e) {
  int32_t ic = -1, ie = -1;
  for (int32_t i = 0; i < cands->count; ++i) {
    if (ic < 0 && text_is(cands, i, c)) ic = i;
    if (ie < 0 && text_is(cands, i, e)) ie = i;
  }
  if (ic < 0) return 0;
  const int32_t s = cands->score[ic] + 1;
  if (ie >= 0) {
    if (cands->score[ie] > cands->score[ic]) cands->score[ie] = s;
    return 0;
  }
  return put_reading(cands, ic, e, s, false);
}

bool zr_slash_by_lean(const uint32_t* image, int32_t rows, int32_t width, int32_t slant, int32_t line_height,
                      GlyphCandidates* cands) {
  static const UCOD kUpright[] = {'1', 'l', 'I', '|', kStrokeCode};
  static const UCOD kSlash[] = {'/', 0};
  if (cands->count == 0) return false;
  bool upright = false;
  for (UCOD u : kUpright) upright = upright || (text_length(cands, 0) == 1 && cands->text[cands->start[0]] == u);
  if (!upright && (!text_is(cands, 0, kSlash) || cands->count == 1)) return false;
  // A comma or an apostrophe leans as a slash does, but stands well under the line's height.
  int32_t first = 0, end = 0;
  if (!zr_ink_row_range(image, rows, width, &first, &end) || 2 * (end - first) < line_height) return false;
  if (!zr_slash_shaped(image, rows, width, slant)) return false;
  GlyphCandidates slash = *cands;
  slash.count = 0;
  if (put_reading(&slash, 0, kSlash, cands->score[0], true) != 0) return false;
  *cands = slash;
  return true;
}

bool zr_i_by_neck(const uint32_t* image, int32_t rows, int32_t width, GlyphCandidates* cands) {
  static const UCOD kI[] = {'i', 0};
  if (cands->count < 2 || text_length(cands, 0) != 1) return false;
  bool stroke = false;
  for (UCOD u : {UCOD('l'), UCOD('I'), UCOD('1'), UCOD('|'), UCOD('['), UCOD(']'), kStrokeCode})
    stroke = stroke || cands->text[cands->start[0]] == u;
  int32_t i = 1;
  while (i < cands->count && !text_is(cands, i, kI)) ++i;
  if (!stroke || i == cands->count || !zr_dot_on_neck(image, rows, width)) return false;
  return put_reading(cands, i, kI, cands->score[0], true) == 0;
}

int32_t zr_classify_glyph(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                          const GlyphClassRequest* request, int32_t slant, int32_t line_height, int32_t merge_flag,
                          const uint8_t* grey, const uint32_t* image, int32_t rows, int32_t width,
                          int32_t reference_size, int16_t* out_class, GlyphCandidates* out, int32_t* first_row,
                          int32_t* end_row) {
  *out_class = -1;
  glyph_candidates_clear(out);
  out->reference_size = reference_size;
  if (width <= 0) return 0;
  int32_t r0 = 0, r1 = 0;
  const uint32_t* img = zr_ink_row_range(image, rows, width, &r0, &r1);
  if (!img) return zr_report(kZrErrBlankGlyph);
  *first_row = r0;
  *end_row = r1;
  int32_t r = r1 - r0, w = width;
  const uint8_t* g = grey ? grey + r0 * width : nullptr;
  if (g && !has_dark(g, r * w)) return 0;
  int32_t words = words_for(w), size = (r + 4) * words;
  // A glyph too large to read (a picture in a text zone) gets no readings; the line goes on.
  if (size > kMaxDispatchWords) return 0;
  if (r < kMinHalvedRows && size > kMaxClassifyWords) return 0;
  Block bits(at), greys(at);
  int32_t level = 0;
  while (r > kMaxClassifyRows || size > kMaxClassifyWords) {
    const int32_t hr = (r + 1) / 2, hw = (w + 1) / 2;
    uint32_t* hb = static_cast<uint32_t*>(bits.get(4 * hr * words_for(hw)));
    if (!hb) return zr_report(kZrErrNoMemory);
    zr_halve_bitmap(img, r, w, hb);
    img = hb;
    if (g) {
      uint8_t* hg = static_cast<uint8_t*>(greys.get(hr * hw));
      if (!hg) return zr_report(kZrErrNoMemory);
      zr_halve_grey(g, r, w, hg);
      g = hg;
    }
    r = hr;
    w = hw;
    ++level;
    words = words_for(w);
    size = (r + 4) * words;
  }
  glyph_candidates_clear(out);
  out->reference_size = reference_size;
  if (!merge_flag && banks && zr_find_in_banks(banks, img, r, w, level, out, out_class) != 0)
    return zr_report(kZrErrDispatchBanks);
  // A learnt touching pair is read afresh too: the bank may hold its near twin (italic "gu"
  // taken for a learnt "gn"): the fresh reading stands when it is none, or that pair's twin
  // (the same first letter, another second one); otherwise the learnt one does.
  GlyphCandidates learnt;
  int16_t learnt_class = -1;
  const bool pair = out->count > 0 && zr_touching_pair(out->text + out->start[0]);
  if (pair) {
    learnt = *out;
    learnt_class = *out_class;
    glyph_candidates_clear(out);
    out->reference_size = reference_size;
    *out_class = -1;
  }
  if (out->count == 0) {
    int32_t h = r;
    if (zr_classify_with_repair(at, data, request, slant, line_height, merge_flag, g, img, r, w, out, &h) != 0)
      return zr_report(kZrErrDispatchClassify);
    if (out->count > 0) {
      static const UCOD kC[] = {'c', 0}, kE[] = {'e', 0}, kJ[] = {'j', 0};
      zr_add_e_for_c(out, kC, kE);
      // A j without a dot over its stem (ink rows unbroken) is an italic f whose hook and tail
      // lean like a j's ("of" read "oj" in an old-style italic).
      if (text_is(out, 0, kJ) && zr_unbroken_ink_rows(img, r, w)) out->text[out->start[0]] = 'f';
      // An f drawn as a t (no hook at the top, a foot hooked to the right): the old-style italic
      // t, whose short bar and leaning stem the classes of f take in, poorly ("fo" for "to").
      // Its shape makes it a fair reading, which a span joining it to the next letter must beat
      // ("ti" read as one u).
      static const UCOD kF[] = {'f', 0};
      if (text_is(out, 0, kF) && zr_t_shaped(img, r, w)) {
        out->text[out->start[0]] = 't';
        out->score[0] = std::min(out->score[0], kZrPoorReading - 1);
      }
      // A round reading (0, o, O) of a glyph open at the top is the italic v drawn round at its
      // foot ("archi0e"): v follows it, for the words to choose.
      static const UCOD kRound[][2] = {{'0', 0}, {'o', 0}, {'O', 0}}, kV[] = {'v', 0};
      for (const auto& round : kRound)
        if (text_is(out, 0, round) && zr_open_top(img, r, w)) {
          zr_add_e_for_c(out, round, kV);
          break;
        }
      *end_row += h - r;
    }
    if (level == 0 && !merge_flag) unread_dash(img, r, w, line_height, out);
  }
  if (pair && out->count > 0 && !zr_twin_pairs(out->text + out->start[0], learnt.text + learnt.start[0])) {
    *out = learnt;
    *out_class = learnt_class;
  }
  if (zr_slash_by_lean(img, r, w, slant, line_height, out)) *out_class = -1;
  if (zr_i_by_neck(img, r, w, out)) *out_class = -1;
  return 0;
}

int32_t zr_classify_piece(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                          const GlyphClassRequest* request, int32_t slant, int32_t line_height, int32_t merge_flag,
                          const uint8_t* grey, const uint32_t* image, int32_t rows, int32_t width,
                          int32_t reference_size, PieceCandidate* piece) {
  piece->bank_class = -1;
  glyph_candidates_clear(&piece->readings);
  piece->readings.reference_size = reference_size;
  piece->score = 255;
  piece->top = 0;
  piece->bottom = int16_t(rows);
  if (width <= 0) return 0;
  int32_t r0 = 0, r1 = rows;
  if (zr_classify_glyph(at, banks, data, request, slant, line_height, merge_flag, grey, image, rows, width,
                        reference_size, &piece->bank_class, &piece->readings, &r0, &r1) != 0)
    return -1;
  trim_speck(image, width, piece->readings, &r0, &r1);
  // The rows [top, end) alone (or `cleaned`, those rows made over) read again; their reading
  // replaces the piece's when it scores well and, with `want` set, is that one letter, and
  // is none of the letters `refused`. 0 or -1.
  const auto reread = [&](int32_t top, int32_t end, UCOD want, const char* refused = nullptr,
                          const uint32_t* cleaned = nullptr, int32_t cols = 0) {
    GlyphCandidates body;
    int16_t body_class = -1;
    int32_t s0 = 0, s1 = 0;
    const uint8_t* g = grey && !cleaned ? grey + top * width : nullptr;
    if (zr_classify_glyph(at, banks, data, request, slant, line_height, merge_flag, g,
                          cleaned ? cleaned : image + top * words_for(width), end - top, cols > 0 ? cols : width,
                          reference_size,
                          &body_class, &body, &s0, &s1) != 0)
      return -1;
    const UCOD* t = body.text + body.start[0];
    const bool refuse = refused && t[0] != 0 && t[0] < 128 && t[1] == 0 && std::strchr(refused, char(t[0]));
    if (body.count > 0 && body.score[0] < kZrPoorReading && (want == 0 || (t[0] == want && t[1] == 0)) && !refuse) {
      piece->readings = body;
      piece->bank_class = body_class;
      r0 = top + s0;
      r1 = top + s1;
    }
    return 0;
  };
  // A poor reading, or none, of a glyph with a speck apart below its body (an o with dirt
  // under it read as a 9: "P9sting", an m with dirt under it read as nothing): the body
  // alone is read again, and its reading is taken when it scores well. Dirt is a blob under
  // part of the body; a stroke under half its width or more is the glyph's own (the bar
  // under the raised o of a number sign). Not a speck above: that may be the dot of an i in
  // a piece of two letters ("ri" read badly, whose r and dotless i read well as an n). A
  // well read glyph keeps its parts (a colon's dots).
  int32_t b0 = 0, b1 = 0;
  if ((piece->readings.count == 0 || piece->readings.score[0] >= kZrPoorReading) &&
      speck_apart(image, width, r0, r1, &b0, &b1, kPoorSpeckShare) && b0 == r0 &&
      2 * ink_columns(image, width, b1, r1) < ink_columns(image, width, b0, b1) && reread(b0, b1, 0) != 0)
    return -1;
  // A glyph read fairly as b, d, h or k whose ascender is a speck apart above its body, on
  // the ascender's side (dirt over an o read as b: "bu"): their ascender is a stem joined
  // to the bowl or arch, never a blob across empty rows, so the body alone is read again
  // and its reading taken when it scores well. A dot elsewhere, or a poor reading, may be
  // the dot of an i in a piece of two letters ("ri" read as h), and so is one over a body
  // that reads as n, m, r or u ("ri" read as d).
  if (zr_ascender_letter(piece->readings) && piece->readings.score[0] < kZrPoorReading &&
      speck_apart(image, width, r0, r1, &b0, &b1, kPoorSpeckShare) && b1 == r1 &&
      on_ascender_side(image, width, r0, b0, piece->readings) && reread(b0, b1, 0, "nmru") != 0)
    return -1;
  // An accented letter whose mark is a speck (dirt over an e read as è): the body alone is
  // read again, and its reading taken when it is the base letter, well read.
  UCOD base = 0;
  if (speck_for_mark(image, width, piece->readings, r0, r1, &base, &b0) && reread(b0, r1, base) != 0) return -1;
  // A poor reading, or none, of a glyph with dirt joined to it (a p with a blob on it read
  // as nothing: "des ages"): the glyph without the dirt is read again, and its reading
  // taken when it scores well.
  uint32_t clean[kBlobRows * kBlobWords];
  if ((piece->readings.count == 0 || piece->readings.score[0] >= kZrPoorReading) &&
      without_blob(at, image, width, r0, r1, clean) && reread(r0, r1, 0, nullptr, clean) != 0)
    return -1;
  // A letter read poorly whose foot has a flick to the right the data does not know (the
  // exit stroke of an italic a, which a cut then took for a comma: "pa,quet", or worse):
  // the glyph without the flick is read again, and its reading taken when it is that letter
  // well read, or a letter well read where the whole read nothing.
  if (piece->readings.count == 0 || piece->readings.score[0] >= kZrFairReading) {
    const UCOD* t = piece->readings.text + piece->readings.start[0];
    const bool letter = piece->readings.count > 0 && t[1] == 0 && zr_letter_code(t[0]);
    int32_t cols = -1;
    if (letter || piece->readings.count == 0) {
      cols = without_foot_flick(at, image, width, r0, r1, 0, clean);
      if (cols < 0) cols = without_foot_flick(at, image, width, r0, r1, 1, clean);
    }
    if (cols > 0) {
      const GlyphCandidates whole = piece->readings;
      const int16_t whole_class = piece->bank_class;
      const int32_t w0 = r0, w1 = r1;
      if (reread(r0, r1, letter ? t[0] : 0, nullptr, clean, cols) != 0) return -1;
      const UCOD* n = piece->readings.text + piece->readings.start[0];
      if (piece->readings.score[0] >= kZrFairReading || n[1] != 0 || !zr_letter_code(n[0]) ||
          (whole.count > 0 && piece->readings.score[0] >= whole.score[0])) {
        piece->readings = whole;
        piece->bank_class = whole_class;
        r0 = w0;
        r1 = w1;
      }
    }
  }
  piece->top = int16_t(r0);
  piece->bottom = int16_t(r1);
  piece->score = piece->readings.score[0];
  return 0;
}

int32_t zr_classify_window(const AllocatorTable* at, const RecognitionParams* params, uint8_t* grey,
                           uint32_t* image, int32_t rows, int32_t width, int32_t* left, int32_t* end,
                           int32_t* first_row, int32_t* end_row, int32_t n, int32_t* count, UCOD* codes,
                           uint8_t* scores) {
  *count = 0;
  if (codes) codes[0] = 0;
  if (scores) scores[0] = 255;
  if (!params || !image || rows <= 0 || width <= 0) return -1;
  GlyphClassRequest req;
  std::memset(&req, 0, sizeof req);
  req.options = 17;
  req.tree_budget = 2;
  switch (params->recognition_mode) {
    case 1:
    case 17: req.options = 3; break;
    case 8: req = {33, 0, 0, 0, 5, 1, 0, 0, 0, 0, 0, 0}; break;
    case 9: req = {33, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0}; break;
    case 12: req.options = 1; break;
    case 15:
      req.options = 1;
      req.tree_budget = 4;
      break;
    case 18: req.options = 19; break;
    default: break;
  }
  const int32_t words = words_for(width), row_length = 32 * words;
  if (grey) {
    int32_t t, a, w;
    zr_normalise_grey(grey, rows, row_length, 0, row_length, image, 4 * words, &t, &a, &w);
  }
  for (int32_t y = 0; y < rows; ++y) std::reverse(image + y * words, image + (y + 1) * words);
  int32_t l = 0, e = 0, cw = 0;
  if (zr_ink_column_range(image, rows, width, &l, &e) != 0) return -1;
  zr_crop_columns(l, e, image, rows, width, image, &cw);
  if (grey) {
    int32_t gw = 0;
    zr_crop_grey_columns(l, e, grey, rows, row_length, grey, &gw);
    const int32_t cwords = words_for(cw);
    bool dark_ink = false;
    for (int32_t y = 0; y < rows && !dark_ink; ++y)
      for (int32_t x = 0; x < cw && !dark_ink; ++x)
        dark_ink = grey[y * cw + x] < 128 && glyph_bits::get_pixel(image + y * cwords, x);
    if (!dark_ink) return 0;
  }
  *left = l;
  *end = e;
  GlyphCandidates c;
  int16_t cls = -1;
  if (zr_classify_glyph(at, nullptr, params->classifier_data, &req, 0, rows, 0, grey, image, rows, cw, cw, &cls, &c,
                        first_row, end_row) != 0)
    return -1;
  *count = std::min(n, c.count);
  for (int32_t i = 0; i < *count; ++i) {
    codes[i] = c.text[c.start[i]];
    scores[i] = uint8_t(c.score[i]);
  }
  return 0;
}
