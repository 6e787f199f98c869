// Glyph classes read again by the page's own sure glyphs: the image distance of two glyphs,
// and the page pass over small lexicons and pages of the word-correction fixture kit, whose
// classes' bank images are painted here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/el_access.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/pagerun/el_bank_reread.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/wordcorrect/testing/word_fixture.h"

namespace {

// A glyph of one-word rows (at most 32 pixels wide) drawn from rows of '#' and '.'.
struct Drawn {
  std::vector<uint8_t> bytes;
  GlyphImage image;
  explicit Drawn(const std::vector<std::string>& art) {
    bytes.assign(4 * art.size(), 0);
    for (size_t y = 0; y < art.size(); ++y) {
      uint32_t w = 0;
      for (size_t x = 0; x < art[y].size(); ++x)
        if (art[y][x] == '#') w |= 0x80000000u >> x;
      bank_put_u32(bytes.data() + 4 * y, w);
    }
    image = {bytes.data(), static_cast<int32_t>(art.size()), static_cast<int32_t>(art[0].size())};
  }
};

// A bowl with a tail below (a g) and the same bowl with its tail faint, as print wears it.
const std::vector<std::string> kG = {
    ".######.", "#......#", "#......#", "#......#", ".#######", ".......#", ".......#", "######..",
};
const std::vector<std::string> kWornG = {
    ".######.", "#......#", "#......#", "#......#", ".#######", ".......#", "........", "#####...",
};
const std::vector<std::string> kBar = {
    "#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......",
};

TEST(GlyphDistance, LikeShapesNearOthersFar) {
  const Drawn g(kG), worn(kWornG), bar(kBar), empty(std::vector<std::string>(8, "........"));
  EXPECT_EQ(el_glyph_distance(g.image, g.image), 0);
  const int32_t near = el_glyph_distance(g.image, worn.image);
  EXPECT_GT(near, 0);
  EXPECT_LT(near, 300);
  EXPECT_GT(el_glyph_distance(g.image, bar.image), 700);
  // An empty glyph, or one more than a quarter taller or wider, is not compared.
  EXPECT_EQ(el_glyph_distance(g.image, empty.image), -1);
  const Drawn tall(std::vector<std::string>(11, ".######."));
  const Drawn wide(std::vector<std::string>(8, "###########"));
  EXPECT_EQ(el_glyph_distance(g.image, tall.image), -1);
  EXPECT_EQ(el_glyph_distance(g.image, wide.image), -1);
}

class PageGlyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(lex_candidates_create(f.ctx()), 0);
    ASSERT_EQ(lexsearchtest::attach(f, lexsearchtest::lexicon(1, {"dog", "dogs", "big", "bag", "god"})), 0);
  }
  ~PageGlyphs() override {
    if (f.ctx() && f.state()) lex_candidates_free(f.ctx());
  }

  // Paints the class's bank image (the fixture's classes are 10 pixels wide, 20 high) with
  // `art` scaled up twice into its top left.
  void paint(int16_t id, const std::vector<std::string>& art) {
    uint8_t* e = f.entry(id);
    const int32_t height = bank_get_i16(e + kEntryHeight), width = bank_get_u16(e + kEntryWidth);
    ASSERT_EQ((width + 31) / 32, 1);
    uint8_t* rows = e + kEntryHeaderSize + 2 * 4;
    for (int32_t y = 0; y < height; ++y) {
      uint32_t w = 0;
      for (int32_t x = 0; x < width; ++x) {
        const size_t ay = static_cast<size_t>(y / 2), ax = static_cast<size_t>(x);
        if (ay < art.size() && ax < art[ay].size() && art[ay][ax] == '#') w |= 0x80000000u >> x;
      }
      bank_put_u32(rows + 4 * y, w);
    }
  }

  wctest::WordFixture f;
};

// A class read as a (its glyph a g with a faint tail, in "doQ", "biQ" and "baQ") takes g when
// the page's sure g looks like it; not when its glyph is another shape, when it stands in two
// words only, or when it is read as a stroke or a letter with a mark, which their own rules
// settle.
TEST_F(PageGlyphs, ClassReadAgainAsTheSureLetterItLooksLike) {
  const struct {
    const char* page;
    const char* q;  // the readings of Q
    const std::vector<std::string>* look;
    const char16_t* text;  // Q's reading after the pass
  } cases[] = {
      {"dog dogs big doQ biQ baQ", "a:10", &kWornG, u"g"},
      {"dog dogs big doQ biQ baQ", "a:10", &kBar, u"a"},
      {"dog dogs big doQ biQ", "a:10", &kWornG, u"a"},
      {"dog dogs big doQ biQ baQ", "l:10", &kWornG, u"l"},
      {"dog dogs big doQ biQ baQ", "é:10", &kWornG, u"é"},
  };
  for (const auto& c : cases) {
    f.define("Q", c.q);
    f.page(c.page);
    const std::vector<std::vector<int16_t>>& chars = f.word_chars();
    const int16_t g = f.element_of(chars[0][2]);
    const int16_t q = f.element_of(chars[3][2]);
    paint(g, kG);
    paint(q, *c.look);
    const uint16_t* s = f.state()->stream_words;
    el_reread_by_page_glyphs(f.ctx(), s + 2, s + 2 + s[0]);
    const uint8_t* e = f.entry(q);
    EXPECT_EQ(wctest::str(el_alt_text(f.ctx(), e, el_cur_alt(e))), c.text) << c.page << " " << c.q;
    EXPECT_EQ(wctest::str(el_alt_text(f.ctx(), f.entry(g), el_cur_alt(f.entry(g)))), u"g");
  }
}

}  // namespace
