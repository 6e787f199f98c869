// Split of wide glyphs into learnt shapes: the image helpers of the search, the refusals of
// the entry, and touching pairs of hand-drawn letters split into the entries bank 0 learnt.
#include "engine/zonereader/zr_split.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/glyph_art.h"

using zeltest::MovingAllocator;

namespace {

using namespace art_letters;

// Letters side by side, `gap` columns apart (0: touching), bottoms aligned.
std::vector<std::string> side_by_side(const std::vector<std::vector<std::string>>& letters, int32_t gap = 0) {
  std::vector<std::string> out(letters[0].size());
  for (size_t k = 0; k < letters.size(); ++k)
    for (size_t r = 0; r < out.size(); ++r) out[r] += (k ? std::string(static_cast<size_t>(gap), '.') : "") + letters[k][r];
  return out;
}

GlyphCandidates reading(char16_t ch) {
  GlyphCandidates c;
  glyph_candidates_clear(&c);
  c.count = 1;
  c.text[0] = ch;
  c.score[0] = 10;
  return c;
}

class SplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    banktest::start(MovingAllocator::table());
    set = bank_set_create(MovingAllocator::table());
    ASSERT_NE(set, nullptr);
    bank_set_current(set);
    ASSERT_EQ(bank_open_page(set), 0);
  }
  void TearDown() override {
    EXPECT_EQ(bank_close_page(set), 0);
    EXPECT_EQ(bank_set_destroy(MovingAllocator::table(), set), 0);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    bank_host_install(nullptr);
  }
  // Learns a clean glyph into bank 0 (the only bank of the page so far).
  void learn(const std::vector<std::string>& lines, char16_t ch) {
    ArtGlyph g = art(lines);
    GlyphCandidates c = reading(ch);
    int16_t id = -1;
    ASSERT_EQ(bank_find_glyph(set, g.image(), g.rows, g.width, 0, &c, &id), 0);
    ASSERT_EQ(id, -1);
    ASSERT_EQ(bank_find_or_add_glyph(set, g.image(), g.rows, g.width, 0, &c, &id), 0);
    ASSERT_GE(id, 0);
  }
  GlyphSplit split(const std::vector<std::string>& lines, int32_t* rc = nullptr) {
    ArtGlyph g = art(lines);
    GlyphSplit s{};
    const int32_t r = gm_split_wide_glyph(set, g.image(), g.rows, g.width, &s);
    if (rc) *rc = r;
    else EXPECT_EQ(r, 0);
    return s;
  }
  char16_t letter(int16_t entry) {
    GlyphCandidates c;
    EXPECT_EQ(gm_read_shape_class(set, entry, &c), 0);
    return static_cast<char16_t>(c.text[c.start[0]]);
  }
  zeltest::ErrorCapture errors;
  GlyphBankSet* set = nullptr;
};

}  // namespace

TEST(SplitHelpers, FirstBlackPixelByBisection) {
  struct Case {
    uint32_t word;
    int32_t position;
  } cases[] = {{0x80000000u, 0}, {0x00000001u, 31}, {0x00F00000u, 8}, {0x40000001u, 1}, {0x00010000u, 15}};
  for (const Case& c : cases) {
    int32_t p = -1;
    EXPECT_EQ(gm_first_black_pixel(c.word, &p), 0);
    EXPECT_EQ(p, c.position) << std::hex << c.word;
  }
  int32_t p = 77;
  gm_first_black_pixel(0, &p);
  EXPECT_EQ(p, 77);  // no black pixel: unchanged
}

TEST(SplitHelpers, TruncateCutAndTrim) {
  // 40 columns: a bar in columns 30-35, across the word boundary; one ink row, row 4.
  ArtGlyph g = blank(3, 40);
  for (int32_t c = 30; c < 36; ++c) g.set(3, c, true);
  GlyphShape s = g.shape();
  int32_t col = -1;
  EXPECT_EQ(gm_left_ink_column(g.image(), &s, &col), -1);  // row 2 is blank
  // The right part from column 32 moves whole words: its first word is the source's word 1.
  std::vector<uint32_t> dest(static_cast<size_t>(2 * s.rows));
  GlyphShape rs;
  gm_cut_right_part(32, g.image(), &s, dest.data(), &rs);
  EXPECT_EQ(rs.width, 8);
  EXPECT_EQ(rs.words, 1);
  EXPECT_EQ(dest[3], g.image()[3 * 2 + 1]);
  EXPECT_EQ(rs.data_length, s.rows * 8);
  // From column 30: pixels 30-35 land in columns 0-5.
  gm_cut_right_part(30, g.image(), &s, dest.data(), &rs);
  EXPECT_EQ(dest[3], 0xFC000000u);
  // Trim: one blank row above and below the ink go; two margins stay.
  int32_t above = 5, below = 7;
  GlyphShape ts = s;
  uint32_t* t = gm_trim_blank_rows(g.image(), &ts, &above, &below);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(above, 6);
  EXPECT_EQ(below, 8);
  EXPECT_EQ(ts.rows, 5);
  EXPECT_EQ(t, g.image() + 2);
  EXPECT_EQ(t[2 * 2 + 0], 0x00000003u);  // row 2 of the trimmed image is the ink row
  EXPECT_EQ(ts.data_length, 5 * 2 * 8);
  // Truncated to 31 columns: one word a row, image then mask packed.
  ArtGlyph h = art(kH);
  for (int32_t r = 0; r < h.rows; ++r) h.mask()[r] = 0x12345678u + static_cast<uint32_t>(r);
  GlyphShape hs = h.shape();
  gm_truncate_width(6, h.image(), &hs);
  EXPECT_EQ(hs.width, 6);
  EXPECT_EQ(hs.words, 1);
  EXPECT_EQ(gm_left_ink_column(h.image(), &hs, &col), 0);
  EXPECT_EQ(col, 0);
  // Blank within the width but ink beyond it: trimmed away.
  ArtGlyph w = art({"......##", "........", "#......."});
  GlyphShape wsh = w.shape();
  wsh.width = 4;
  above = below = 0;
  ASSERT_NE(gm_trim_blank_rows(w.image(), &wsh, &above, &below), nullptr);
  EXPECT_EQ(above, 2);
  EXPECT_EQ(wsh.rows, 5);
}

TEST_F(SplitTest, TouchingPairSplitsIntoItsLearntShapes) {
  learn(kL, 'L');
  learn(kO, 'O');
  learn(kH, 'H');
  const GlyphSplit s = split(side_by_side({kL, kO}));
  ASSERT_EQ(s.count, 2);
  EXPECT_EQ(letter(s.entry[1]), u'L');  // the leftmost piece has the last index
  EXPECT_EQ(letter(s.entry[0]), u'O');
  EXPECT_EQ(s.width[1], 10);            // its cut column
  EXPECT_EQ(s.width[0], 10);            // the rest's width
  EXPECT_EQ(s.above[0], 0);
  EXPECT_EQ(s.below[1], 0);
  EXPECT_GE(s.matches, 2);

  const GlyphSplit t = split(side_by_side({kH, kO, kL}));
  ASSERT_EQ(t.count, 3);
  EXPECT_EQ(letter(t.entry[2]), u'H');
  EXPECT_EQ(letter(t.entry[1]), u'O');
  EXPECT_EQ(letter(t.entry[0]), u'L');
  EXPECT_TRUE(errors.reports().empty()) << errors.reports()[0].code;
}

TEST_F(SplitTest, GlyphsThatAreNeverSplit) {
  learn(kL, 'L');
  // Bank 0 holds one entry: nothing is tried.
  GlyphSplit s = split(side_by_side({kL, kL}));
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.tries, 0);
  learn(kO, 'O');
  // 15 columns: too narrow.
  std::vector<std::string> narrow = kL;
  for (auto& r : narrow) r += ".....";
  s = split(narrow);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.tries, 0);
  // At least twice as tall as wide (with margins): 16 wide, 32 rows.
  std::vector<std::string> tall(28, std::string(16, '.'));
  for (int32_t r = 0; r < 28; ++r) tall[static_cast<size_t>(r)][static_cast<size_t>(r % 16)] = '#';
  s = split(tall);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.tries, 0);
  // A glyph that is one learnt shape with a little ink beside it: one piece is no split.
  std::vector<std::string> one = kO;
  for (auto& r : one) r += "......";
  one[10][15] = '#';
  s = split(one);
  EXPECT_EQ(s.count, 0);
}

TEST_F(SplitTest, AtMostFivePiecesAndEightMatchesAGlyph) {
  learn(kL, 'L');
  learn(kO, 'O');
  // Five letters: one accepted match a level, five pieces.
  GlyphSplit s = split(side_by_side({kL, kO, kL, kO, kL}));
  EXPECT_EQ(s.count, 5);
  EXPECT_EQ(s.matches, 5);
  // Six: the rest after the fifth piece is not searched, and the matches tried on the way
  // stop at eight; the glyph is not split.
  s = split(side_by_side({kL, kO, kL, kO, kL, kO}));
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.matches, 8);
}

TEST_F(SplitTest, RandomGlyphsEndEveryLevel) {
  // Random strokes learnt and random wide glyphs split: every search ends, within its limits.
  std::mt19937 rng(31);
  auto random_glyph = [&](int32_t width) {
    std::vector<std::string> lines(14, std::string(static_cast<size_t>(width), '.'));
    for (int32_t k = 0; k < width / 3; ++k) {
      const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(width)), y = static_cast<int32_t>(rng() % 14);
      for (int32_t d = 0; d < 6 && y + d < 14; ++d) lines[static_cast<size_t>(y + d)][static_cast<size_t>(x)] = '#';
    }
    lines[0][0] = lines[13][static_cast<size_t>(width - 1)] = '#';
    return lines;
  };
  for (int32_t k = 0; k < 6; ++k) learn(random_glyph(10 + k), static_cast<char16_t>('a' + k));
  for (int32_t t = 0; t < 60; ++t) {
    const GlyphSplit s = split(random_glyph(16 + static_cast<int32_t>(rng() % 60)));
    EXPECT_LE(s.count, 5);
    EXPECT_LE(s.matches, 8);
  }
  EXPECT_TRUE(errors.reports().empty());
}
