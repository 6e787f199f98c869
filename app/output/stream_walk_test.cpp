// The stream walker on result blocks of synthetic pages: the tag table, counted blocks (also
// one running past the end), outlines longer than 128 words, elements before the first zone,
// the hyphen look-ahead and the width estimate.
#include "app/output/stream_walk.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/output/converter_io.h"
#include "app/output/testing/synthetic_page.h"

namespace {

using outtest::block;
using outtest::counted;
using outtest::zone_start;

// Collects every item of one walk. The data pointers in the result still point into words, so
// after a call with a temporary list only the other fields may be read. The flag is copied after
// the loop because the walker sets it only when next() fails.
std::vector<StreamItem> walk(const std::vector<uint16_t>& words, bool zoned = false, bool* cut = nullptr) {
  StreamWalker w(words.data(), static_cast<int32_t>(words.size()), zoned);
  std::vector<StreamItem> items;
  StreamItem it;
  while (w.next(&it)) items.push_back(it);
  if (cut) *cut = w.cut_short();
  return items;
}

// Each row is a whole stream that must give exactly one item. For counted blocks this also proves
// that their words were consumed: 0xAF02 holds a 0x8100 that would otherwise come out as a line
// end. The 0xA204 row has a count of 4 words but a value of 2, its number of points.
TEST(StreamWalk, TagTable) {
  struct Case {
    std::vector<uint16_t> words;  // one item
    StreamKind kind;
    int32_t value;
  };
  const Case cases[] = {
      {{0x0000}, StreamKind::Element, 0},          {{0x7FFF}, StreamKind::Element, 0x7FFF},
      {{0x8001}, StreamKind::Underline, 0},        {{0x8004}, StreamKind::Bold, 0},
      {{0x8005}, StreamKind::Italic, 0},           {{0x800C}, StreamKind::FixedPitch, 0},
      {{0x800D}, StreamKind::Bold2, 0},            {{0x8002}, StreamKind::Skipped, 0},
      {{0x8003}, StreamKind::Skipped, 0},          {{0x8006}, StreamKind::Skipped, 0},
      {{0x800B}, StreamKind::Skipped, 0},          {{0x8100}, StreamKind::LineEnd, 0},
      {{0x81F9}, StreamKind::Gap, 0},              {{0x81FE}, StreamKind::Space, 0},
      {{0x81FF}, StreamKind::Unrecognised, 0},     {{0x81FA}, StreamKind::Skipped, 0},
      {{0x81FC}, StreamKind::Skipped, 0},          {{0x8FFF}, StreamKind::Skipped, 0},
      {{0x8237}, StreamKind::ZoneMark, 0x37},      {{0x9503}, StreamKind::Spaces, 3},
      {{0x9605}, StreamKind::ZoneStart, 5},        {{0x9B01}, StreamKind::ZoneType, 1},
      {{0x9000}, StreamKind::Skipped, 0},          {{0x9300}, StreamKind::Skipped, 0},
      {{0x94FF}, StreamKind::Skipped, 0},          {{0x9700}, StreamKind::Skipped, 0},
      {{0x9AFF}, StreamKind::Skipped, 0},          {{0x9C00}, StreamKind::Skipped, 0},
      {{0x9FFF}, StreamKind::Skipped, 0},          {{0xA204, 1, 2, 0x8003, 4}, StreamKind::Outline, 2},
      {{0xA000}, StreamKind::Counted, 0},          {{0xA705, 3, 0, 0, 0, 0}, StreamKind::Counted, 0},
      {{0xAF02, 0x0041, 0x8100}, StreamKind::Counted, 0},
  };
  for (const Case& c : cases) {
    // Names the failing row by its first word in hex, since the checks in the loop are the same
    // for all rows.
    SCOPED_TRACE(testing::Message() << std::hex << c.words[0]);
    const auto items = walk(c.words);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, c.kind);
    EXPECT_EQ(items[0].value, c.value);
    EXPECT_EQ(items[0].word, c.words[0]);
    EXPECT_EQ(items[0].count, static_cast<int32_t>(c.words.size()) - 1);  // a block's words are its own
  }
}

TEST(StreamWalk, CountedBlocksAreSkippedWholeAndOneRunningPastTheEndEndsTheWalk) {
  // Starts as true so that the false expected below can only come from the walk itself.
  bool cut = true;
  auto items = walk({zone_start(0), counted(3, 2), 0x0001, 0x8100, 0x0002}, false, &cut);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].kind, StreamKind::Counted);
  EXPECT_EQ(items[2].kind, StreamKind::Element);
  EXPECT_EQ(items[2].value, 2);  // the element and line end inside the block were not read
  EXPECT_FALSE(cut);

  // The block claims 5 words where 2 remain: nothing of it is read and the walk ends.
  items = walk({0x0001, counted(0, 5), 0x0002, 0x0003}, false, &cut);
  // The tag at index 1 would need 1 + 1 + 5 = 7 words of a stream of 4, so only the element before
  // it is returned.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(cut);
}

TEST(StreamWalk, AnOutlineKeepsItsFirst64PointsWithBit15Cleared) {
  // 140 words make 70 points, and the 64 kept fill 128 words. Each word is its own index with bit
  // 15 set, so a cleared word must equal its position: 127 in the last place. The final 0x0009
  // shows where the cursor lands after the block.
  std::vector<uint16_t> words{zone_start(1), counted(2, 140)};
  for (int i = 0; i < 140; ++i) words.push_back(static_cast<uint16_t>(0x8000 | i));
  words.push_back(0x0009);
  StreamWalker w(words.data(), static_cast<int32_t>(words.size()));
  StreamItem it;
  ASSERT_TRUE(w.next(&it));
  ASSERT_TRUE(w.next(&it));
  EXPECT_EQ(it.kind, StreamKind::Outline);
  ASSERT_EQ(w.point_count(), 64);
  EXPECT_EQ(w.outline()[0], 0);
  EXPECT_EQ(w.outline()[127], 127);
  ASSERT_TRUE(w.next(&it));  // the 12 words beyond the kept points were stepped over too
  EXPECT_EQ(it.kind, StreamKind::Element);
  EXPECT_EQ(it.value, 9);
  EXPECT_FALSE(w.next(&it));
}

// The same six words are walked both ways. The zoned walk drops the element, the bold tag and the
// line end ahead of the zone, then gives the zone start, element 2 and the last line end.
TEST(StreamWalk, ElementsBeforeTheFirstZoneAreSkippedByZonedPasses) {
  const std::vector<uint16_t> words{0x0001, 0x8004, 0x8100, zone_start(2), 0x0002, 0x8100};
  EXPECT_EQ(walk(words, false).size(), 6u);
  const auto items = walk(words, true);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].kind, StreamKind::ZoneStart);
  EXPECT_EQ(items[1].value, 2);
  // Without a zone start a zoned walk reads to the end of the words and returns nothing.
  EXPECT_TRUE(walk({0x0001, 0x0002, 0x8100}, true).empty());
}

TEST(StreamWalk, ResultBlockWordsAreCutToTheBlock) {
  const uint16_t* words = nullptr;
  int32_t n = -1;
  const std::vector<uint16_t> b{100, 0, 0x0001, 0x8100};  // count 100, block of 4 words
  ASSERT_TRUE(stream_words(b.data(), 4, &words, &n));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(words, b.data() + 2);
  // Two words are the smallest block accepted: a valid result with no words, unlike the failures
  // below.
  const std::vector<uint16_t> empty{0, 0};
  ASSERT_TRUE(stream_words(empty.data(), 2, &words, &n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(walk({}).empty());
  // One word is too short even though the pointer is good, and the call returns before it reads
  // the count.
  EXPECT_FALSE(stream_words(b.data(), 1, &words, &n));
  EXPECT_FALSE(stream_words(nullptr, 4, &words, &n));
}

TEST(StreamWalk, HyphenLookAhead) {
  // The hyphenated element is word 0 of each stream.
  struct Case {
    const char* what;
    std::vector<uint16_t> words;
    bool hyphenated;
  };
  // Rows that expect a find carry an element after the line end, because a line end at index n - 1
  // does not count. In the last row the block jumps from index 1 to 11, past all 3 words, so the
  // 0x8100 it steps over is never seen.
  const Case cases[] = {
      {"line end next", {0x0001, 0x8100, 0x0002}, true},
      {"tags before the line end", {0x0001, 0x8004, 0x81FE, 0x9300, 0x8100, 0x0002}, true},
      {"a counted block with its words", {0x0001, counted(7, 2), 0x0005, 0x0006, 0x8100, 0x0002}, true},
      {"line end in a counted block is not seen", {0x0001, counted(0, 1), 0x8100, 0x0002}, false},
      {"an element first", {0x0001, 0x0002, 0x8100}, false},
      {"a zone start first", {0x0001, zone_start(3), 0x8100, 0x0002}, false},
      {"a 0x97nn word first", {0x0001, 0x9701, 0x8100, 0x0002}, false},
      {"line end is the last word", {0x0001, 0x8004, 0x8100}, false},
      {"end of the stream", {0x0001, 0x8004}, false},
      {"block past the end", {0x0001, counted(0, 9), 0x8100}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stream_hyphen_at_line_end(c.words.data(), static_cast<int32_t>(c.words.size()), 0), c.hyphenated)
        << c.what;
}

TEST(StreamWalk, WidthEstimate) {
  struct Case {
    std::u16string codes;
    int32_t width;
  };
  // A width is the table entry plus 4, so the space with entry 0 gives 4. The euro sign matches
  // "A" at 37. U+2014 lies above the table and takes the blank width of 12 without the added 4.
  const Case cases[] = {
      {u" ", 0 + 4},    {u"!", 4 + 4},   {u"i", 8},        {u"l", 8},        {u"0", 28},  {u"7", 28},
      {u"m", 38},       {u"A", 37},      {u"W", 53},       {u"\u20AC", 37},  {u"\u001F", 12},
      {u"\u2014", 12},
  };
  for (const Case& c : cases) {
    // c_str() supplies the terminating zero at which the width loop stops.
    EXPECT_EQ(out_element_width(reinterpret_cast<const UCOD*>(c.codes.c_str())), c.width)
        << static_cast<int>(c.codes[0]);
  }
  // Widths simply add up, with the per-code part counted once for each code, so two letters bring
  // it in twice.
  const std::u16string fi = u"fi";
  EXPECT_EQ(out_element_width(reinterpret_cast<const UCOD*>(fi.c_str())),
            kAdvanceWidths['f'] + kAdvanceWidths['i'] + 2 * kWidthPerCode);
  // The fitted face keeps the order of the letters' widths.
  EXPECT_LT(kAdvanceWidths['i'], kAdvanceWidths['n']);
  EXPECT_LT(kAdvanceWidths['n'], kAdvanceWidths['m']);
  // Both codes, 1046 and 1086, are below 1280 and so have entries of their own in the table.
  EXPECT_GT(kAdvanceWidths[0x416], kAdvanceWidths[0x43E]);  // Cyrillic Zhe wider than o
}

// Follows an element the whole way: the page creates it and gives its index, the block carries
// that index, the walker returns it as the item's value, and the reader functions turn it back
// into text and a box.
TEST(StreamWalk, ElementsOfASyntheticPageReadThroughTheEngine) {
  outtest::SyntheticPage page;
  ASSERT_TRUE(page.ready());
  const uint16_t a = page.element(u"ﬁ", {3, 4, 20, 30});
  const uint16_t b = page.element(u"\u20ACx", {21, 4, 40, 30});
  const auto blk = block({zone_start(0), a, 0x81FE, b, 0x8100});
  const uint16_t* words = nullptr;
  int32_t n = 0;
  ASSERT_TRUE(stream_words(blk.data(), static_cast<uint32_t>(blk.size()), &words, &n));
  const ConverterIo io = exp_file_io(false);
  std::u16string text;
  std::vector<uint16_t> boxes;
  // The zoned walk loses nothing here, because the stream opens with a zone start and zone 0
  // already counts as being in a zone.
  StreamWalker w(words, n, true);
  StreamItem it;
  while (w.next(&it)) {
    if (it.kind != StreamKind::Element) continue;
    UCOD t[16];
    uint16_t box[4];
    io.read_char(1, it.value, t);
    io.read_coords(1, it.value, box);
    // One element may hold several codes, as the second does, so the text is read up to its zero.
    for (UCOD* p = t; *p; ++p) text += static_cast<char16_t>(*p);
    // Four numbers are added per element in stream order, so the comparison below checks the order
    // as well as the boxes.
    boxes.insert(boxes.end(), box, box + 4);
  }
  EXPECT_EQ(text, u"ﬁ\u20ACx");
  EXPECT_EQ(boxes, (std::vector<uint16_t>{3, 4, 20, 30, 21, 4, 40, 30}));
  // An index the engine has no record for reads as an empty text and a zero box.
  UCOD t[16] = {'z', 0};
  uint16_t box[4] = {1, 1, 1, 1};
  io.read_char(1, 999, t);
  io.read_coords(1, 999, box);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(box[2], 0);
}

}  // namespace
