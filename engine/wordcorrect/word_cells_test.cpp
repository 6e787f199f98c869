// Cells and character records: unpacking, loading texts, writing results and values,
// the word text, the buffer's spare copies and the small cell predicates.
#include <gtest/gtest.h>

#include "engine/base/err.h"
#include "engine/decision/el_access.h"
#include "engine/testing/error_capture.h"
#include "engine/wordcorrect/testing/word_fixture.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_fixes.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/wordcorrect/word_ops.h"

using wctest::codes;
using wctest::str;
using wctest::WordFixture;
using zeltest::ErrorCapture;

namespace {

void set(UCOD* dst, const std::string& s) {
  const std::u16string t = codes(s);
  size_t i = 0;
  for (; i < t.size(); ++i) dst[i] = t[i];
  dst[i] = 0;
}

class WordCells : public ::testing::Test {
 protected:
  int32_t build(PageWordRecord& rec) { return f.build(buf, rec); }
  WordFixture f;
  WordBuffer* buf = f.buffer();
};

TEST_F(WordCells, WriteResultsGivesEachTypeItsStatusAndTheWordItsBits) {
  f.define("a", "a kind=3");
  f.define("b", "b kind=5");
  auto& recs = f.page("abc");
  PageWordRecord& rec = recs[0];
  build(rec);
  buf->cells[2].text[0] = 0;  // an emptied reading is written as the unreadable code
  const auto& ch = f.word_chars()[0];
  const struct {
    uint32_t a, b;
    int16_t extra, last_extra;
    int32_t inserted;
  } cases[] = {
      {0, 0, 0, 0, 0},
      {word_a::kConfidentAbove, 0, 0x10, 0, 0},
      {word_a::kConfidentAbove | word_a::kConfidentBelow, 0, 0, 0, 0},
      {0x8000, 0, 0x20, 0, 0},
      {0x18000, 0, 0, 0, 0},
      {0, word_b::kKeptPart, 0, 0x100, 1},
      {0, word_b::kKeptPart | word_b::kReread, 0, 0, 0},
  };
  for (const auto& c : cases) {
    rec.flags_a = c.a;
    rec.flags_b = c.b;
    f.state()->inserted_code_count = 0;
    ASSERT_EQ(wa_word_write_results(f.ctx(), &rec, buf), 0);
    EXPECT_EQ(f.value_of(ch[0]), 4 | c.extra);
    EXPECT_EQ(f.value_of(ch[1]), 8 | c.extra);
    EXPECT_EQ(f.value_of(ch[2]), 1 | c.extra | c.last_extra);
    EXPECT_EQ(f.text_of(ch[2]), codes("\\31;"));
    EXPECT_EQ(f.state()->inserted_code_count, c.inserted);
  }
}

TEST_F(WordCells, StatusOfEveryCellType) {
  const int16_t expected[] = {8, 2, 2, 4, 1, 8, 8, 1, 1, 64, 8, 8, 64, 8};
  for (uint32_t t = 0; t < 14; ++t) EXPECT_EQ(wa_type_status(t), expected[t]) << t;
}

TEST_F(WordCells, SetCharTextCombinesValues) {
  const int16_t el = f.element("a");
  const int16_t n = f.character(el, 0, 0, 10, 10);
  const struct {
    int16_t old_value, v;
    int32_t op;
    int16_t result;
  } cases[] = {
      {0x104, 0x10, 2, 0x113}, {0x101, 0x10, 2, 0x111}, {0x101, 0x11, 3, 0x101},
      {0x101, 0x03, 4, 0x102}, {0x101, 0x08, 1, 0x108}, {0x001, 0x08, 1, 0x008},
  };
  for (const auto& c : cases) {
    f.set_text(n, "x", c.old_value);
    ASSERT_EQ(wa_set_char_text(f.ctx(), n, nullptr, c.v, c.op), 0);
    EXPECT_EQ(f.value_of(n), c.result) << c.op;
    EXPECT_EQ(f.text_of(n), codes("\\31;"));
  }
  ErrorCapture errors;
  EXPECT_EQ(wa_set_char_text(f.ctx(), 999, nullptr, 0, 1), -1);
  EXPECT_TRUE(errors.has_code(0xA219));
}

TEST_F(WordCells, WriteValuesSkipsEmptyCellsAndMarksTheBreakAfterTheWord) {
  auto& recs = f.page("abc");
  PageWordRecord& rec = recs[0];
  build(rec);
  const auto& ch = f.word_chars()[0];
  for (int16_t c : ch) f.set_text(c, "z", 0x100);
  buf->cells[1].text[0] = 0;
  ASSERT_EQ(wa_word_write_values(f.ctx(), &rec, buf, 0, kTagWordBreak), 0);
  EXPECT_EQ(f.text_of(ch[0]), codes("a"));
  EXPECT_EQ(f.text_of(ch[1]), codes("z"));  // empty and not removed: untouched
  EXPECT_EQ(f.value_of(ch[2]), 0x101);
  wa_set_cell_type(buf->cells[1], cell_type::kRemoved);
  ASSERT_EQ(wa_word_write_values(f.ctx(), &rec, buf, 0, 0), 0);
  EXPECT_EQ(f.text_of(ch[1]), codes("\\31;"));
  EXPECT_EQ(f.value_of(ch[1]), 64 | 0x100);
}

TEST_F(WordCells, MarkRecordCharsSetsAndClearsTheAttributeBits) {
  auto& recs = f.page("ab");
  const auto& ch = f.word_chars()[0];
  f.set_text(ch[0], "a", 0x01);
  f.set_text(ch[1], "", 0x31);
  recs[0].flags_a = word_a::kConfidentAbove;
  ASSERT_EQ(wa_mark_record_chars(f.ctx(), &recs[0]), 0);
  EXPECT_EQ(f.value_of(ch[0]), 0x11);
  recs[0].flags_a = 0;
  ASSERT_EQ(wa_mark_record_chars(f.ctx(), &recs[0]), 0);
  EXPECT_EQ(f.value_of(ch[1]), 0x01);
  EXPECT_EQ(f.text_of(ch[1]), codes("\\31;"));
}

TEST_F(WordCells, UnpackLoadAndRefresh) {
  f.define("a", "o a");
  f.define("b", "b d short=0,1");
  auto& recs = f.page("xy ab");
  const auto& ch = f.word_chars()[1];
  f.set_text(ch[0], "A", 7);
  f.set_text(ch[1], "B", 9);
  wa_word_clear(buf);
  ASSERT_EQ(wa_word_unpack(f.ctx(), &recs[0], buf), 0);
  EXPECT_EQ(recs[0].flags_c & (word_c::kOOrA | word_c::kAmbiguousCell), 0u);
  ASSERT_EQ(wa_word_unpack(f.ctx(), &recs[1], buf), 0);
  EXPECT_EQ(buf->length, 2);
  EXPECT_EQ(buf->cells[1].element, f.element_of(ch[1]));
  EXPECT_EQ(recs[1].flags_c & (word_c::kOOrA | word_c::kAmbiguousCell), word_c::kOOrA | word_c::kAmbiguousCell);
  ASSERT_EQ(wa_word_load_texts(f.ctx(), buf), 0);
  EXPECT_EQ(str(buf->cells[0].text), codes("A"));
  EXPECT_EQ(buf->cells[1].record_value, 9);
  ASSERT_EQ(wa_word_refresh_geometry(f.ctx(), buf), 0);
  EXPECT_EQ(buf->cells[0].top, 80);
  EXPECT_EQ(buf->cells[1].height, 30);
  EXPECT_EQ(buf->cells[1].element_height, 20);
  wfix_run_geometry(buf);
  EXPECT_EQ(buf->cells[0].top_offset, 10);
  EXPECT_EQ(buf->cells[0].run_extent, 30);
}

// A word unpacked into a buffer that held another word starts from fresh cells: a cell the
// earlier word removed must not remove this word's character at the same place.
TEST_F(WordCells, UnpackStartsFromFreshCells) {
  auto& recs = f.page("abc man");
  wa_word_clear(buf);
  ASSERT_EQ(wa_word_unpack(f.ctx(), &recs[0], buf), 0);
  ASSERT_EQ(wa_word_load_texts(f.ctx(), buf), 0);
  wa_set_cell_type(buf->cells[1], cell_type::kRemoved);
  buf->cells[1].mark_word = 0xFF;
  ASSERT_EQ(wa_word_unpack(f.ctx(), &recs[1], buf), 0);
  ASSERT_EQ(buf->length, 3);
  EXPECT_EQ(wa_cell_type(buf->cells[1]), 0u);
  EXPECT_EQ(buf->cells[1].mark_word, 0u);
  EXPECT_EQ(buf->cells[1].text[0], 0) << "texts are loaded, not left from the earlier word";
  EXPECT_EQ(buf->cells[1].prev_cell, kNoCell);
  EXPECT_EQ(buf->cells[1].element, f.element_of(f.word_chars()[1][1]));
}

TEST_F(WordCells, WordTextIsCutAt255CodesWithAWarning) {
  wa_word_clear(buf);
  buf->length = 5;
  for (int32_t p = 0; p < 5; ++p) {
    buf->cells[p].element = 0;
    for (int32_t i = 0; i < 60; ++i) buf->cells[p].text[i] = 'a';
    buf->cells[p].text[60] = 0;
  }
  buf->cells[2].element = kNoElement;  // a cell without element adds nothing
  ErrorCapture errors;
  EXPECT_EQ(wa_word_text(buf), 240);
  EXPECT_TRUE(errors.reports().empty());
  buf->cells[2].element = 0;
  EXPECT_EQ(wa_word_text(buf), 255);
  EXPECT_EQ(buf->word_text[255], 0);
  EXPECT_TRUE(errors.has_code(-1));
}

TEST_F(WordCells, SpareCopiesRoundTrip) {
  ErrorCapture errors;
  wa_word_clear(buf);
  EXPECT_EQ(wa_buffer_restore(f.ctx(), buf, 1), -1);
  EXPECT_TRUE(errors.has_code(0xA201));
  buf->length = 3;
  set(buf->cells[2].text, "xyz");
  ASSERT_EQ(wa_buffer_save(f.ctx(), buf, 1), 0);
  wa_word_clear(buf);
  ASSERT_EQ(wa_buffer_restore(f.ctx(), buf, 1), 0);
  EXPECT_EQ(buf->length, 3);
  EXPECT_EQ(str(buf->cells[2].text), codes("xyz"));
  EXPECT_EQ(wa_buffer_save(f.ctx(), buf, 2), -1);
}

TEST_F(WordCells, ClearKeepsTheReferenceHeights) {
  buf->tall_height = 31;
  buf->x_height = 19;
  buf->kept_tall = 5;
  buf->kept_x = 6;
  buf->length = 4;
  wa_word_clear(buf);
  EXPECT_EQ(buf->length, 0);
  EXPECT_EQ(buf->tall_height, 31);
  EXPECT_EQ(buf->x_height, 19);
  EXPECT_EQ(buf->kept_tall, 5);
  EXPECT_EQ(buf->kept_x, 6);
  EXPECT_EQ(buf->cells[0].element, kNoElement);
}

TEST_F(WordCells, NeighboursAreCellsWithAnElement) {
  wa_word_clear(buf);
  buf->length = 3;
  buf->cells[0].element = 4;
  buf->cells[2].element = 5;
  buf->position = 1;
  EXPECT_EQ(wa_cell_neighbours(buf), 1);
  EXPECT_EQ(buf->prev_cell, 0);
  EXPECT_EQ(buf->next_cell, 2);
  buf->position = 2;
  EXPECT_EQ(wa_cell_neighbours(buf), 0);
  EXPECT_EQ(buf->cells[2].prev_cell, kNoCell);
}

TEST_F(WordCells, NotAlnumResolvesStrokeCodes) {
  const struct {
    UCOD code;
    int32_t result;
  } cases[] = {{31, 0}, {'a', 0}, {'7', 0}, {'.', 1}, {'(', 1}, {1, 0}, {2, 0}, {'$', 0}, {12, 0}};
  for (const auto& c : cases) EXPECT_EQ(wfix_not_alnum(f.ctx(), c.code), c.result) << c.code;
}

TEST_F(WordCells, SlashClass) {
  const struct {
    const char* element;
    int32_t cls;
  } cases[] = {
      {"/", 1}, {"a", 0}, {"\\1 / delta=128,128", 0}, {"\\1 / delta=200,128", 2},
      {"a\\1 / delta=200,128", 3}, {"\\1\\1 / delta=200,128", 0}, {"ab / delta=200,128", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(wa_slash_class(f.ctx(), f.entry(f.element(c.element))), c.cls) << c.element;
}

TEST_F(WordCells, StrokeVotedCapitalIBecomesDottedI) {
  const int16_t el = f.element("I i");
  wa_word_clear(buf);
  buf->length = 2;
  for (int32_t p = 0; p < 2; ++p) {
    buf->cells[p].element = static_cast<uint16_t>(el);
    set(buf->cells[p].text, "I");
    buf->cells[p].mark_word = mark_word::kStrokeVote;
  }
  wa_i_to_dotted(f.ctx(), buf);
  EXPECT_EQ(str(buf->cells[0].text), codes("I"));  // the first cell is not looked at
  EXPECT_EQ(str(buf->cells[1].text), codes("i"));
}

// A stroke between small letters that stands only as tall as they do is an i without its
// dot; a stroke of full height, one at the word's edge or a mere piece keeps its reading.
TEST_F(WordCells, ShortStrokeBetweenSmallLettersReadsI) {
  const struct {
    const char* word;
    int32_t stroke;     // the stroke's place
    int32_t height;     // its box height (small letters 20, capitals 30 pixels)
    const char* expected;
  } cases[] = {
      {"trIggers", 2, 20, "triggers"}, {"installIert", 7, 22, "installiert"}, {"anlage", 2, 20, "aniage"},
      {"trIggers", 2, 30, "trIggers"}, {"trIggers", 2, 10, "trIggers"},     {"Ier", 0, 20, "Ier"},
      {"ein1", 3, 20, "ein1"},         {"a1b", 1, 20, "a1b"},
  };
  for (const auto& c : cases) {
    auto& recs = f.page(c.word);
    ASSERT_GE(build(recs[0]), 0);
    WordCell& stroke = buf->cells[c.stroke];
    stroke.box[1] = static_cast<int16_t>(stroke.box[3] - c.height);
    wa_short_stroke_to_i(f.ctx(), buf);
    wa_word_text(f.ctx(), buf);
    EXPECT_EQ(str(buf->word_text), codes(c.expected)) << c.word << " " << c.height;
  }
}

// A small mark at the top of a stroke, touching its right edge, is the hook of an f broken
// off on worn print: the stroke whose element offers f reads f and the mark goes. An
// apostrophe after an l stands apart and reaches lower; a stroke that cannot be an f keeps
// its reading.
TEST_F(WordCells, HookAtAStrokesTopMakesAnF) {
  const struct {
    const char* word;      // the stroke at 1, the mark at 2
    const char* stroke;    // the stroke's element
    int16_t mark_left;     // columns after the stroke's right edge
    int16_t mark_height;   // the stroke stands 30 high
    const char* expected;
  } cases[] = {
      {"al`o", "l:0 f:12", 0, 4, "afo"},
      {"af`o", "f", -1, 5, "afo"},
      {"al'o", "l:0 f:12", 0, 4, "afo"},
      {"al`o", "l:0 I:5", 0, 4, "al`o"},    // no f offered
      {"al'o", "l:0 f:12", 7, 9, "al'o"},   // an apostrophe: apart, and lower
      {"al`o", "l:0 f:12", 0, 9, "al`o"},   // too tall for a hook
  };
  for (const auto& c : cases) {
    f.define(std::string(1, c.word[1]), c.stroke);
    auto& recs = f.page(c.word);
    ASSERT_GE(build(recs[0]), 0);
    WordCell& stroke = buf->cells[1];
    WordCell& mark = buf->cells[2];
    stroke.box[1] = static_cast<int16_t>(stroke.box[3] - 30);
    mark.box[0] = static_cast<int16_t>(stroke.box[2] + c.mark_left);
    mark.box[2] = static_cast<int16_t>(mark.box[0] + 5);
    mark.box[1] = stroke.box[1];
    mark.box[3] = static_cast<int16_t>(stroke.box[1] + c.mark_height);
    wa_broken_f_hooks(f.ctx(), buf);
    wa_word_text(f.ctx(), buf);
    EXPECT_EQ(str(buf->word_text), codes(c.expected)) << c.word << " " << c.stroke << " " << c.mark_left;
  }
}

// Touching cells that a small letter broken in two reads ("nieans") mend into that letter
// when the mended word, and it alone, is a lexicon word. Pieces apart, a tall l beside a
// small-letter piece, a known word and a word two mendings fit stay as read.
TEST_F(WordCells, BrokenSmallLetterMendedByTheLexicon) {
  ASSERT_EQ(lexsearchtest::attach(f, lexsearchtest::lexicon(1, {"means", "and", "kin", "burn", "bum", "bnt", "but"})), 0);
  const struct {
    const char* word;
    int32_t gap_after;  // the cell followed by a gap of `gap` columns (others: 3)
    int16_t gap;
    const char* expected;
  } cases[] = {
      {"nieans", 0, 0, "means"},   {"ancl", 2, 1, "and"},       {"nieans", 0, 4, "nieans"},
      {"kill", 2, 0, "kill"},      {"burn", 2, 0, "burn"},      {"biit", 1, 0, "biit"},
  };
  for (const auto& c : cases) {
    auto& recs = f.page(c.word);
    ASSERT_GE(build(recs[0]), 0);
    // Small letters 20 high, ascenders 30, on one base line.
    int16_t x = 10;
    for (int32_t p = 0; p < buf->length; ++p) {
      WordCell& cell = buf->cells[p];
      const bool tall = std::string("bdhkl").find(static_cast<char>(cell.text[0])) != std::string::npos;
      cell.box[0] = x;
      cell.box[2] = static_cast<int16_t>(x + 8);
      cell.box[1] = static_cast<int16_t>(tall ? 70 : 80);
      cell.box[3] = 100;
      x = static_cast<int16_t>(cell.box[2] + (p == c.gap_after ? c.gap : 3));
    }
    wa_join_split_letters(f.ctx(), buf);
    wa_word_text(f.ctx(), buf);
    EXPECT_EQ(str(buf->word_text), codes(c.expected)) << c.word << " " << c.gap;
  }
}

TEST_F(WordCells, ConfidenceOfAWordFromItsDeltas) {
  const struct {
    const char* high;
    const char* word;
    uint32_t field;
  } cases[] = {
      {"a delta=230", "aaa", word_a::kConfidentAbove},
      {"a delta=20", "aaa", 0},
      {"7 delta=230", "777", 0},  // digits and signs are not counted: the field is cleared
  };
  for (const auto& c : cases) {
    f.define(std::string(1, c.word[0]), c.high);
    auto& recs = f.page(c.word);
    build(recs[0]);
    recs[0].flags_a |= word_a::kConfidentBelow;
    ASSERT_EQ(wfix_word_confidence_stats(f.ctx(), &recs[0], buf), 0);
    EXPECT_EQ(recs[0].flags_a & word_a::kConfidence, c.field) << c.high;
  }
}

}  // namespace
