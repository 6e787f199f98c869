#include "engine/zonereader/zr_zones.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using zeltest::MovingAllocator;

std::vector<std::tuple<int32_t, int32_t, int32_t>> g_calls;
int32_t g_answer = 0;
int32_t ZEL_CALL progress(int32_t kind, int32_t done, int32_t total) {
  g_calls.emplace_back(kind, done, total);
  return g_answer;
}

CharRecord item(const std::u16string& text, int32_t height) {
  CharRecord c{};
  for (size_t i = 0; i < text.size(); ++i) c.text[i] = text[i];
  c.y1 = int16_t(height);
  return c;
}

class Zones : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    at = MovingAllocator::table();
    rp.progress = progress;
    rp.score_limit = 255;
    rp.spacing_mode = 1;
    ctx = LayoutContext{at, &rp, &lp, 0, 0};
    zones = zl_create_zone_list(at);
    edges = zl_create_edge_list(at);
    cells = zl_create_cell_list(at);
    lines = zl_create_line_list(at);
    page_bits.assign(size_t(8) * 64, 0);
    page = PageImage{page_bits.data(), 64, 64, 8, 300};
    g_calls.clear();
    g_answer = 0;
  }
  void TearDown() override {
    for (RecordPool* p : {zones, edges, cells, lines, words, chars})
      if (p) pool_destroy(p);
    zr_zone_services_reset();
  }
  int32_t read() {
    return zr_read_zones(&ctx, nullptr, &page, &page, nullptr, zones, edges, cells, lines, nullptr, &words, &chars,
                         &first);
  }
  // One zone holding one line of the given items, read as the given letters.
  int16_t zone_with_line(const std::vector<std::pair<int32_t, int32_t>>& spans, const std::u16string& texts) {
    chars = pool_create(at, 1024, int16_t(sizeof(CharRecord)));
    words = pool_create(at, 1024, int16_t(sizeof(WordRecord)));
    int16_t z = -1;
    EXPECT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
    const int16_t l = add_line(-1, 50, spans);
    for (size_t i = 0; i < texts.size(); ++i)
      static_cast<CharRecord*>(pool_item(chars, int16_t(i)))->text[0] = texts[i];
    zl_zone(zones, z)->first_child = l;
    zone = z;
    return l;
  }
  // The same line laid out from its letters: each item gaps[i] after the one before, as wide
  // as width(letter).
  template <typename Width>
  int16_t zone_with_text(const std::u16string& text, const int32_t* gaps, Width width) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    int32_t x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      spans.push_back({x + gaps[i], x + gaps[i] + width(text[i])});
      x = spans.back().second;
    }
    return zone_with_line(spans, text);
  }
  // The character counts of a line's words, left to right.
  std::vector<int32_t> word_lengths(int16_t l) {
    std::vector<int32_t> lengths;
    for (int16_t w = static_cast<LineRecord*>(pool_item(lines, l))->first; w >= 0;
         w = static_cast<WordRecord*>(pool_item(words, w))->next_word)
      lengths.push_back(static_cast<WordRecord*>(pool_item(words, w))->char_count);
    return lengths;
  }
  // A line of items (x0, x1, text), all 30 rows high, with gaps to the previous item.
  int16_t add_line(int16_t prev, int32_t centre, const std::vector<std::pair<int32_t, int32_t>>& spans) {
    const int16_t l = pool_insert(lines, kPoolAppend);
    LineRecord* line = static_cast<LineRecord*>(pool_item(lines, l));
    std::memset(reinterpret_cast<uint8_t*>(line) + sizeof(PoolLinks), 0, sizeof(LineRecord) - sizeof(PoolLinks));
    line->first = line->prev_line = line->next_line = -1;
    line->centre = int16_t(centre);
    line->typical_height = 30;
    line->y0 = int16_t(centre - 15);
    line->y1 = int16_t(centre + 15);
    if (prev >= 0) static_cast<LineRecord*>(pool_item(lines, prev))->next_line = l;
    int16_t last = -1;
    int32_t right = 0;
    for (const auto& s : spans) {
      const int16_t c = pool_insert(chars, kPoolAppend);
      CharRecord* r = static_cast<CharRecord*>(pool_item(chars, c));
      std::memset(reinterpret_cast<uint8_t*>(r) + sizeof(PoolLinks), 0, sizeof(CharRecord) - sizeof(PoolLinks));
      r->x0 = int16_t(s.first);
      r->x1 = int16_t(s.second);
      r->y0 = int16_t(centre - 15);
      r->y1 = int16_t(centre + 15);
      r->gap = int16_t(s.first - right);
      r->text[0] = 'x';
      r->next_char = -1;
      right = s.second;
      line = static_cast<LineRecord*>(pool_item(lines, l));
      if (last < 0)
        line->first = c;
      else
        static_cast<CharRecord*>(pool_item(chars, last))->next_char = c;
      ++line->count;
      last = c;
    }
    return l;
  }
  const AllocatorTable* at = nullptr;
  RecognitionParams rp{};
  LayoutParams lp{};
  LayoutContext ctx{};
  RecordPool *zones = nullptr, *edges = nullptr, *cells = nullptr, *lines = nullptr;
  RecordPool *words = nullptr, *chars = nullptr;
  std::vector<uint8_t> page_bits;
  PageImage page{};
  int32_t first = 0;
  int16_t zone = -1;  // the zone zone_with_line made
  zeltest::ErrorCapture errors;
};

}  // namespace

TEST(ZoneWords, NarrowGapCorrection) {
  struct Case {
    std::u16string a, b;
    int32_t ha, hb, want;
  } cases[] = {
      {u"l1", u"1", 40, 40, 15},  // narrow after narrow: 96/256 of a's height
      {u"7", u"1", 40, 40, 7},    // digit before a narrow one: 48/256 of b's height
      {u"1", u"5", 40, 20, 7},    // narrow before a digit: 48/256 of a's height
      {u"a", u"1", 40, 40, 0},
      {u"", u"1", 40, 40, 0},
  };
  for (const Case& c : cases) {
    const CharRecord a = item(c.a, c.ha), b = item(c.b, c.hb);
    EXPECT_EQ(zr_narrow_gap_correction(&a, &b), c.want) << std::string(c.a.begin(), c.a.end());
  }
}

TEST_F(Zones, EmptyAndGraphicZoneListsGiveEmptyLists) {
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(first, -1);
  ASSERT_NE(words, nullptr);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(pool_count(words) + pool_count(chars), 0);
  EXPECT_EQ(g_calls, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{1, 0, 0}}));
  pool_destroy(words);
  pool_destroy(chars);
  words = chars = nullptr;
  // a graphic zone is skipped
  int16_t z = -1;
  ASSERT_EQ(zl_add_zone(zones, 1, 0, &z), 0);
  ASSERT_EQ(zl_add_edge(zones, edges, uint16_t(z), 0, 0, 64), 0);
  ASSERT_EQ(zl_add_edge(zones, edges, uint16_t(z), 64, 64, 0), 0);
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(first, z);
  EXPECT_EQ(pool_count(chars), 0);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(Zones, StopsAndRefusalsLeaveNoLists) {
  g_answer = -1;  // stop at the first progress call
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(words, nullptr);
  EXPECT_EQ(chars, nullptr);
  g_answer = 0;
  rp.field_mode = 5;  // the field reader needs an 8-bit grey page
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(words, nullptr);
  EXPECT_EQ(chars, nullptr);
  rp.field_mode = 0;
  EXPECT_EQ(zr_read_zones(&ctx, nullptr, &page, &page, nullptr, nullptr, edges, cells, lines, nullptr, &words,
                          &chars, &first),
            -1);
  EXPECT_EQ(words, nullptr);
}

TEST_F(Zones, WordsByPitchAndByGapsAndLineSpacing) {
  chars = pool_create(at, 1024, int16_t(sizeof(CharRecord)));
  words = pool_create(at, 1024, int16_t(sizeof(WordRecord)));
  int16_t z = -1;
  ASSERT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
  // line 0: gaps 5, 5, 31, 5; line 1 at 5 heights below: a run of its own
  const int16_t l0 = add_line(-1, 100, {{0, 20}, {25, 45}, {50, 70}, {101, 121}, {126, 146}});
  const int16_t l1 = add_line(l0, 250, {{0, 20}, {25, 45}});
  ZoneRecord* zr = zl_zone(zones, z);
  zr->first_child = l0;
  zr->child_count = 2;
  rp.spacing_mode = 0;
  rp.pitch = 40;  // threshold 30 on every line: the gap of 31 splits
  ASSERT_EQ(zr_build_words(&ctx, z, zones, cells, lines, words, chars), 0);
  const LineRecord* a = static_cast<LineRecord*>(pool_item(lines, l0));
  EXPECT_EQ(a->word_gap, 30);
  EXPECT_EQ(a->pitch, 40);
  EXPECT_EQ(a->count, 2);
  const WordRecord* w = static_cast<WordRecord*>(pool_item(words, a->first));
  EXPECT_EQ(w->char_count, 3);
  EXPECT_EQ(w->x1, 70);
  EXPECT_EQ(static_cast<WordRecord*>(pool_item(words, w->next_word))->x0, 101);
  EXPECT_EQ(static_cast<LineRecord*>(pool_item(lines, l1))->word_gap, 30);
  // spacing: two runs of one line each, 2 x 30 apiece; one break between them
  ASSERT_EQ(zr_zone_line_spacing(zl_zone(zones, z), cells, lines), 0);
  EXPECT_EQ(static_cast<LineRecord*>(pool_item(lines, l0))->spacing, 60);
  EXPECT_EQ(static_cast<LineRecord*>(pool_item(lines, l1))->spacing, 60);
  EXPECT_EQ(zr_line_breaks_to_next(lines, l0), 150 / 75 + 1);
  EXPECT_EQ(zr_line_breaks_to_next(lines, l1), 1);
  EXPECT_EQ(zr_line_breaks_to_next(lines, 99), -1);
}

TEST_F(Zones, OneLongWordOnALineStaysOneWord) {
  // A bold heading of 26 letters with letter gaps of 3 to 6 pixels: the gap histogram alone
  // would cut it into words of a few letters.
  chars = pool_create(at, 1024, int16_t(sizeof(CharRecord)));
  words = pool_create(at, 1024, int16_t(sizeof(WordRecord)));
  int16_t z = -1;
  ASSERT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
  const int32_t gaps[] = {5, 5, 5, 5, 3, 4, 4, 4, 6, 3, 5, 5, 4, 4, 5, 4, 3, 6, 4, 4, 4, 3, 5, 4, 5};
  std::vector<std::pair<int32_t, int32_t>> spans = {{0, 26}};
  for (int32_t g : gaps) spans.push_back({spans.back().second + g, spans.back().second + g + 26});
  const int16_t l = add_line(-1, 50, spans);
  zl_zone(zones, z)->first_child = l;
  ASSERT_EQ(zr_build_words(&ctx, z, zones, cells, lines, words, chars), 0);
  const LineRecord* line = static_cast<LineRecord*>(pool_item(lines, l));
  EXPECT_GE(line->word_gap, 6);
  EXPECT_EQ(line->count, 1);
}

TEST_F(Zones, LineOfOneBodyTextWordStaysOneWord) {
  // "libreadline2-altdev,libreadline2" alone on its line in an 11 pt book face: letter gaps
  // 1 to 6 (5 before the figures, 6 at the hyphen and comma) where the page's word spaces are
  // 14 or more. The line's gap histogram has no valley to go by; no gap passes 2/5 of the
  // mean cell width (15), and the line is one word.
  const std::u16string text = u"libreadline2-altdev,libreadline2";
  const int32_t gaps[] = {0, 2, 3, 4, 2, 4, 3, 2, 2, 2, 4, 5, 6, 4, 1, 4, 2,
                          4, 4, 6, 4, 1, 4, 4, 1, 5, 3, 2, 2, 1, 4, 5};
  const int16_t l = zone_with_text(text, gaps, [](char16_t ch) {
    switch (ch) {
      case u'l': case u'i': case u'-': return 11;
      case u'b': case u'd': case u'n': return 21;
      case u'r': return 15;
      case u'e': return 16;
      case u'a': return 18;
      case u'2': return 19;
      case u't': return 13;
      case u'v': return 22;
      default: return 7;
    }
  });
  ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
  EXPECT_EQ(word_lengths(l), (std::vector<int32_t>{32}));
}

TEST_F(Zones, SmallPrintPartsWordsAtTheValleyAboveItsLetterGaps) {
  // A letter page saved 1,200 pixels wide: x-height 9, most letters 8 pixels wide or less,
  // letter gaps 1 to 3, word spaces 5 to 8. The histogram's threshold (6) kept "and
  // information" one word; the valley above the letter gaps (3) parts it. A word of large
  // print whose letter gaps spread from 3 to 6 ("activité." in a 10 pt face at 300 dpi) and
  // a word of small print without a word space stay whole.
  const struct {
    const char16_t* text;
    std::vector<int32_t> gaps, widths;
    int32_t height;
    std::vector<int32_t> lengths;
  } cases[] = {
      {u"ofimpressions,andinformation",
       {0, 1, 8, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 3, 8, 2, 1, 5, 1, 1, 2, 2, 2, 2, 1, 2, 2, 2},
       {8, 6, 4, 14, 8, 8, 8, 8, 7, 5, 8, 8, 7, 3, 9, 8, 9, 5, 9, 6, 9, 8, 14, 9, 6, 5, 8, 8},
       9,
       {2, 12, 3, 11}},
      {u"activité.", {0, 3, 3, 5, 5, 4, 6, 3, 5}, {16, 16, 8, 6, 17, 6, 8, 16, 5}, 29, {9}},
      {u"information", {0, 1, 1, 2, 2, 2, 2, 1, 2, 1, 2}, {5, 9, 6, 9, 8, 14, 9, 6, 5, 8, 8}, 9, {11}},
      // A short line whose letters stand 1 and 3 apart: the valley (2) lies among them, and
      // a quarter of the height (15) holds the threshold at 3.
      {u"Minorities", {0, 3, 3, 2, 3, 1, 1, 1, 1, 1}, {14, 1, 8, 9, 5, 2, 6, 2, 10, 8}, 15, {10}},
  };
  for (const auto& c : cases) {
    const std::u16string text = c.text;
    size_t k = 0;
    const int16_t l = zone_with_text(text, c.gaps.data(), [&](char16_t) { return c.widths[k++]; });
    for (int16_t i = 0; i < int16_t(text.size()); ++i) {
      CharRecord* r = static_cast<CharRecord*>(pool_item(chars, i));
      r->y0 = int16_t(r->y1 - c.height);
    }
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), c.lengths) << std::string(text.begin(), text.end());
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, SmallTypewriterPrintKeepsTheHistogramsThreshold) {
  // "u= unbekannt" typed on a 12-pixel pitch (a terminal print-out at 150 dpi, too fine a pitch
  // for page analysis to fit): each glyph centred in its cell, the letters' centres 12 or 13
  // apart, their gaps 3 to 5 as their widths vary, the word space a blank cell. The valley
  // above the letter gaps (4) would part "u nbe kan nt"; the histogram's threshold keeps the
  // word. (The proportional lines of small print above are parted at their valley.)
  const std::u16string text = u"u=unbekannt";
  const int32_t gaps[] = {0, 3, 16, 5, 4, 3, 5, 3, 3, 5, 4};
  const int32_t widths[] = {8, 10, 8, 8, 9, 9, 8, 10, 8, 8, 8};
  size_t k = 0;
  const int16_t l = zone_with_text(text, gaps, [&](char16_t) { return widths[k++]; });
  for (int16_t i = 0; i < int16_t(text.size()); ++i) {
    CharRecord* r = static_cast<CharRecord*>(pool_item(chars, i));
    const char16_t ch = text[size_t(i)];
    r->y0 = int16_t(r->y1 - (ch == u'=' ? 7 : ch == u'b' || ch == u'k' || ch == u't' ? 14 : 11));
  }
  ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
  EXPECT_EQ(word_lengths(l), (std::vector<int32_t>{2, 9}));
}

TEST_F(Zones, GapBesideAColonOrBracketWithinTwiceTheLetterGapStaysInTheWord) {
  // 'APT::Default-Release "stable";' in a 9 pt serif face: letter gaps 2 to 7, one word space
  // of 18; the colons stand 8 apart and the semicolon 8 after its quote, which the line's
  // threshold would part. At 10 (over twice the letter gap of 4) they part.
  const struct {
    const char16_t* text;
    int32_t gap;  // before the second colon and before the semicolon
    std::vector<int32_t> lengths;
  } cases[] = {
      {u"APT::Default-Release\"stable\";", 8, {20, 9}},
      {u"APT::Default-Release\"stable\";", 10, {4, 16, 8, 1}},
  };
  for (const auto& c : cases) {
    const std::u16string text = c.text;
    const int32_t gaps[] = {0, 2, 3, 6, c.gap, 6, 5, 4, 3, 5, 4, 4, 4, 7, 3,
                            4, 3, 5, 3, 4, 18, 6, 4, 2, 3, 4, 3, 6, c.gap};
    const int32_t widths[] = {27, 21, 24, 5, 5, 25, 18, 14, 19, 21, 10, 14, 9, 26, 18,
                              10, 18, 19, 15, 18, 10, 15, 14, 19, 21, 10, 18, 10, 8};
    size_t k = 0;
    const int16_t l = zone_with_text(text, gaps, [&](char16_t) { return widths[k++]; });
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), c.lengths) << c.gap;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, GapAfterASlashIsMeasuredLess) {
  // "and/or now": items 30 rows high at pitch 16 (threshold 12). The gap of 14 after the
  // slash is taken 5 pixels less and stays inside the word; the same gap after a letter,
  // and a gap of 19 after a slash (a spaced slash), still part words.
  const int16_t l = zone_with_line({{0, 20}, {24, 34}, {48, 68}, {82, 102}, {106, 116}, {135, 155}}, u"a/on/x");
  rp.spacing_mode = 0;
  rp.pitch = 16;
  ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
  const LineRecord* line = static_cast<LineRecord*>(pool_item(lines, l));
  ASSERT_EQ(line->count, 3);
  const WordRecord* w = static_cast<WordRecord*>(pool_item(words, line->first));
  EXPECT_EQ(w->char_count, 3);
  w = static_cast<WordRecord*>(pool_item(words, w->next_word));
  EXPECT_EQ(w->char_count, 2);
  EXPECT_EQ(w->x0, 82);
}

TEST_F(Zones, GapBesideABarBelowTheLinesWordSpaceStaysInTheWord) {
  // "aa bb|cc dd | ee": letter gaps 3, word spaces 24 between letters; 14 beside the first bar
  // and 26 beside the second. A bar reaching 6 rows below the letters (as a bar of a book face
  // does) keeps "bb|cc" one word and the spaced bar apart; a stroke that ends on the line
  // with them (an l read as a bar) leaves the line's threshold to part its gaps.
  const struct {
    int32_t descent;
    std::vector<int32_t> lengths;
  } cases[] = {{6, {2, 5, 2, 1, 2}}, {0, {2, 2, 1, 2, 2, 1, 2}}};
  for (const auto& c : cases) {
    const int32_t gaps[] = {0, 3, 24, 3, 14, 14, 3, 24, 3, 26, 26, 3};
    const int16_t l = zone_with_text(u"aabb|ccdd|ee", gaps, [](char16_t ch) { return ch == u'|' ? 4 : 20; });
    for (int16_t i : {4, 9}) static_cast<CharRecord*>(pool_item(chars, i))->y1 += int16_t(c.descent);
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), c.lengths) << c.descent;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, BarGapAsWideAsTheLinesOnlyWordSpaceStaysInTheWord) {
  // "ab: cd|ef" in an italic face: letter gaps 3, the one word space 14 after the colon and 14
  // beside the bar, which reaches 6 rows below the letters: "cd|ef" stays one word. Beside a
  // minus ("ab - |cd", an l read as a bar after it) the bar's reach below says nothing, and
  // the space after the minus stays. A gap a pixel wider than the bar's other one is bound too.
  const struct {
    const char16_t* text;
    std::vector<int32_t> gaps;
    int16_t bar;  // the bar's item
    std::vector<int32_t> lengths;
  } cases[] = {
      {u"ab:cd|ef", {0, 3, 3, 14, 3, 14, 14, 3}, 5, {3, 5}},
      {u"ab:cd|ef", {0, 3, 3, 14, 3, 15, 14, 3}, 5, {3, 5}},     // a pixel wider than after the bar
      {u"ab:cd|ef", {0, 3, 3, 14, 3, 17, 14, 3}, 5, {3, 2, 3}},  // wider by a letter gap: a space
      {u"ab-|cd", {0, 3, 14, 14, 3, 3}, 3, {2, 1, 3}},
  };
  for (const auto& c : cases) {
    const int16_t l = zone_with_text(c.text, c.gaps.data(), [](char16_t ch) {
      return ch == u'|' || ch == u':' ? 4 : ch == u'-' ? 8 : 20;
    });
    static_cast<CharRecord*>(pool_item(chars, c.bar))->y1 += 6;
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), c.lengths) << c.bar;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, PointBetweenFiguresIsNoSpeck) {
  // "abc def 2.5 ghi jkl": letter gaps 3, word spaces 24; the point stands 10 off both
  // figures, past the threshold the line keeps beside a speck standing apart, but it is a
  // number's point ("1.1" in a large face stands 17 off each one): "2.5" stays one word. The
  // same gaps around a point between letters part it off as a speck.
  const int32_t gaps[] = {0, 3, 3, 24, 3, 3, 24, 10, 10, 24, 3, 3, 24, 3, 3};
  const struct {
    const char16_t* text;
    std::vector<int32_t> lengths;
  } cases[] = {{u"abcdef2.5ghijkl", {3, 3, 3, 3, 3}}, {u"abcdefx.xghijkl", {3, 3, 1, 1, 1, 3, 3}}};
  for (const auto& c : cases) {
    const int16_t l = zone_with_text(c.text, gaps, [](char16_t ch) { return ch == u'.' ? 5 : 20; });
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), c.lengths);
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, FlagOneReadAsBracketKeepsItsNumberWhole) {
  // "ab cd 2.1, ef gh": letter gaps 3, word spaces 16. The one of a geometric sans face, a
  // bar with a small flag, reads ']' and stands 11 and 12 off the point (read as an apostrophe)
  // and the comma beside it. Standing on the base line it is the narrow one and "2.1," stays
  // whole; a bracket reaching 6 rows above and below the letters keeps the line's threshold.
  const int32_t gaps[] = {0, 3, 16, 3, 16, 6, 11, 12, 16, 3, 16, 3};
  for (const int32_t reach : {0, 6}) {
    const int16_t l = zone_with_text(u"abcd2'],efgh", gaps, [](char16_t ch) {
      return ch == u']' ? 9 : ch == u'\'' || ch == u',' ? 4 : 20;
    });
    for (int16_t i : {5, 7}) {  // the marks: 5 rows high, the comma's tail 3 below the line
      CharRecord* m = static_cast<CharRecord*>(pool_item(chars, i));
      m->y1 = int16_t(m->y1 + (i == 7 ? 3 : 0));
      m->y0 = int16_t(m->y1 - 5);
    }
    CharRecord* bar = static_cast<CharRecord*>(pool_item(chars, 6));
    bar->y0 = int16_t(bar->y0 - reach);
    bar->y1 = int16_t(bar->y1 + reach);
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), reach == 0 ? (std::vector<int32_t>{2, 2, 4, 2, 2})
                                          : (std::vector<int32_t>{2, 2, 2, 1, 1, 2, 2}))
        << reach;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, GapBeforeASlashIsTakenBetweenTheBoxes) {
  // "abc ab/cd ab / cd": letter gaps 3, word spaces 16. The slash leans away from the letter
  // before it: 12 pixels of ink but 5 columns between the boxes, and "ab/cd" stays one word;
  // a slash set apart leaves 16 columns and stays apart.
  const int32_t gaps[] = {0, 3, 3, 16, 3, 5, 3, 3, 16, 3, 16, 16, 3};
  const int16_t l = zone_with_text(u"abcab/cdab/cd", gaps, [](char16_t ch) { return ch == u'/' ? 12 : 20; });
  static_cast<CharRecord*>(pool_item(chars, 5))->gap = 12;  // the ink distance before the first slash
  ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
  EXPECT_EQ(word_lengths(l), (std::vector<int32_t>{3, 5, 2, 1, 2}));
}

TEST_F(Zones, WordsPartAtTheCentreOfLetterAndWordGaps) {
  // "such as uunet.uu net or by the . site": letter gaps 3 to 5, word gaps 15 to 18, 8
  // after the dot of uunet.uu. The gap histogram gives 6, which that gap passes; parted at
  // the centre between letter and word gaps (10) the address stays one word. The speck in
  // the word space before "site" stands 9 and 8 apart and keeps the space on both sides.
  const int16_t l = zone_with_line(
      {{0, 20},    {23, 43},   {47, 67},   {70, 90},   {106, 126}, {131, 151}, {168, 188}, {192, 212},
       {215, 235}, {239, 259}, {262, 282}, {285, 290}, {298, 318}, {322, 342}, {357, 377}, {380, 400},
       {405, 425}, {443, 463}, {467, 487}, {503, 523}, {526, 546}, {563, 583}, {587, 607}, {610, 630},
       {639, 643}, {651, 671}, {675, 695}, {698, 718}, {723, 743}},
      u"suchasuunet.uunetorbythe.site");
  ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
  const LineRecord* line = static_cast<LineRecord*>(pool_item(lines, l));
  EXPECT_EQ(line->word_gap, 6);  // the histogram's threshold stays the line's record
  EXPECT_EQ(word_lengths(l), (std::vector<int32_t>{4, 2, 8, 3, 2, 2, 3, 1, 4}));
}

TEST_F(Zones, FigureOneStandsOffItsNeighboursByUnevenBearings) {
  // Letter gaps 4, word gaps 11; a figure one 8 wide in a digit's 16, its flag 6 after the
  // digit before it and 11 before what follows. In "of as 12/21E (341)" that 11 before the E
  // and the bracket that close the figures is the one's bearing, which parted them as word
  // spaces; in "of $761 MM, well" it stands before a word of capitals and is a word space.
  // Before the one its bearing is the narrower: in "of Oct. 1st in" (letter gaps 5, word
  // gaps 30) the 16 before it is a word space though 12 stand after it.
  struct Case {
    std::u16string text;
    std::vector<int32_t> gaps, want;
  };
  const Case cases[] = {
      {u"ofas12/21E(341)", {0, 4, 11, 4, 11, 6, 4, 4, 6, 11, 11, 4, 4, 6, 11}, {2, 2, 6, 5}},
      {u"of$761MM,well", {0, 4, 11, 4, 4, 6, 11, 4, 4, 11, 4, 4, 4}, {2, 4, 3, 4}},
      {u"ofOct.1stin", {0, 5, 30, 5, 5, 5, 16, 12, 5, 30, 5}, {2, 4, 3, 2}},
  };
  for (const Case& c : cases) {
    const int16_t l =
        zone_with_text(c.text, c.gaps.data(), [](char16_t ch) { return ch == u'1' ? 8 : ch == u'/' ? 10 : 16; });
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), c.want) << std::string(c.text.begin(), c.text.end());
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, GapAfterAnFsHookPartsWordsAtTwiceTheLetterGap) {
  // "of the sofa after xx", letter gaps 3, word gaps 15. The f of "of" ends in its hook 8
  // before the t: a word space (over twice the letter gap) that the line's threshold alone
  // would not part. Inside "sofa" the f stands 4 before its a, and in "after" its hook
  // reaches over the t: both stay inside their words.
  const std::u16string text = u"ofthesofaafterxx";
  const int32_t gaps[] = {0, 3, 8, 3, 3, 15, 3, 3, 4, 15, 3, -3, 3, 3, 15, 3};
  const int16_t l = zone_with_text(text, gaps, [](char16_t ch) { return ch == u'f' ? 15 : 20; });
  ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
  EXPECT_EQ(word_lengths(l), (std::vector<int32_t>{2, 3, 4, 5, 2}));
}

TEST_F(Zones, GapBeforeALeaningFsTailPartsWordsAtTwiceTheLetterGap) {
  // "of free sofa xx", letter gaps 3, word gaps 15. An italic f reaches 8 rows below the line
  // and its tail reaches back under the letter before it: inside "of" and "sofa" their boxes
  // overlap by 4 (the ink 4 apart), and before "free" the tail closes the word space to 7
  // pixels of ink, its box touching the f of "of". That is a word space (twice the letter gap)
  // the line's threshold alone would not part, and touching boxes are no kern there. An
  // upright f, on the line, keeps "offree" one word.
  for (const int32_t descent : {8, 0}) {
    const int32_t gaps[] = {0, -4, 0, 3, 3, 3, 15, 3, -4, 3, 15, 3};
    const int16_t l = zone_with_text(u"offreesofaxx", gaps, [](char16_t ch) { return ch == u'f' ? 15 : 20; });
    for (const int16_t i : {1, 2, 8}) {
      CharRecord* f = static_cast<CharRecord*>(pool_item(chars, i));
      f->y1 = int16_t(f->y1 + descent);
      f->gap = int16_t(i == 2 ? 7 : 4);
    }
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), descent ? (std::vector<int32_t>{2, 4, 4, 2}) : (std::vector<int32_t>{6, 4, 2}))
        << descent;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, SlantedSideBesideANarrowWordSpaceStillPartsWords) {
  // A tight sans face: letter gaps 3, word spaces 14, glyphs 30 rows high. After the W of "GW"
  // and the x of "Keryx" the ink stands 7 and 6 from the next capital, measured at the corner
  // of the slanted side; twice the letter gap, a word space all the same. A gap of 5 there
  // stays inside the word, and so does a gap of 7 beside upright sides ("GH"), before a
  // small letter ("Knowhere": inside a word a w's corner may stand that far from a stem) or
  // before a capital shaped as its small letter (a small w read W in "zawartos") or a stroke,
  // whose bearings are wide.
  struct Case {
    std::u16string text;
    std::vector<int32_t> gaps, want;
  };
  const Case cases[] = {
      {u"GWPharmaInc", {0, 3, 7, 3, 3, 3, 3, 3, 14, 3, 3}, {2, 6, 3}},
      {u"KeryxBioInc", {0, 3, 3, 3, 3, 6, 3, 3, 14, 3, 3}, {5, 3, 3}},
      {u"KeryxBioInc", {0, 3, 3, 3, 3, 5, 3, 3, 14, 3, 3}, {8, 3}},
      {u"GHPharmaInc", {0, 3, 7, 3, 3, 3, 3, 3, 14, 3, 3}, {8, 3}},
      {u"KnowhereInc", {0, 3, 3, 3, 7, 3, 3, 3, 14, 3, 3}, {8, 3}},
      {u"zaWartosInc", {0, 3, 7, 3, 3, 3, 3, 3, 14, 3, 3}, {8, 3}},
      {u"KeryxIioInc", {0, 3, 3, 3, 3, 6, 3, 3, 14, 3, 3}, {8, 3}},
  };
  for (const Case& c : cases) {
    const int16_t l = zone_with_text(c.text, c.gaps.data(), [](char16_t) { return 16; });
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), c.want) << std::string(c.text.begin(), c.text.end()) << " " << c.gaps[4] << " "
                                       << c.gaps[5];
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, KernedGlyphsStayInOneWord) {
  // "AVIS de la", letter gaps 3, word gaps 15: the boxes of A and V touch (kerned), but the
  // ink of their parallel strokes stands 12 apart, a word gap's worth. On a fixed pitch the
  // cells decide.
  for (const bool pitch : {false, true}) {
    const int32_t gaps[] = {0, 0, 3, 3, 15, 3, 15, 3};
    const int16_t l = zone_with_text(u"AVISdela", gaps, [](char16_t) { return 20; });
    static_cast<CharRecord*>(pool_item(chars, 1))->gap = 12;
    rp.spacing_mode = pitch ? 0 : 1;
    rp.pitch = pitch ? 12 : 0;
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), pitch ? (std::vector<int32_t>{1, 3, 2, 2}) : (std::vector<int32_t>{4, 2, 2})) << pitch;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, BoxesWithinHalfTheLetterGapAreNoWordSpace) {
  // "ATLANTA DIV", letter gaps 2, word gap 13. The A's slanted side and the T's stem stand 8
  // pixels of ink apart though their boxes leave one column: kerned, as touching boxes are.
  // Where the boxes themselves stand 8 apart the gap is a word space.
  for (const int32_t box : {1, 8}) {
    const int32_t gaps[] = {0, box, 2, 2, 2, 2, box, 13, 2, 2};
    const int16_t l = zone_with_text(u"ATLANTADIV", gaps, [](char16_t) { return 20; });
    for (const int16_t i : {1, 6}) static_cast<CharRecord*>(pool_item(chars, i))->gap = 8;
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), box == 1 ? (std::vector<int32_t>{7, 3}) : (std::vector<int32_t>{1, 5, 1, 3})) << box;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, NestedBracketNotationIsOneWord) {
  // Letter gaps 3, word gaps 15; an italic face sets brackets 12 off the marks beside them.
  // Nested notation stays one word; a bracket pair without a pair inside keeps its spaces,
  // and so does a nested pair that holds a space between letters.
  const struct {
    const char16_t* text;
    std::vector<int32_t> gaps;
    std::vector<int32_t> words;
  } cases[] = {
      {u"xxyy<ab>[_<cd>[.<ef>]]zz",
       {0, 3, 15, 3, 15, 3, 3, 3, 3, 12, 3, 3, 3, 3, 12, 12, 3, 3, 3, 3, 12, 12, 15, 3},
       {2, 2, 18, 2}},
      {u"xxyy[]zz", {0, 3, 15, 3, 15, 12, 15, 3}, {2, 2, 1, 1, 2}},
      {u"xx[[.]abcd]", {0, 3, 15, 12, 3, 3, 12, 3, 15, 3, 3}, {2, 1, 3, 2, 3}},
      // Closing brackets read as strokes, as many as the line leaves open, or one too few.
      {u"xxyy<a>[.<b>[,<c>ll", {0, 3, 15, 3, 15, 3, 3, 3, 12, 3, 3, 3, 12, 12, 3, 3, 3, 12, 12}, {2, 2, 15}},
      {u"xxyy<a>[.<b>[,<c>l", {0, 3, 15, 3, 15, 3, 3, 3, 12, 3, 3, 3, 12, 12, 3, 3, 3, 12}, {2, 2, 4, 4, 1, 4, 1}},
  };
  for (const auto& c : cases) {
    const int16_t l = zone_with_text(c.text, c.gaps.data(), [](char16_t ch) {
      return ch == u'[' || ch == u']' || ch == u'.' || ch == u',' || ch == u'l' ? 8 : ch == u'_' ? 16 : 20;
    });
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), c.words) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, HighCommaBetweenLettersIsAnApostrophe) {
  // "ne s'est pas termine", letter gaps 3 to 5, word gaps 15 and 16; the mark between s
  // and e stands 8 off both (the histogram's threshold is 6, the centred one 10). Read as
  // a comma high up it is an elision's apostrophe and stays in its word; on the base line
  // it is a speck apart that keeps the spaces on both sides.
  for (const bool high : {true, false}) {
    const int32_t gaps[] = {0, 3, 15, 8, 8, 3, 3, 15, 3, 3, 16, 3, 4, 3, 5, 3, 4};
    const int16_t l = zone_with_text(u"nes,estpastermine", gaps, [](char16_t ch) { return ch == u',' ? 5 : 20; });
    CharRecord* mark = static_cast<CharRecord*>(pool_item(chars, 3));
    mark->y0 = int16_t(high ? 35 : 58);
    mark->y1 = int16_t(high ? 45 : 70);
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), high ? (std::vector<int32_t>{2, 5, 3, 7}) : (std::vector<int32_t>{2, 1, 1, 3, 3, 7}))
        << high;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, NarrowMarkCorrectionIsNoMoreThanItsOtherGapShows) {
  // "man -l -T 41-2 xy", items 30 rows high (a narrow correction of 5), letter gaps 3, word
  // gaps 14. The l stands 5 from its dash, so the 12 after it is a word space less 2 at
  // most. The figure 1 stands 10 off both neighbours, a tabular figure's bearing, and both
  // its gaps keep the whole correction and stay inside 41-2.
  const std::u16string text = u"man-l-T41-2xy";
  const int32_t gaps[] = {0, 3, 3, 14, 5, 12, 3, 14, 10, 10, 3, 14, 3};
  const int16_t l =
      zone_with_text(text, gaps, [](char16_t ch) { return ch == u'l' || ch == u'1' ? 6 : ch == u'-' ? 12 : 20; });
  ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
  EXPECT_EQ(word_lengths(l), (std::vector<int32_t>{3, 2, 2, 4, 2}));
}

TEST_F(Zones, GapBesideASmallMarkIsNoMoreThanItsBoxesShow) {
  // "man -Tdvi ab cd", letter gaps 3, word gaps 14: the T's box stands 3 after the dash's,
  // but its ink 12 (the dash at half height, the T's stem inside its arm). Beside the mark
  // the boxes' gap counts; between two letters the ink distance stands.
  for (const char16_t before : {u'-', u'x'}) {
    const std::u16string text = std::u16string(u"man") + before + u"Tdviabcd";
    const int32_t gaps[] = {0, 3, 3, 14, 3, 3, 3, 3, 14, 3, 14, 3};
    const int16_t l = zone_with_text(text, gaps, [](char16_t ch) { return ch == u'-' ? 12 : 20; });
    static_cast<CharRecord*>(pool_item(chars, 4))->gap = 12;
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), before == u'-' ? (std::vector<int32_t>{3, 5, 2, 2}) : (std::vector<int32_t>{3, 1, 4, 2, 2}))
        << char(before);
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, MeasuredPitchPartsWordsAtBlankCells) {
  // A typewritten "490). x" at pitch 25: the boxes of ")" and "." stand 21 apart (more than
  // three quarters of the pitch) in neighbouring cells; the blank cell before x parts words.
  const int16_t l = zone_with_line({{519, 536}, {545, 562}, {569, 586}, {596, 603}, {624, 631}, {669, 686}}, u"490).x");
  static_cast<LineRecord*>(pool_item(lines, l))->pitch = 25;
  rp.spacing_mode = 2;
  ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
  const LineRecord* line = static_cast<LineRecord*>(pool_item(lines, l));
  EXPECT_EQ(line->word_gap, 18);
  ASSERT_EQ(line->count, 2);
  EXPECT_EQ(static_cast<WordRecord*>(pool_item(words, line->first))->char_count, 5);
}

TEST_F(Zones, ColonAgainstItsLetterIsNoFixedPitchCell) {
  // "Type:deb" on a line page analysis fitted to a 20-pixel pitch. Set against the e (3 pixels
  // off), the colon is a proportional face's, and the 11 after it is a word space; centred in
  // its cell (8 off) it is a typewriter's, whose blank cells alone part words.
  for (const int32_t before : {3, 8}) {
    const std::vector<int32_t> gaps = {0, 3, 3, 3, before, 11, 3, 3};
    const int16_t l = zone_with_text(u"Type:deb", gaps.data(), [](char16_t ch) { return ch == u':' ? 4 : 14; });
    static_cast<LineRecord*>(pool_item(lines, l))->pitch = 20;
    rp.spacing_mode = 2;
    ASSERT_EQ(zr_build_words(&ctx, zone, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), before == 3 ? (std::vector<int32_t>{5, 3}) : (std::vector<int32_t>{8})) << before;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, ShortLineOnItsZonesGridIsFixedPitch) {
  // "URIs: uri" of a Courier example on a 22.5-pixel grid: its I, colon and i sit off-centre
  // in their cells, and its own fit (error 4.3 pitches squared) fails the line's test, so the
  // gap histogram parted it "URI s : uri". Under a line whose pitch 23 page analysis kept, it
  // is fixed pitch and parts at its blank cell alone; with no kept pitch in its zone, or a
  // pitch far from its own, it stays proportional. A proportional capitals heading (error
  // 10.8 pitches squared) under a line of its own pitch stays proportional.
  const std::vector<std::pair<int32_t, int32_t>> uris = {{346, 366}, {370, 390}, {394, 408}, {417, 432},
                                                         {443, 449}, {482, 500}, {506, 524}, {528, 544}};
  const std::vector<std::pair<int32_t, int32_t>> heading = {
      {316, 382},   {385, 419},   {424, 447},   {449, 479},   {483, 500},   {503, 539},   {541, 575},
      {577, 607},   {611, 657},   {658, 688},   {691, 725},   {727, 759},   {763, 786},   {803, 826},
      {829, 863},   {865, 901},   {913, 943},   {947, 977},   {982, 1005},  {1020, 1048}, {1050, 1086},
      {1088, 1123}, {1126, 1160}, {1162, 1192}, {1195, 1227}, {1231, 1254}};
  struct Case {
    const std::vector<std::pair<int32_t, int32_t>>* line;
    int32_t kept;
    std::vector<int32_t> lengths;
  } cases[] = {
      {&uris, 23, {5, 3}},
      {&uris, 0, {3, 1, 1, 3}},
      {&uris, 30, {3, 1, 1, 3}},
      {&heading, 35, {13, 3, 3, 7}},
  };
  chars = pool_create(at, 1024, int16_t(sizeof(CharRecord)));
  words = pool_create(at, 1024, int16_t(sizeof(WordRecord)));
  rp.spacing_mode = 2;
  for (const Case& c : cases) {
    int16_t z = -1;
    ASSERT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
    const int16_t above = add_line(-1, 100, {{346, 366}, {369, 389}, {392, 412}, {415, 435}, {438, 458}});
    static_cast<LineRecord*>(pool_item(lines, above))->pitch = int16_t(c.kept);
    const int16_t l = add_line(above, 150, *c.line);
    if (c.line == &uris) {
      // the reader measured the gap before the i as 6 (its boxes stand 4 apart)
      int16_t i = static_cast<LineRecord*>(pool_item(lines, l))->first;
      for (int32_t k = 0; k < 7; ++k) i = static_cast<CharRecord*>(pool_item(chars, i))->next_char;
      static_cast<CharRecord*>(pool_item(chars, i))->gap = 6;
    }
    zl_zone(zones, z)->first_child = above;
    ASSERT_EQ(zr_build_words(&ctx, z, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), c.lengths) << "kept pitch " << c.kept;
  }
}

TEST_F(Zones, ShortLineTakesTheSpacingOfItsZonesLongerLines) {
  // A transcript's column: glyphs 16 wide, letter gaps 3, word spaces 9 on lines of six words.
  // "Q. Yes, it was." leaves 24 after the Q. (an indent), 11 and 8 between its words: its own
  // few gaps lift its threshold among its word spaces, and "Yes, it" was joined. Below the
  // zone's longer lines it takes their threshold and parts its words; alone in its zone it
  // keeps its own.
  const std::u16string text = u"Q.Yes,itwas.";
  const int32_t gaps[] = {0, 3, 24, 5, 2, 3, 11, 2, 8, 3, 2, 3};
  for (const bool longer : {true, false}) {
    chars = pool_create(at, 1024, int16_t(sizeof(CharRecord)));
    words = pool_create(at, 1024, int16_t(sizeof(WordRecord)));
    int16_t z = -1;
    ASSERT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
    int16_t prev = -1, first_line = -1;
    for (int32_t row = 0; longer && row < 3; ++row) {
      std::vector<std::pair<int32_t, int32_t>> spans;
      for (int32_t w = 0, x = 0; w < 6; ++w, x += 6)
        for (int32_t k = 0; k < 4; ++k, x += 19) spans.push_back({x, x + 16});
      prev = add_line(prev, 50 + 50 * row, spans);
      if (first_line < 0) first_line = prev;
    }
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (size_t i = 0, x = 0; i < text.size(); ++i) {
      const int32_t w = text[i] == u'.' || text[i] == u',' ? 4 : 16;
      spans.push_back({int32_t(x) + gaps[i], int32_t(x) + gaps[i] + w});
      x = size_t(spans.back().second);
    }
    const int16_t l = add_line(prev, 250, spans);
    if (first_line < 0) first_line = l;
    for (int16_t i = static_cast<LineRecord*>(pool_item(lines, l))->first, k = 0; i >= 0; ++k) {
      CharRecord* c = static_cast<CharRecord*>(pool_item(chars, i));
      c->text[0] = text[size_t(k)];
      if (c->text[0] == u'.' || c->text[0] == u',') c->y0 = int16_t(c->y1 - 5);
      i = c->next_char;
    }
    zl_zone(zones, z)->first_child = first_line;
    ASSERT_EQ(zr_build_words(&ctx, z, zones, cells, lines, words, chars), 0);
    EXPECT_EQ(word_lengths(l), longer ? (std::vector<int32_t>{2, 4, 2, 4}) : (std::vector<int32_t>{2, 10})) << longer;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(Zones, WordsByBreakBytes) {
  chars = pool_create(at, 1024, int16_t(sizeof(CharRecord)));
  words = pool_create(at, 1024, int16_t(sizeof(WordRecord)));
  int16_t z = -1;
  ASSERT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
  const int16_t l = add_line(-1, 50, {{0, 10}, {12, 20}, {22, 30}, {32, 40}});
  zl_zone(zones, z)->first_child = l;
  static_cast<CharRecord*>(pool_item(chars, 1))->brk = 1;  // items 0 1 0 0: words (1, 2) and (3, 4)
  ASSERT_EQ(zr_build_words_by_breaks(&ctx, z, zones, cells, lines, words, chars), 0);
  const LineRecord* line = static_cast<LineRecord*>(pool_item(lines, l));
  ASSERT_EQ(line->count, 2);
  const WordRecord* w = static_cast<WordRecord*>(pool_item(words, line->first));
  EXPECT_EQ(w->char_count, 2);
  EXPECT_EQ(static_cast<WordRecord*>(pool_item(words, w->next_word))->char_count, 2);
  EXPECT_EQ(static_cast<CharRecord*>(pool_item(chars, 1))->brk, 0);
}

namespace {
int32_t g_area = 0, g_black = 0, g_on_black = 0, g_inverted = -1;
int32_t ink_stub(const AllocatorTable*, const PageImage*, const ZoneRecord*, RecordPool*, int32_t* area,
                 int32_t* black, int32_t* on_black) {
  *area = g_area;
  *black = g_black;
  *on_black = g_on_black;
  return 0;
}
// Records the colour the zone is laid out in and leaves it without lines.
int32_t layout_stub(LayoutContext*, int32_t inverted, const PageImage*, const PageImage*, int16_t, RecordPool*,
                    RecordPool*, RecordPool*, RecordPool*, RecordPool** components) {
  g_inverted = inverted;
  *components = nullptr;
  return 0;
}
}  // namespace

TEST_F(Zones, ZoneReadInvertedByItsInk) {
  struct Case {
    int32_t area, black, on_black, want;
  } cases[] = {
      {100000, 51000, 1, 1},  // outline on black and over half black
      {100000, 50000, 1, 0},
      {100000, 75001, 0, 1},  // otherwise over three quarters
      {100000, 75000, 0, 0},
      {40000, 49153, 0, 1},   // of at least 256 x 256 pixels with the default limit
      {40000, 39999, 0, 0},
  };
  ZrZoneServices& s = zr_zone_services();
  s.zone_ink = ink_stub;
  s.layout_zone_full = layout_stub;
  lp.size_limit = 256;
  int16_t z = -1;
  ASSERT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
  ASSERT_EQ(zl_add_edge(zones, edges, uint16_t(z), 0, 0, 64), 0);
  ASSERT_EQ(zl_add_edge(zones, edges, uint16_t(z), 64, 64, 0), 0);
  for (const Case& c : cases) {
    g_area = c.area, g_black = c.black, g_on_black = c.on_black, g_inverted = -1;
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(g_inverted, c.want) << c.area << " " << c.black << " " << c.on_black;
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}
