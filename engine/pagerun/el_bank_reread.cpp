// Glyph classes read again by the page's own sure glyphs.
//
// A face the classifier reads wrongly is read wrongly the same way all through its page (a g
// whose tail is faint read as a, "staffina"), and the page's glyph bank gathers those glyphs
// into classes whose words the lexicon does not know. The same page mostly prints the letter
// well elsewhere, and there the bank holds a class read surely: its words confirm it. Every
// class read as one small letter whose words mostly fail is compared with the page's sure
// classes of other letters: their bank images, of nearly the same height and width, are laid
// on a coarse grid of their own size each and the share of ink they do not have in common is
// measured. The letters of the sure classes that look alike are tried on the class's words, and
// one that makes most of them lexicon words, clearly more than the class's own reading and
// than any other such letter, is given to the class. The image match keeps the lexicon from
// choosing freely: only a letter the page itself prints in a like shape is tried. Strokes (i,
// l) are left to the rules that read a stroke by its place, and letters with a mark to the
// rules of marks.
#include "engine/pagerun/el_bank_reread.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/pagerun/el_page_letter.h"
#include "engine/pagerun/el_page_sure.h"
#include "engine/pagerun/el_page_words.h"

namespace {

constexpr int32_t kGridRows = 12, kGridCols = 12;  // cells of the compared images
constexpr int32_t kNearGlyph = 550;                // distance of images of one shape, at most

using Grid = std::array<int32_t, kGridRows * kGridCols>;

bool usable(const GlyphImage& g) { return g.rows && g.height > 0 && g.width > 0; }

bool near_size(int32_t a, int32_t b) { return 4 * std::abs(a - b) <= std::max(a, b); }

// Ink of each grid cell, in parts of 1024 of the cell; false when the image holds no ink.
bool grid_of(const GlyphImage& g, Grid* grid) {
  grid->fill(0);
  Grid area{};
  const int32_t words = (g.width + 31) / 32;
  int32_t total = 0;
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width; ++x) {
      const int32_t cell = (y * kGridRows / g.height) * kGridCols + x * kGridCols / g.width;
      ++area[cell];
      if (bank_get_u32(g.rows + 4 * (y * words + x / 32)) & (0x80000000u >> (x % 32))) ++(*grid)[cell], ++total;
    }
  for (int32_t i = 0; i < kGridRows * kGridCols; ++i) (*grid)[i] = area[i] ? (*grid)[i] * 1024 / area[i] : 0;
  return total > 0;
}

// The entry's glyph rows: behind the header, past the two blank rows above the glyph.
GlyphImage image_of(const uint8_t* e) {
  GlyphImage g;
  if (!e) return g;
  const int32_t height = bank_get_i16(e + kEntryHeight), width = bank_get_u16(e + kEntryWidth);
  if (height <= 0 || width <= 0 || bank_entry_data_bytes(height + 4, width) > kEntryMaxData) return g;
  g.rows = e + kEntryHeaderSize + 2 * ((width + 31) / 32) * 4;
  g.height = height;
  g.width = width;
  return g;
}

// The class's reading when it is one small letter read well, neither a stroke nor a letter
// with a mark (the coarse grid cannot tell one mark from another); 0 otherwise.
UCOD small_letter(DecisionContext* ctx, const uint8_t* e) {
  if (!e || el_alt_count(e) == 0 || el_cur_score(e) >= kPageLetterDoubtScore) return 0;
  const UCOD* t = el_alt_text(ctx, e, el_cur_alt(e));
  if (!t || !t[0] || t[1] || !(dec_char_class(ctx, t[0]) & kCcLower) || t[0] == 'i' || t[0] == 'l') return 0;
  return dec_base_letter(ctx, t[0]) ? 0 : t[0];
}

}  // namespace

int32_t el_glyph_distance(const GlyphImage& a, const GlyphImage& b) {
  if (!usable(a) || !usable(b) || !near_size(a.height, b.height) || !near_size(a.width, b.width)) return -1;
  Grid ga, gb;
  if (!grid_of(a, &ga) || !grid_of(b, &gb)) return -1;
  int64_t diff = 0, most = 0;
  for (int32_t i = 0; i < kGridRows * kGridCols; ++i) {
    diff += std::abs(ga[i] - gb[i]);
    most += std::max(ga[i], gb[i]);
  }
  return most ? static_cast<int32_t>(diff * 1000 / most) : 1000;
}

void el_reread_by_page_glyphs(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  if (!ctx->state->lexicon_count) return;
  std::vector<int16_t> ids;
  const int32_t top_id = el_class_ids(&ids);
  if (top_id < 0) return;
  std::vector<std::vector<int32_t>> where;
  const std::vector<PageWord> words = el_page_words(ctx, p, end, top_id, &where);
  // The page's sure small letters, each with the image of its class in the most words.
  struct Sure {
    UCOD letter;
    GlyphImage image;
    size_t uses;
  };
  std::vector<Sure> sure;
  std::vector<char> is_sure(top_id + 1, 0);
  for (int16_t id : ids) {
    if (id < 0 || id > top_id || static_cast<int32_t>(where[id].size()) < kPageSureWords) continue;
    const uint8_t* e = el_get(id);
    const UCOD letter = small_letter(ctx, e);
    const GlyphImage image = image_of(e);
    if (!letter || !usable(image)) continue;
    const int32_t own = el_words_made(ctx, words, where[id], id, nullptr);
    if (own < kPageSureWords || 2 * own < static_cast<int32_t>(where[id].size())) continue;
    is_sure[id] = 1;
    auto s = std::find_if(sure.begin(), sure.end(), [&](const Sure& x) { return x.letter == letter; });
    if (s == sure.end()) sure.push_back({letter, image, where[id].size()});
    else if (where[id].size() > s->uses) *s = {letter, image, where[id].size()};
  }
  if (sure.empty()) return;
  for (int16_t id : ids) {
    if (id < 0 || id > top_id || is_sure[id] || where[id].size() < 2) continue;
    uint8_t* e = el_get(id);
    const UCOD letter = small_letter(ctx, e);
    const GlyphImage image = image_of(e);
    if (!letter || !usable(image)) continue;
    // The other letters whose sure glyphs look like the class's (before the lexicon, which
    // costs more).
    std::vector<UCOD> alike;
    for (const Sure& s : sure) {
      const int32_t d = s.letter == letter ? -1 : el_glyph_distance(image, s.image);
      if (d >= 0 && d <= kNearGlyph) alike.push_back(s.letter);
    }
    if (alike.empty()) continue;
    const int32_t n = static_cast<int32_t>(where[id].size());
    const int32_t own = el_words_made(ctx, words, where[id], id, nullptr);
    if (2 * own >= n) continue;
    UCOD best = 0;
    int32_t h = 0, h2 = 0;
    for (const UCOD a : alike) {
      const UCOD t[2] = {a, 0};
      const int32_t made = el_words_made(ctx, words, where[id], id, t);
      if (made > h) h2 = h, h = made, best = a;
      else h2 = std::max(h2, made);
    }
    if (h < 3 || 2 * h < n || h <= 2 * own || 2 * h2 >= h) continue;
    const UCOD text[2] = {best, 0};
    el_settle_class(ctx, e, text);
  }
}
