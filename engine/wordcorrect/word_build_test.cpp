// Word build, word geometry and the cell writers on laid-out pages of the fixture kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/decision/el_access.h"
#include "engine/testing/error_capture.h"
#include "engine/wordcorrect/testing/word_fixture.h"
#include "engine/wordcorrect/word_ops.h"

using wctest::codes;
using wctest::str;
using wctest::WordFixture;
using zeltest::ErrorCapture;
using zeltest::ErrorReport;

namespace {

std::u16string u(const std::string& s) { return codes(s); }

class WordBuild : public ::testing::Test {
 protected:
  explicit WordBuild(int32_t language = 1) : f(language) {}
  int32_t build(PageWordRecord& rec) { return f.build(buf, rec); }
  WordFixture f;
  WordBuffer* buf = f.buffer();
};

TEST_F(WordBuild, BuildsCellsWithReadingsTypesAndBoxes) {
  f.define("C", "C kind=3 h=30");
  f.define("s", "s kind=5");
  auto& recs = f.page("Cos");
  ASSERT_EQ(build(recs[0]), 3);
  EXPECT_EQ(buf->length, 3);
  EXPECT_EQ(str(buf->word_text), u("Cos"));
  const auto& chars = f.word_chars()[0];
  for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(buf->cells[p].char_record, chars[p]);
  EXPECT_EQ(wa_cell_type(buf->cells[0]), cell_type::kDecided);
  // 'o' (kind 2) reads with the variants o and 0: a letter and a digit, the second outcome.
  EXPECT_EQ(wa_cell_type(buf->cells[1]), cell_type::kAnew2);
  EXPECT_EQ(wa_cell_type(buf->cells[2]), cell_type::kFixed);
  EXPECT_EQ(buf->cells[2].kind_bits & kind_bit::kFixedKind, kind_bit::kFixedKind);
  EXPECT_EQ(buf->cells[1].alt_number, 1);
  // Boxes, gaps and left positions (advance 12, glyphs 10 wide; the first cell's previous
  // right edge is the record's second word value, 0).
  EXPECT_EQ(buf->cells[0].box[0], 10);
  EXPECT_EQ(buf->cells[1].gap, 2);
  EXPECT_EQ(buf->cells[2].left, 24);
  // Heights in 1/128 of the run: 'C' 30 pixels from the run's top, 'o' 20 pixels, 10 below.
  EXPECT_EQ(buf->cells[0].top, 0);
  EXPECT_EQ(buf->cells[0].height, 128);
  EXPECT_EQ(buf->cells[1].top, 43);  // (10 x 128 + 15) / 30
  EXPECT_EQ(buf->cells[1].height, 85);
  EXPECT_EQ(buf->cells[1].bottom_gap, 0);
  EXPECT_EQ(buf->cells[1].run_extent, 30);
  EXPECT_EQ(buf->cells[1].top_offset, 10);
  EXPECT_EQ(buf->end_marker, -1);
  EXPECT_EQ(recs[0].flags_a & (word_a::kNoneAnew | word_a::kSettled | word_a::kBuilt | word_a::kTwinDigits),
            word_a::kBuilt | word_a::kTwinDigits);
  EXPECT_EQ(recs[0].last_char, static_cast<uint16_t>(chars[2]));
  EXPECT_EQ(recs[0].summed_value, 30);
}

TEST_F(WordBuild, RecordOfTagsOnlyBuildsAnEmptyWord) {
  f.set_stream({0x9600, kTagToggle1, kTagAttrToggle});
  PageWordRecord rec{};
  rec.code_offset = 1;
  rec.code_count = 2;
  EXPECT_EQ(build(rec), 0);
  EXPECT_EQ(buf->length, 0);
}

TEST_F(WordBuild, LineEndInsideAWordGivesTheNextCellNoGap) {
  const int16_t a = f.element("a"), b = f.element("b");
  const int16_t c0 = f.character(a, 10, 80, 20, 100), c1 = f.character(b, 40, 70, 50, 100);
  f.set_stream({0x9600, static_cast<uint16_t>(c0), kTagLineEndItem, static_cast<uint16_t>(c1)});
  PageWordRecord rec{};
  rec.code_offset = 1;
  rec.code_count = 2;
  rec.word_value16 = 4;
  ASSERT_EQ(build(rec), 2);
  EXPECT_EQ(buf->cells[0].prev_right, 4);
  EXPECT_EQ(buf->cells[0].gap, 6);
  EXPECT_EQ(buf->cells[1].prev_right, -1);
  EXPECT_EQ(buf->cells[1].gap, 0);
}

TEST_F(WordBuild, UnclassifiedOrUnknownElementMakesAnUnreadableCellAndTheWordGoesOn) {
  const int16_t raw = f.element("a kind=1"), odd = f.element("b kind=77"), good = f.element("c kind=3");
  const int16_t c0 = f.character(raw, 10, 80, 20, 100), c1 = f.character(odd, 22, 80, 32, 100),
                c2 = f.character(good, 34, 80, 44, 100);
  f.set_stream({0x9600, static_cast<uint16_t>(c0), static_cast<uint16_t>(c1), static_cast<uint16_t>(c2)});
  PageWordRecord rec{};
  rec.code_offset = 1;
  rec.code_count = 3;
  ErrorCapture errors;
  ASSERT_EQ(build(rec), 3);
  EXPECT_EQ(str(buf->word_text), u("\\31;\\31;c"));
  EXPECT_EQ(wa_cell_type(buf->cells[0]), cell_type::kFixed);
  EXPECT_EQ(wa_cell_type(buf->cells[1]), cell_type::kFixed);
  EXPECT_EQ(wa_cell_type(buf->cells[2]), cell_type::kDecided);
  const std::vector<ErrorReport> expected = {{kModDecision, 0, 0xA202}, {kModDecision, 0, 0xA203}};
  EXPECT_EQ(errors.reports(), expected);
}

TEST_F(WordBuild, MissingCharacterOrElementFailsTheBuild) {
  const int16_t a = f.element("a");
  const int16_t c0 = f.character(a, 10, 80, 20, 100), lost = f.character(400, 22, 80, 32, 100);
  PageWordRecord rec{};
  rec.code_offset = 1;
  rec.code_count = 2;
  f.set_stream({0x9600, static_cast<uint16_t>(c0), 3000});
  EXPECT_EQ(build(rec), -1);
  f.set_stream({0x9600, static_cast<uint16_t>(c0), static_cast<uint16_t>(lost)});
  ErrorCapture errors;
  EXPECT_EQ(build(rec), -1);
}

TEST_F(WordBuild, StrokeCountIsKeptOnlyWhenEveryCellIsAStroke) {
  f.define("#", "\\1");
  f.define("L", "l:0 I:0 1:20");   // 'I' among the perfect alternatives, '1' not
  f.define("k", "l:0 1:0 I:20");   // '1' is perfect too
  auto& recs = f.page("I#I IL Ik");
  build(recs[0]);
  EXPECT_EQ(buf->stroke_count, 3);
  EXPECT_EQ(buf->stroke_count_copy, 3);
  EXPECT_EQ(buf->cells[1].mark_word & mark_word::kStrokeCode, mark_word::kStrokeCode);
  build(recs[1]);
  EXPECT_EQ(buf->stroke_count, 2);
  build(recs[2]);
  EXPECT_EQ(buf->stroke_count, 0);
  EXPECT_EQ(buf->stroke_count_copy, 1);
}

TEST_F(WordBuild, ReadingClassOfTexts) {
  const struct {
    const char* text;
    uint16_t cls;
  } cases[] = {
      {"-c-", 0x20}, {"c-", 0x20}, {"-c", 0x20}, {"a", 0x10},    {"ab", 0x50},  {"t", 0x4040},
      {"\\233;", 0x40},  // the accent bit is dropped
      {"O", 0x20},   {"9", 0x08},  {"\\1", 0x40},  // the stroke code reads as its first variant 'I'
      {"-a-", 0x210},
  };
  for (const auto& c : cases) {
    const std::u16string t = u(c.text);
    std::vector<UCOD> s(t.begin(), t.end());
    s.push_back(0);
    EXPECT_EQ(wa_reading_class(f.ctx(), s.data()), c.cls) << c.text;
  }
}

TEST_F(WordBuild, ReferenceHeightsCarryOverToTheNextWord) {
  auto& recs = f.page("man BED cos");
  build(recs[0]);
  // English: the word's own x-height letters do not set a reference that was 0.
  EXPECT_EQ(buf->x_height, 0);
  EXPECT_EQ(buf->x_count, 3);
  EXPECT_EQ(buf->x_mean, 128);
  build(recs[1]);
  EXPECT_EQ(buf->tall_height, 30);  // from the word's own tall letters, in every language
  EXPECT_EQ(buf->tall_count, 3);
  build(recs[2]);  // no reference letters: both values stay
  EXPECT_EQ(buf->tall_height, 30);
  EXPECT_EQ(buf->x_height, 0);
}

// A clear leaves every cell as a whole-buffer clear would, though it clears only the cells
// a word may have used: those below the highest length since the last clear and the one
// past it, after the word shrank, in a zeroed buffer, and in the spare cell.
TEST_F(WordBuild, ClearLeavesEveryCellClearAfterTheWordShrank) {
  WordCell clean;
  std::memset(static_cast<void*>(&clean), 0, sizeof clean);
  clean.element = kNoElement;
  clean.prev_cell = clean.next_cell = kNoCell;
  const auto all_clear = [&]() {
    for (int32_t i = 0; i <= kWordCells; ++i)
      if (std::memcmp(static_cast<const void*>(&buf->cells[i]), &clean, sizeof clean) != 0) return i;
    return -1;
  };
  const auto scribble = [&](int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i) {
      buf->cells[i].element = 7;
      buf->cells[i].text[0] = 'x';
      buf->cells[i].choices.readings[7].class_words[7] = 1;
    }
  };
  std::memset(static_cast<void*>(buf), 0, sizeof *buf);  // zeroed: no cell is clear yet
  wa_word_clear(buf);
  EXPECT_EQ(all_clear(), -1);
  for (const int32_t high : {1, 40, kWordCells - 1, kWordCells}) {
    buf->length = high;
    scribble(0, std::min(high, kWordCells - 1));  // the end marker at the length
    scribble(kWordCells, kWordCells);
    buf->length = 2;
    buf->length -= 1;
    wa_word_clear(buf);
    EXPECT_EQ(all_clear(), -1) << high;
    EXPECT_EQ(buf->length, 0);
  }
}

TEST_F(WordBuild, CountedLettersSetTheXHeightInEveryLanguage) {
  f.define("a", "a kind=3 h=18");
  f.define("m", "m kind=3 h=22");
  auto& recs = f.page("am");
  build(recs[0]);
  EXPECT_EQ(buf->x_height, 20);  // mean of the element heights
  EXPECT_EQ(buf->x_count, 2);
  EXPECT_EQ(buf->x_mean, 128);   // (20 x 128 + 10) / 20, the run extent being 20
}

class WordBuildCzech : public WordBuild {
 protected:
  WordBuildCzech() : WordBuild(18) {}
};

TEST_F(WordBuildCzech, OwnXHeightLettersSetTheReference) {
  auto& recs = f.page("man");
  build(recs[0]);
  EXPECT_EQ(buf->x_height, 20);
}

TEST_F(WordBuild, NearestReferenceCells) {
  auto& recs = f.page("man aBa");
  build(recs[0]);
  const uint8_t man[3][3] = {{1, kNoRef, kNoRef}, {0, kNoRef, kNoRef}, {1, kNoRef, kNoRef}};
  for (int32_t p = 0; p < 3; ++p)
    for (int32_t l = 0; l < 3; ++l) EXPECT_EQ(buf->cells[p].nearest_refs[l], man[p][l]) << p << " " << l;
  build(recs[1]);
  const uint8_t aba[3][3] = {{2, 1, kNoRef}, {2, kNoRef, kNoRef}, {0, 1, kNoRef}};
  for (int32_t p = 0; p < 3; ++p)
    for (int32_t l = 0; l < 3; ++l) EXPECT_EQ(buf->cells[p].nearest_refs[l], aba[p][l]) << p << " " << l;
}

TEST_F(WordBuild, NormalisationStopsAtARunOfExtentZero) {
  wa_word_clear(buf);
  buf->length = 2;
  for (WordCell& c : buf->cells) c.element = 0;
  buf->cells[0].run_extent = 0;
  buf->cells[0].height = 7;
  buf->cells[1].run_extent = 40;
  buf->cells[1].top = 10;
  buf->cells[1].height = 30;
  buf->cells[1].extent = 20;
  wa_normalise_heights(buf);
  EXPECT_EQ(buf->cells[0].height, 7);
  EXPECT_EQ(buf->cells[1].top, 32);
  EXPECT_EQ(buf->cells[1].height, 96);
  EXPECT_EQ(buf->cells[1].extent, 64);
  EXPECT_EQ(buf->cells[1].bottom_gap, 0);
}

TEST_F(WordBuild, RunsOfSevenCellsOfOneElementAreMarked) {
  auto& recs = f.page("aaaaaaa aaaaaa");
  build(recs[0]);
  EXPECT_EQ(buf->cells[6].mark_word & mark_word::kElementRun, mark_word::kElementRun);
  EXPECT_EQ(recs[0].flags_b & word_b::kElementRun, word_b::kElementRun);
  build(recs[1]);
  EXPECT_EQ(buf->cells[0].mark_word & mark_word::kElementRun, 0u);
  EXPECT_EQ(recs[1].flags_b & word_b::kElementRun, 0u);
}

TEST_F(WordBuild, HyphenAtTheWordEnd) {
  const struct {
    const char* element;
    bool hyphen;
  } cases[] = {{"ab ab-", true}, {"ab ab- kind=3", false}, {"ab ab- kind=3 cur=1", true}, {"ab kind=2", false}};
  for (const auto& c : cases) {
    f.define("q", c.element);
    auto& recs = f.page("q");
    build(recs[0]);
    EXPECT_EQ((recs[0].flags_b & word_b::kHyphenEnd) != 0, c.hyphen) << c.element;
  }
}

TEST_F(WordBuild, OneLetterWithMoreUpperVotesBecomesUpperCase) {
  auto& recs = f.page("\\246; \\246;");
  uint8_t* e = f.entry(f.element_of(f.word_chars()[0][0]));
  build(recs[0]);
  EXPECT_EQ(str(buf->word_text), u("\\246;"));
  el_add_alt_vote_b(f.ctx(), e, 3, 0);
  build(recs[1]);
  EXPECT_EQ(str(buf->word_text), u("\\214;"));
}

TEST_F(WordBuild, ZeroHeightLettersGiveNoReference) {
  // Counted letters of height 0 make a mean of 0: nothing is divided by it, and the
  // word's flat glyphs join no reference list.
  const int16_t tall = f.element("B kind=3 h=0"), small = f.element("a kind=3 h=0");
  const int16_t c0 = f.character(tall, 10, 100, 20, 100), c1 = f.character(small, 22, 100, 32, 100);
  f.set_stream({0x9600, static_cast<uint16_t>(c0), static_cast<uint16_t>(c1)});
  PageWordRecord rec{};
  rec.code_offset = 1;
  rec.code_count = 2;
  buf->tall_height = 31;
  ASSERT_EQ(build(rec), 2);
  EXPECT_EQ(buf->cells[0].nearest_refs[1], kNoRef);
  EXPECT_EQ(buf->tall_height, 31);  // run extent 0: the previous word's reference stays
}

}  // namespace
