// Character cells and pieces with a stand-in recognizer that confirms every code it is
// asked about (its score chosen per code, the box handed back as given): repeated matches
// merge, matches off the text row go, thin letters are weighted, cells take their best
// match and alternatives, 'F' with a 'P' reaching further right becomes 'P'; runs of a
// component group into pieces, and the codes of read pieces follow their height.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/fieldreader/fld_cells.h"
#include "engine/fieldreader/fld_match.h"
#include "engine/fieldreader/fld_pieces.h"
#include "engine/fieldreader/fld_read.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

using zeltest::MovingAllocator;

namespace {

std::map<UCOD, uint8_t> g_scores;  // score of the stand-in per code; absent: rejected
UCOD g_answer = 0;                 // when set, the stand-in answers this code whatever is allowed

int32_t stand_in(const AllocatorTable*, const RecognitionParams* rp, const uint8_t*, int32_t, int32_t, const uint8_t*,
                 const uint8_t*, int32_t, int32_t c0, int32_t c1, int32_t r0, int32_t r1, int32_t* l, int32_t* r,
                 int32_t* t, int32_t* b, int32_t n, int32_t* count, UCOD* codes, uint8_t* scores) {
  *l = c0, *r = c1, *t = r0, *b = r1;
  *count = 0;
  if (g_answer != 0) {
    codes[0] = g_answer;
    scores[0] = 10;
    *count = 1;
    return 0;
  }
  for (const auto& kv : g_scores)
    if (kv.first < kUcodRange && rp->filter[kv.first] && *count < n) {
      codes[*count] = kv.first;
      scores[*count] = kv.second;
      ++*count;
    }
  return 0;
}

class FieldCells : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    fld_set_word_image_reader(stand_in);
    g_scores.clear();
    g_answer = 0;
    rp.classifier_data = nullptr;  // the stand-in reads without classifier data
    grey.assign(size_t(rows) * cols, 255);
    bits.assign(size_t(rows) * bpr, 0);
    mask.assign(bits.size(), 0xFF);
    img = FieldImages{grey.data(), bits.data(), mask.data(), rows, cols, bpr};
    pool = pool_create(MovingAllocator::table(), kFldMatchGrow, sizeof(FieldMatch));
  }
  void TearDown() override {
    fld_set_word_image_reader(nullptr);
    pool_destroy(pool);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  }
  void add(UCOD code, int16_t x0, int16_t y0, int16_t w = 20, int16_t h = 30, int16_t mask_distance = 0) {
    FieldMatch* m = static_cast<FieldMatch*>(pool_item(pool, pool_insert(pool, kPoolAppend)));
    const int16_t p = m->prev, n = m->next;
    *m = FieldMatch{};
    m->prev = p, m->next = n;
    m->x0 = x0, m->x1 = int16_t(x0 + w), m->y0 = y0, m->y1 = int16_t(y0 + h);
    m->code = code;
    m->mask_distance = mask_distance;
  }
  std::string read(int32_t* pitch = nullptr, std::vector<FieldItem>* out = nullptr) {
    FieldItem* items = nullptr;
    int32_t n = 0, p = 0;
    EXPECT_EQ(fld_build_cells(MovingAllocator::table(), &rp, img, pool, &items, &n, &p), 0);
    // Leading blank cells (left of the first cut) are left out, as the reader skips them.
    int32_t lead = 0;
    while (lead < n && items[lead].code == kFldBlank) ++lead;
    std::string s;
    for (int32_t i = lead; i < n; ++i) s += items[i].score < 255 ? char(items[i].code) : '_';
    if (out) out->assign(items + lead, items + n);
    if (items) eng_block_free(MovingAllocator::table(), items);
    if (pitch) *pitch = p;
    return s;
  }
  static constexpr int32_t rows = 100, cols = 400, bpr = 52;
  RecognitionParams rp{};
  std::vector<uint8_t> grey, bits, mask;
  FieldImages img{};
  RecordPool* pool = nullptr;
};

TEST_F(FieldCells, RowMergingAndCells) {
  g_scores = {{'A', 20}, {'B', 30}, {'3', 5}, {'8', 40}};
  // Characters every 28 columns; 'A' found three times around one place merges into one.
  add('A', 10, 40), add('A', 11, 41), add('A', 12, 40);
  for (int16_t x = 38; x < 150; x += 28) add('B', x, 40);
  add('3', 150, 45);  // 5 rows off the row: kept
  add('8', 178, 46);  // 6 rows off: dropped
  for (int16_t x = 206; x < 350; x += 28) add('B', x, 40);
  int32_t pitch = 0;
  std::vector<FieldItem> items;
  const std::string s = read(&pitch, &items);
  EXPECT_EQ(s, "ABBBB3_BBBBBB");
  EXPECT_EQ(pitch, 28);
  ASSERT_GE(items.size(), 1u);
  // The stand-in hands back the window it is asked for: the merged box (between its
  // matches) with the two columns the verification reads around it.
  EXPECT_EQ(items[0].alt_x0[0], 11 - 2) << "the merged box lies between its matches";
  EXPECT_EQ(items[0].count, 1);
}

TEST_F(FieldCells, ThinLettersAndPromotion) {
  g_scores = {{'T', 40}, {'F', 20}, {'P', 25}, {'E', 60}};
  add('T', 10, 40, 20, 30, 5);  // mask distance above 4: 32 worse
  add('F', 38, 40, 18);
  add('P', 38, 40, 22);         // reaches 4 columns further right, less than 8 worse
  add('E', 66, 40);
  std::vector<FieldItem> items;
  EXPECT_EQ(read(nullptr, &items), "TPE");
  EXPECT_EQ(items[0].score, 72);
  EXPECT_EQ(items[1].alt_code[1], 'F');
}

TEST_F(FieldCells, RejectedMatchesAndEmptyLists) {
  EXPECT_EQ(read(), "");
  add('Z', 10, 40);  // the recognizer rejects it
  EXPECT_EQ(read(), "");
}

TEST_F(FieldCells, WindowRefill) {
  g_scores = {{'1', 10}};
  FieldItem item;
  fld_blank_item(&item, 50, 80, rows);
  item.code = '7';
  item.score = 3;
  // No match: the item stays.
  ASSERT_EQ(fld_fill_window_item(MovingAllocator::table(), &rp, img, pool, &item), 0);
  EXPECT_EQ(item.code, '7');
  // A match the recognizer rejects: blank with score 255.
  add('Z', 52, 40);
  ASSERT_EQ(fld_fill_window_item(MovingAllocator::table(), &rp, img, pool, &item), 0);
  EXPECT_EQ(item.code, kFldBlank);
  EXPECT_EQ(item.score, 255);
  // A confirmed '1': 32 worse than the recognizer's score, the item's columns kept.
  pool_reset(pool);
  add('1', 55, 40, 6);
  ASSERT_EQ(fld_fill_window_item(MovingAllocator::table(), &rp, img, pool, &item), 0);
  EXPECT_EQ(item.code, '1');
  EXPECT_EQ(item.score, 42);
  EXPECT_EQ(item.x0, 50);
}

TEST_F(FieldCells, BlankCellsReread) {
  // A one-glyph field font: the plain stroke, 30 rows of 3 columns.
  std::vector<UCOD> codes = {kFldStroke};
  std::vector<uint16_t> heights = {30}, widths = {3};
  std::vector<uint8_t> bitmap(kFieldFontStride, 0);
  for (int32_t r = 0; r < 30; ++r) bitmap[size_t(r)] = 0xE0;
  FieldFont font{1, uint16_t(kFieldFontStride), codes.data(), bitmap.data(), heights.data(), widths.data()};
  // Strokes of 33 rows in cells 0 and 2; cell 1 holds a '5'.
  for (int32_t x : {8, 68})
    for (int32_t y = 40; y < 73; ++y)
      for (int32_t c = x; c < x + 4; ++c) bits[size_t(y) * bpr + c / 8] |= uint8_t(128 >> (c % 8));
  g_scores = {{'1', 10}};
  auto items_of = [&] {
    std::vector<FieldItem> v(3);
    for (int32_t i = 0; i < 3; ++i) fld_blank_item(&v[size_t(i)], 30 * i, 30 * i + 30, rows);
    v[1].code = v[1].alt_code[0] = '5';
    v[1].score = v[1].alt_score[0] = 0;
    v[1].y0 = 40, v[1].y1 = 72;
    v[1].count = 1;
    return v;
  };
  const FieldPassImages pass{img, bits.data(), mask.data()};
  for (int32_t type : {4, 2}) {
    std::vector<FieldItem> v = items_of();
    ASSERT_EQ(fld_reread_gaps(MovingAllocator::table(), &rp, &font, type, 0, pass, v.data(), 3), 0);
    EXPECT_EQ(v[0].code, kFldBlank) << "a leading blank cell is never re-read";
    EXPECT_EQ(v[2].code, type == 4 ? UCOD('1') : kFldStroke) << type;
    EXPECT_EQ(v[2].alt_code[0], v[2].code);
  }
}

TEST(FieldPieces, RunsGroupIntoPieces) {
  struct Case {
    std::vector<int32_t> runs;
    std::vector<std::pair<int16_t, int16_t>> pieces;
  } cases[] = {
      {{}, {}},
      {{0, 10, 16, 26}, {{0, 10}, {16, 26}}},                 // a gap of 6 cuts
      {{0, 10, 14, 24}, {{0, 24}}},                           // 4 does not, the piece is narrow
      {{0, 19, 21, 40}, {{0, 19}, {21, 40}}},                 // 40 wide: the gap of 2 cuts at threshold 1
      {{0, 12, 13, 25, 26, 38}, {{0, 12}, {13, 25}, {26, 38}}},  // gaps of 1 cut at threshold 0
      {{0, 35}, {{0, 35}}},                                   // one wide run stays
  };
  for (const Case& c : cases) {
    std::vector<int16_t> x0(8), x1(8);
    std::vector<uint8_t> scratch(8);
    int32_t n = -1;
    fld_merge_runs(4, 30, int32_t(c.runs.size()), c.runs.data(), scratch.data(), x0.data(), x1.data(), &n);
    std::vector<std::pair<int16_t, int16_t>> got;
    for (int32_t i = 0; i < n; ++i) got.push_back({x0[size_t(i)], x1[size_t(i)]});
    EXPECT_EQ(got, c.pieces);
  }
}

TEST_F(FieldCells, PiecesFollowTheirHeight) {
  // Blobs of 20 columns and the given height, 40 columns apart, bottoms on row 80.
  const int32_t heights[] = {25, 30, 25, 28, 23};
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t y = 80 - heights[i]; y < 80; ++y)
      for (int32_t x = 20 + 40 * i; x < 40 + 40 * i; ++x) bits[size_t(y) * bpr + x / 8] |= uint8_t(128 >> (x % 8));
  uint8_t allowed[kUcodRange] = {};
  struct Case {
    UCOD answer;
    std::string codes;  // per blob, '-' for no match
    int16_t top0;       // top of the first blob's match
  } cases[] = {{'o', "o0o0-", 50}, {'a', "-a-a-", 50}, {'p', "-P-P-", 50}};
  for (const Case& c : cases) {
    g_answer = c.answer;
    pool_reset(pool);
    ASSERT_EQ(fld_read_pieces(MovingAllocator::table(), 2, &rp, allowed, img, pool), 0);
    std::string got(5, '-');
    int16_t top0 = -1;
    for (int16_t k = pool_first(pool); k >= 0; k = pool_next(pool, k)) {
      const FieldMatch* m = static_cast<const FieldMatch*>(pool_item(pool, k));
      got[size_t((m->x0 - 20) / 40)] = char(m->code);
      if (m->x0 == 20) top0 = m->y0;
    }
    EXPECT_EQ(got, c.codes) << char(c.answer);
    if (c.answer == 'o') {
      EXPECT_EQ(top0, c.top0) << "raised until 30 rows tall";
    }
  }
}

}  // namespace
