// Glyph banks on rendered glyphs: one font at one size with scan noise, learnt once, and
// the glyphs of a real page cut out by connected components.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>  // getpid: scratch files of concurrent test runs apart

#include "engine/testing/error_capture.h"
#include "engine/zonereader/bank_entries.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/glyph_art.h"
#include "testing/missing.h"

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// l, I, 0 and 1 are left out; each of the 58 characters listed must end up in a class of its own.
const char kLetters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNOPQRSTUVWXYZ23456789";

// A glyph rendered without anti-aliasing, cut to its bitmap box.
ArtGlyph render(FT_Face face, char ch) {
  ArtGlyph g;
  if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return g;
  // FreeType packs monochrome bitmaps 8 pixels to a byte with the leftmost in the high bit, and
  // pitch is the length of a row in bytes. The image moves down by two rows because the glyph
  // keeps two margin rows above and below.
  const FT_Bitmap& b = face->glyph->bitmap;
  g = blank(static_cast<int32_t>(b.rows), static_cast<int32_t>(b.width));
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < b.width; ++c)
      if (b.buffer[r * b.pitch + c / 8] & (0x80 >> (c % 8))) g.set(static_cast<int32_t>(r) + 2, static_cast<int32_t>(c), true);
  return g;
}

// Positions outside read as white, so black pixels at the left and right border count as outline.
bool pixel(const ArtGlyph& g, int32_t r, int32_t c) {
  if (r < 0 || c < 0 || r >= g.rows || c >= g.width) return false;
  return (g.data[r * glyph_words(g.width) + c / 32] >> (31 - c % 32)) & 1u;
}

// Scan noise: pixels on the outline flip with probability 1/8.
ArtGlyph noisy(const ArtGlyph& g, uint32_t seed) {
  // Outline tests read the untouched g, so one flip cannot create further edges and spread.
  ArtGlyph n = g;
  // State of a xorshift generator. It advances for every pixel visited, edge or not, so a seed
  // gives the same random sequence wherever the outline runs.
  uint32_t x = seed * 2654435761u + 7;
  for (int32_t r = 2; r < g.rows - 2; ++r)
    for (int32_t c = 0; c < g.width; ++c) {
      const bool v = pixel(g, r, c);
      const bool edge = pixel(g, r - 1, c) != v || pixel(g, r + 1, c) != v || pixel(g, r, c - 1) != v ||
                        pixel(g, r, c + 1) != v;
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      if (edge && (x & 7) == 0) n.set(r, c, !v);
    }
  return n;
}

// Builds a recognition result with ch as its single candidate. Heights leave out the four margin
// rows, and widths must fit in a byte.
GlyphCandidates reading(char ch, const ArtGlyph& g) {
  GlyphCandidates c;
  glyph_candidates_clear(&c);
  c.count = 1;
  c.text[0] = static_cast<UCOD>(ch);
  c.score[0] = 10;
  c.part_width[0] = static_cast<uint8_t>(g.width);
  c.part_bottom[0] = static_cast<uint8_t>(g.rows - 4);
  c.extent[0] = g.rows - 4;
  c.reference_size = g.width;
  return c;
}

// Gives each test a fresh bank set, made current, with an open page. Teardown runs in reverse: the
// page is closed before the set is destroyed, and the host is removed last.
class Rendered : public ::testing::Test {
 protected:
  void SetUp() override {
    banktest::start(banktest::heap_cells());
    set = bank_set_create(banktest::heap_cells());
    ASSERT_NE(set, nullptr);
    bank_set_current(set);
    ASSERT_EQ(bank_open_page(set), 0);
  }
  void TearDown() override {
    EXPECT_EQ(bank_close_page(set), 0);
    EXPECT_EQ(bank_set_destroy(banktest::heap_cells(), set), 0);
    bank_host_install(nullptr);
  }
  // Looks the glyph up first and adds it only when no class was found, so a known glyph keeps its
  // class. Works on a copy; the caller's glyph stays unchanged.
  int16_t learn(ArtGlyph g, GlyphCandidates* c) {
    int16_t id = -1;
    EXPECT_EQ(bank_find_glyph(set, g.image(), g.rows, g.width, 0, c, &id), 0);
    if (id < 0) {
      EXPECT_EQ(bank_find_or_add_glyph(set, g.image(), g.rows, g.width, 0, c, &id), 0);
    }
    return id;
  }
  // Text of the first candidate, read up to a zero or the end of the buffer. A failed lookup gives
  // a question mark, which matches none of the learnt letters.
  std::u16string class_text(int16_t id) {
    int16_t bank = -1, entry = -1;
    GlyphCandidates c;
    if (bank_classes_lookup(set, id, &bank, &entry) != 0 || bank_read_class(set->banks, bank, entry, &c) != 0)
      return u"?";
    std::u16string s;
    for (int32_t i = c.start[0]; i < kCandUnits && c.text[i]; ++i) s += static_cast<char16_t>(c.text[i]);
    return s;
  }
  zeltest::ErrorCapture errors;
  GlyphBankSet* set = nullptr;
};

TEST_F(Rendered, NoisyGlyphsOfOneFontFindTheirClass) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  if (FT_New_Face(lib, kFont, 0, &face) != 0) GLYPH_MISSING() << "no font " << kFont;
  // Width 0 lets FreeType use the height for both, so the font is rendered at 32 pixels per em.
  FT_Set_Pixel_Sizes(face, 0, 32);
  std::map<char, int16_t> cls;
  std::map<char, ArtGlyph> clean;
  for (const char* p = kLetters; *p; ++p) {
    clean[*p] = render(face, *p);
    GlyphCandidates c = reading(*p, clean[*p]);
    cls[*p] = learn(clean[*p], &c);
    ASSERT_GE(cls[*p], 0) << *p;
  }
  // Different letters never share a class.
  std::map<int16_t, char> owner;
  for (auto& [ch, id] : cls) {
    EXPECT_EQ(owner.count(id), 0u) << ch << " shares a class with " << owner[id];
    owner[id] = ch;
  }
  // Noisy copies: found again in their letter's class, or learnt as a new class that
  // reads the same letter (near-identical glyphs), never another letter's.
  int32_t copies = 0, same = 0;
  for (const char* p = kLetters; *p; ++p)
    for (uint32_t s = 1; s <= 6; ++s) {
      // The seeds do not overlap between letters: a, code 97, uses 9701 to 9706 and b 9801 to
      // 9806.
      ArtGlyph n = noisy(clean[*p], s + 100 * static_cast<uint32_t>(*p));
      GlyphCandidates c = reading(*p, n);
      const int16_t id = learn(n, &c);
      ASSERT_GE(id, 0);
      ++copies;
      same += id == cls[*p];
      EXPECT_EQ(class_text(id), std::u16string(1, static_cast<char16_t>(*p))) << *p;
    }
  // Each clean glyph looked up again without a reading gets its own class and letter.
  for (const char* p = kLetters; *p; ++p) {
    // This runs after the noisy copies were learnt, so it also shows that what they added to the
    // index did not cut the clean glyphs off from their classes.
    ArtGlyph g = clean[*p];
    int16_t id = -1;
    ASSERT_EQ(bank_find_glyph_plain(set, g.image(), g.rows, g.width, 0, &id), 0);
    EXPECT_EQ(id, cls[*p]) << *p;
  }
  uint16_t classes = 0;
  bank_class_count(&classes);
  std::cout << "rendered: " << copies << " noisy copies, " << same << " found in their letter's class, "
            << classes << " classes for " << sizeof kLetters - 1 << " letters\n";
  // With 58 letters and 6 copies each, at least 174 of 348 copies must land in the original class.
  EXPECT_GE(same * 2, copies);
  EXPECT_TRUE(errors.reports().empty());
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// A page of the corpus, read with netpbm, its connected components learnt as glyphs.
TEST_F(Rendered, CorpusPageClasses) {
  const char* src = std::getenv("GLYPHORA_CORPUS_PAGE");
  std::string page = src ? src : "/work/shared/corpus/p01.tif";
  std::string pbm = testing::TempDir() + "bank_page." + std::to_string(getpid()) + ".pbm";
  if (std::system(("tifftopnm '" + page + "' > '" + pbm + "' 2>/dev/null").c_str()) != 0)
    GLYPH_MISSING() << "page not readable: " << page;
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  int32_t cols = 0, rows = 0;
  in >> magic >> cols >> rows;
  // A single whitespace byte separates the header from the pixel data; left unread, it would shift
  // the image by 8 pixels.
  in.get();
  ASSERT_EQ(magic, "P4");
  // P4 rows are padded to whole bytes, with 1 for black and the leftmost pixel in the high bit.
  const int32_t bpr = (cols + 7) / 8;
  std::vector<uint8_t> bits(static_cast<size_t>(bpr) * rows);
  in.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
  auto black = [&](int32_t r, int32_t c) { return (bits[r * bpr + c / 8] >> (7 - c % 8)) & 1; };
  std::vector<int32_t> label(static_cast<size_t>(cols) * rows, 0);
  std::vector<int32_t> stack;
  int32_t glyphs = 0, next = 0;
  int16_t highest = -1;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      if (!black(r, c) || label[r * cols + c]) continue;
      ++next;
      int32_t r0 = r, r1 = r, c0 = c, c1 = c;
      std::vector<int32_t> pixels;
      stack.assign(1, r * cols + c);
      // Marked when pushed, not when popped, so no pixel enters the stack twice.
      label[r * cols + c] = next;
      while (!stack.empty()) {
        const int32_t p = stack.back();
        stack.pop_back();
        pixels.push_back(p);
        const int32_t y = p / cols, x = p % cols;
        r0 = std::min(r0, y), r1 = std::max(r1, y), c0 = std::min(c0, x), c1 = std::max(c1, x);
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t yy = y + dy, xx = x + dx;
            if (yy < 0 || xx < 0 || yy >= rows || xx >= cols || !black(yy, xx) || label[yy * cols + xx]) continue;
            label[yy * cols + xx] = next;
            stack.push_back(yy * cols + xx);
          }
      }
      const int32_t h = r1 - r0 + 1, w = c1 - c0 + 1;
      // Components over 80 pixels in either direction or with fewer than 3 pixels are not learnt.
      // Their labels stay set, so they are not traced again.
      if (h > 80 || w > 80 || pixels.size() < 3) continue;
      ArtGlyph g = blank(h, w);
      for (int32_t p : pixels) g.set(p / cols - r0 + 2, p % cols - c0, true);
      GlyphCandidates none;
      glyph_candidates_clear(&none);
      none.reference_size = w;
      const int16_t id = learn(g, &none);
      if (id < 0) continue;
      ++glyphs;
      highest = std::max(highest, id);
    }
  std::cout << "page " << page << ": " << glyphs << " glyphs, " << highest + 1 << " classes, "
            << bank_count_get(set) << " banks\n";
  EXPECT_GT(glyphs, 1000);
  // Takes class numbers as running up from 0. For 1500 glyphs fewer than 500 classes are allowed,
  // which fails if too few glyphs are recognised as repeats.
  EXPECT_LT(highest + 1, glyphs / 3);
  EXPECT_TRUE(errors.reports().empty());
  std::remove(pbm.c_str());
}

}  // namespace
