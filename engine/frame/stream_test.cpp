/*
 * Compares the output of res_stream_write and res_stream_expand_splits word by word with expected
 * streams, using lists built by hand. The Stream fixture creates the pools; zone, table_cell and
 * line fill them, write orders the zones and produces the stream, and words_of copies its payload
 * out. A zone has to exist before its cells or lines, and a cell before its lines, because the
 * helpers hook a new record onto its owner's chain. zone_head builds the expected start of a zone,
 * and cat joins the body to it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/result_stream.h"
#include "engine/frame/seams.h"
#include "engine/testing/moving_allocator.h"

namespace {

using zeltest::MovingAllocator;

// Lists of one run, built by hand: zones with lines, words and characters.
class Stream : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    at = MovingAllocator::table();
    zones = zl_create_zone_list(at);
    edges = zl_create_edge_list(at);
    cells = zl_create_cell_list(at);
    lines = zl_create_line_list(at);
    words = pool_create(at, 1024, sizeof(WordRecord));
    chars = pool_create(at, 1024, sizeof(CharRecord));
    run_seams_reset();
    // With 1 a line ends in a single 0x8100; a test that wants another ending replaces the hook
    // before it calls write.
    run_seams().zr_line_breaks_to_next = [](RecordPool*, int16_t) -> int32_t { return 1; };
  }
  void TearDown() override {
    for (RecordPool* p : {zones, edges, cells, lines, words, chars}) pool_destroy(p);
    if (cell != kEmptyCell) at->free(&cell);
    run_seams_reset();
    // The pools and the stream cell are released by now, so a count above zero means that a block
    // leaked.
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  }
  int16_t zone(int32_t type, int16_t order, int16_t l, int16_t t, int16_t r, int16_t b) {
    int16_t z;
    EXPECT_EQ(zl_add_zone(zones, type, order, &z), 0);
    // With r > l the zone gets two edges, the top one running from l to r and the bottom one from
    // r back to l. Otherwise it has no edges and the box is set directly.
    if (r > l) {
      zl_add_edge(zones, edges, z, t, l, r);
      zl_add_edge(zones, edges, z, b, r, l);
    } else {
      ZoneRecord* zr = zl_zone(zones, z);
      zr->x0 = l, zr->y0 = t, zr->x1 = r, zr->y1 = b;
    }
    zl_zone_sort_edges(at, zl_zone(zones, z), edges);
    return z;
  }
  // A line of words (each word a list of style bytes, with break flags by bit 7) under
  // zone z or cell c.
  int16_t line(int16_t owner, const std::vector<std::vector<uint8_t>>& ws, bool in_cell = false) {
    const int16_t l = pool_insert(lines, kPoolAppend);
    LineRecord* lr = static_cast<LineRecord*>(pool_item(lines, l));
    *lr = LineRecord{};
    lr->first = lr->last = lr->prev_line = lr->next_line = -1;
    lr->count = static_cast<int16_t>(ws.size());
    // Zones and cells keep their lines under different fields; going through link lets one walk
    // append to either chain, even an empty one.
    int16_t* link;
    if (in_cell) {
      CellRecord* c = static_cast<CellRecord*>(pool_item(cells, owner));
      link = &c->first_line;
    } else {
      ZoneRecord* z = zl_zone(zones, owner);
      link = &z->first_child;
      z->child_count++;
    }
    while (*link != -1) link = &static_cast<LineRecord*>(pool_item(lines, *link))->next_line;
    *link = l;
    int16_t prev_w = -1;
    for (const auto& styles : ws) {
      const int16_t w = pool_insert(words, kPoolAppend);
      WordRecord* wr = static_cast<WordRecord*>(pool_item(words, w));
      *wr = WordRecord{};
      wr->line = l, wr->first_char = -1, wr->next_word = -1, wr->char_count = static_cast<int16_t>(styles.size());
      // The previous record is found again by index, as the insertion above may have moved the
      // pool.
      if (prev_w < 0)
        static_cast<LineRecord*>(pool_item(lines, l))->first = w;
      else
        static_cast<WordRecord*>(pool_item(words, prev_w))->next_word = w;
      prev_w = w;
      int16_t prev_c = -1;
      for (uint8_t st : styles) {
        const int16_t c = pool_insert(chars, kPoolAppend);
        CharRecord* cr = static_cast<CharRecord*>(pool_item(chars, c));
        *cr = CharRecord{};
        // Bit 7 of the style byte becomes brk and the other bits the style: 0x80 gives style 0
        // with brk 1.
        cr->style = st & 0x7F, cr->brk = st >> 7, cr->split_head = -1, cr->next_char = -1, cr->word = w;
        cr->text[0] = 'a';
        if (prev_c < 0)
          static_cast<WordRecord*>(pool_item(words, w))->first_char = c;
        else
          static_cast<CharRecord*>(pool_item(chars, prev_c))->next_char = c;
        prev_c = c;
      }
    }
    return l;
  }
  int16_t table_cell(int16_t z, int16_t c0, int16_t c1, int16_t r0, int16_t r1, bool row_end, int16_t x0,
                     int16_t x1, int16_t y0, int16_t y1) {
    const int16_t c = pool_insert(cells, kPoolAppend);
    CellRecord* cr = static_cast<CellRecord*>(pool_item(cells, c));
    *cr = CellRecord{};
    cr->first_col = c0, cr->last_col = c1, cr->first_row = r0, cr->last_row = r1, cr->row_end = row_end;
    cr->x0 = x0, cr->x1 = x1, cr->y0 = y0, cr->y1 = y1, cr->first_line = -1, cr->next_cell = -1, cr->value = 3;
    // In a table zone first_child heads a chain of cells, while line uses the same field for line
    // records.
    int16_t* link = &zl_zone(zones, z)->first_child;
    while (*link != -1) link = &static_cast<CellRecord*>(pool_item(cells, *link))->next_cell;
    *link = c;
    return c;
  }
  int32_t write(int32_t scale = 1) {
    // The writer starts from the zone returned in first, so all zones must be added before this
    // call.
    int32_t first = -1;
    zl_order_by_kind(at, zones, &first);
    return res_stream_write(at, scale, first, zones, edges, cells, lines, words, chars, &cell);
  }
  std::vector<uint16_t> words_of() {
    const uint16_t* s = static_cast<const uint16_t*>(at->lock(&cell));
    // Word 0 holds the payload length and word 1 the capacity. The payload is copied before the
    // unlock, after which s may no longer point at the block.
    std::vector<uint16_t> v(s + 2, s + 2 + s[0]);
    capacity = s[1];
    at->unlock(&cell);
    return v;
  }
  static std::vector<uint16_t> zone_head(uint16_t order, uint16_t type, std::vector<uint16_t> box, std::vector<uint16_t> e) {
    // Order, type and the number of edge words sit in the low byte of their tags: order 4 gives
    // 0x9604, six edge words give 0xA306. The plain values carry the high bit, which keeps them
    // apart from bare character indices.
    std::vector<uint16_t> v = {static_cast<uint16_t>(0x9600 | order), static_cast<uint16_t>(0x9B00 | type), 0xA204};
    for (auto b : box) v.push_back(b | 0x8000);
    v.push_back(static_cast<uint16_t>(0xA300 | e.size()));
    for (auto x : e) v.push_back(x | 0x8000);
    v.insert(v.end(), {0xA402, 0x8000, 0x8200});
    return v;
  }
  const AllocatorTable* at = nullptr;
  RecordPool *zones = nullptr, *edges = nullptr, *cells = nullptr, *lines = nullptr, *words = nullptr, *chars = nullptr;
  MemCell cell = kEmptyCell;
  uint16_t capacity = 0;
};

std::vector<uint16_t> cat(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Stream, OneZoneTwoWords) {
  const int16_t z = zone(0, 4, 8, 4, 4, 8);  // box only, no edges
  line(z, {{0, 0}, {0}});
  run_seams().zr_line_breaks_to_next = [](RecordPool*, int16_t) -> int32_t { return 2; };
  ASSERT_EQ(write(), 0);
  // Characters appear as pool indices, 0 and 1 for the first word and 2 for the second. The hook's
  // result of 2 is what doubles the final 0x8100.
  EXPECT_EQ(words_of(), cat(zone_head(4, 0, {8, 4, 4, 8}, {}), {0, 1, 0x9501, 2, 0x8100, 0x8100}));
}

TEST_F(Stream, EdgesScaledAndSorted) {
  zone(0, 0, 40, 20, 400, 200);
  ASSERT_EQ(write(4), 0);
  // An edge takes three words, start, end and height, each divided by the scale: 40, 400, 20
  // becomes 10, 100, 5. The bottom edge keeps its reversed direction as 100, 10, 50.
  EXPECT_EQ(words_of(), zone_head(0, 0, {10, 5, 100, 50}, {10, 100, 5, 100, 10, 50}));
}

TEST_F(Stream, StyleTogglesAndBreaks) {
  const int16_t z = zone(0, 0, 0, 0, 10, 10);
  // plain word, underlined word, plain word whose first character breaks, bold-ish word
  line(z, {{0}, {2, 2}, {0x80}, {1, 1}});
  ASSERT_EQ(write(), 0);
  // A styled word is enclosed in a pair of equal toggles, the opening one after the separator and
  // the closing one before whatever follows. Ahead of character 3, whose brk is set, 0x800B stands
  // in place of the separator 0x9501.
  const std::vector<uint16_t> body = {0,      0x9501, 0x8001, 1, 2, 0x8001, 0x800B,
                                      3,      0x9501, 0x800D, 4, 5, 0x800D, 0x8100};
  EXPECT_EQ(words_of(), cat(zone_head(0, 0, {0, 0, 10, 10}, {0, 10, 0, 10, 0, 10}), body));
}

TEST_F(Stream, TableWithEmptyCell) {
  const int16_t z = zone(2, 1, 100, 100, 300, 200);
  table_cell(z, 0, 0, 0, 0, false, 100, 150, 100, 140);
  const int16_t c1 = table_cell(z, 1, 1, 0, 0, true, 150, 300, 100, 140);
  line(c1, {{0}}, true);
  ASSERT_EQ(write(), 0);
  // Column and row marks are right and bottom cell edges measured from the zone's corner: 150 -
  // 100 = 50, 300 - 100 = 200 and 140 - 100 = 40. The cell with row_end set finishes with 0x8100,
  // the other one with 0x9501.
  const std::vector<uint16_t> table = {
      0xA503, 0x8002, 0x8000 | 50,  0x8000 | 200,                         // 2 columns
      0xA602, 0x8001, 0x8000 | 40,                                        // 1 row (both cells write row 0)
      0xA705, 0x8000, 0x8000, 0x8000, 0x8000, 0x8003, 0x8101, 0x9501,     // empty cell
      0xA705, 0x8001, 0x8001, 0x8000, 0x8000, 0x8003, 0, 0x8101, 0x8100};  // cell with one character
  EXPECT_EQ(words_of(), cat(zone_head(1, 2, {100, 100, 300, 200}, {100, 300, 100, 300, 100, 200}), table));
}

TEST_F(Stream, ManyExtrasGrowInSteps) {
  const int16_t z = zone(0, 0, 0, 0, 10, 10);
  std::vector<std::vector<uint8_t>> ws;
  for (int i = 0; i < 100; ++i) {  // underlined and plain words by turns: 200 toggles
    ws.push_back({2});
    ws.push_back({0});
  }
  line(z, ws);
  ASSERT_EQ(write(), 0);
  const auto w = words_of();
  const int32_t counted = 11 + 6 + 200 + 200;  // zone, edges, characters, separators and line end
  EXPECT_EQ(static_cast<int32_t>(w.size()), counted + 200);
  // The counted part is 417 words and the toggles bring it to 617. A first allowance of 128
  // reaches only 545, so one more step is taken, to 673.
  EXPECT_EQ(capacity, counted + 128 + 128);  // grew once, by 128 words
}

// Values the tags cannot carry make the writer refuse, with nothing left in the cell.
TEST_F(Stream, RefusesWhatTagsCannotCarry) {
  // The upper limits come from the one-byte field in a tag: order 256 is past 255, 86 edges need
  // 258 words, and column 254 means 255 columns, which with the word for their number makes 256.
  struct Case {
    const char* name;
    int16_t order;
    int32_t edges;
    int16_t col;
  } cases[] = {{"order", 256, 2, 0}, {"edges", 0, 86, 0}, {"columns", 0, 2, 254}, {"negative column", 0, 2, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so the lists are emptied first; a bad zone left from the
    // previous case would otherwise cause the refusal.
    zl_delete_all_zones(zones, edges, nullptr, nullptr, nullptr);
    pool_reset(cells);
    int16_t z;
    zl_add_zone(zones, 2, 0, &z);
    zl_zone(zones, z)->order = c.order;
    for (int32_t i = 0; i < c.edges; ++i) zl_add_edge(zones, edges, z, static_cast<uint16_t>(i), 0, 5);
    zl_zone_sort_edges(at, zl_zone(zones, z), edges);
    table_cell(z, c.col, static_cast<int16_t>(c.col < 0 ? 0 : c.col), 0, 0, true, 0, 5, 0, 5);
    EXPECT_EQ(write(), -1);
    EXPECT_EQ(cell, kEmptyCell);
  }
}

TEST_F(Stream, WordCountMismatchFails) {
  const int16_t z = zone(0, 0, 0, 0, 10, 10);
  const int16_t l = line(z, {{0}, {0}});
  // The chain still ends after two words, so the writer has to notice that the count promises a
  // third.
  static_cast<LineRecord*>(pool_item(lines, l))->count = 3;
  EXPECT_EQ(write(), -1);
  if (cell != kEmptyCell) at->free(&cell);
}

TEST_F(Stream, ExpandSplitsCountsWordsWritten) {
  const int16_t z = zone(0, 0, 0, 0, 10, 10);
  line(z, {{0, 0}});
  ASSERT_EQ(write(), 0);
  // record 0 split into two parts made after the run
  auto part = [&](int16_t next) {
    const int16_t p = pool_insert(chars, kPoolAppend);
    CharRecord* cr = static_cast<CharRecord*>(pool_item(chars, p));
    *cr = CharRecord{};
    cr->split_head = -1, cr->next_char = next;
    return p;
  };
  // The parts are made back to front, because each one stores the index of its successor.
  const int16_t p2 = part(-1);
  const int16_t p1 = part(p2);
  static_cast<CharRecord*>(pool_item(chars, 0))->split_head = p1;
  const auto before = words_of();
  // e = 3 claims one word more than the parts add: word 0 counts what was written
  ASSERT_EQ(res_stream_expand_splits(at, 3, chars, &cell), 0);
  auto want = before;
  // Every word of the zone head has its high bit set, so the first bare 0 is the entry of
  // character 0.
  const auto at0 = std::find(want.begin(), want.end(), uint16_t{0});
  *at0 = static_cast<uint16_t>(p1);
  want.insert(at0 + 1, static_cast<uint16_t>(p2));
  // words_of takes its length from word 0, so a wrong total there would show up as missing or
  // extra words at the end.
  EXPECT_EQ(words_of(), want);
}

}  // namespace
