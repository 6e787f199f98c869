// Layout of synthetic pages read through the engine's readers: paragraph ends (joined lines,
// sentence ends, the 85-percent rule), leaders, pitch, the reader's view; an allocator that
// fails at every call of a page; a page of 40,000 words.
#include "app/output/layout_rebuild.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/output/layout_dump.h"
#include "app/output/testing/layout_page.h"

namespace {

using outtest::Line;
using outtest::LayoutPage;

// Ties the page to the writer that allocated it: the destructor body runs while `w` is still
// alive, so the blocks go back through the same io slots, also when an ASSERT leaves the test
// early. A null `first` goes through the same call. Copies would release the same blocks twice, so
// keep one per page.
struct Laid {
  LayoutWriter w = outtest::reader_writer();
  LayoutBlock* first = nullptr;
  ~Laid() { layout_free(&w, first); }
};

// 'E' for a line that ends a paragraph, '-' for one that continues.
std::string ends_of(const LayoutBlock* b) {
  std::string s;
  // Bounded by layout_lines, not line_count, so a trailing line without a line end gets its letter
  // too.
  for (int32_t i = 0; i < layout_lines(b); ++i) s += (b->lines[i].flags & kLineParagraphEnd) ? 'E' : '-';
  return s;
}
// 'F' fixed pitch, 'P' proportional.
std::string pitch_of(const LayoutBlock* b) {
  std::string s;
  // Compares the whole two-bit field with 0x200: a field of 0x400 or 0x600 reads as 'P', just like
  // 0.
  for (int32_t i = 0; i < layout_lines(b); ++i) s += (b->lines[i].flags & kLinePitchMask) == kLineFixed ? 'F' : 'P';
  return s;
}

TEST(LayoutRebuild, CaseTable) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    // One letter per laid-out line. The strings are compared whole, so a wrong number of lines
    // fails here as well as a wrong flag.
    const char* ends;
    const char* pitch;
    std::vector<int> leader_dots;  // per line: dots of its first accepted run, 0 none
    const char* text;              // the reader's view, or null
  };
  // The two percentage rows sit on either side of the threshold. With seven lines, six end by
  // themselves, 6 * 100 / 7 = 85, and the third line is made an end too. With six lines it is 5 *
  // 100 / 6 = 83, and the third line stays '-'.
  const Case cases[] = {
      {"one-line zone", {{{0, u"Hello world."}}}, "E", "P", {0}, "Hello world.\n"},
      {"two lower-case lines joined",
       {{{0, u"the quick brown fox"}}, {{0, u"jumps over the lazy dogs and"}}},
       "-E", "PP", {0, 0}, "the quick brown fox jumps over the lazy dogs and\n"},
      {"sentence end before a narrow first word",
       {{{0, u"It ends here."}}, {{0, u"Go on with this line now"}}}, "EE", "PP", {0, 0},
       "It ends here.\nGo on with this line now\n"},
      {"sentence end before a first word wider than the gap",
       {{{0, u"It ends here."}}, {{0, u"Extraordinarily long words"}}}, "-E", "PP", {0, 0}, nullptr},
      {"hyphen at a line end joins the word",
       {{{0, u"a long and broken exam-"}}, {{0, u"ple of words"}}}, "-E", "PP", {0, 0},
       "a long and broken example of words\n"},
      {"85 percent: the continuation between two ends ends too",
       {{{0, u"One line here."}}, {{0, u"Two more words."}}, {{0, u"Three lines of text and more words which"}},
        {{0, u"goes on."}}, {{0, u"Five here."}}, {{0, u"Six here."}}, {{0, u"Seven."}}},
       "EEEEEEE", "PPPPPPP", {0, 0, 0, 0, 0, 0, 0}, nullptr},
      {"83 percent: the continuation stays",
       {{{0, u"One line here."}}, {{0, u"Two more words."}}, {{0, u"Three lines of text and more words which"}},
        {{0, u"goes on."}}, {{0, u"Five here."}}, {{0, u"Six."}}},
       "EE-EEE", "PPPPPP", {0, 0, 0, 0, 0, 0}, nullptr},
      {"a wide room before a first word wider still: a ragged line goes on",
       {{{0, u"a line"}}, {{0, u"extraordinarily long"}}}, "-E", "PP", {0, 0}, "a line extraordinarily long\n"},
      {"lines ending at one edge short of the zone's (beside a picture) go on",
       {{{0, u"abcd efgh ijkl"}}, {{0, u"mnop qrst uvwx"}}, {{0, u"and a line that is a good deal longer than both"}},
        {{0, u"to end."}}},
       "---E", "PPPP", {0, 0, 0, 0}, nullptr},
      {"a hanging tag goes on into its indented text",
       {{{0, u"-a"}, {300, u"Text of the item that runs on"}}, {{300, u"and goes on to the right end"}}, {{300, u"short."}}},
       "--E", "PPP", {0, 0, 0}, "-a\tText of the item that runs on and goes on to the right end short.\n"},
      {"centred lines keep their lines",
       {{{231, u"Some License"}}, {{63, u"Version 2.0, January 2004"}}, {{0, u"https://example.org/licences"}}},
       "EEE", "PPP", {0, 0, 0}, nullptr},
      {"7 dots stay text", {{{0, u"Chapter one....... 12"}}}, "E", "P", {0}, "Chapter one....... 12\n"},
      {"8 dots form a leader", {{{0, u"Chapter one........ 12"}}}, "E", "P", {8}, nullptr},
      {"empty block counts fixed pitch", {{}}, "E", "F", {0}, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutPage p;
    ASSERT_TRUE(p.page.ready());
    p.zone(1);
    p.lines(c.lines);
    Laid l;
    l.first = layout_page(&l.w, p.words.data(), p.n());
    ASSERT_NE(l.first, nullptr);
    EXPECT_EQ(l.first->next, nullptr);
    EXPECT_EQ(ends_of(l.first), c.ends) << layout_dump(&l.w, l.first);
    EXPECT_EQ(pitch_of(l.first), c.pitch);
    // The table row sets the bound, not the layout, so a row must not list more entries than its
    // page has lines.
    for (size_t i = 0; i < c.leader_dots.size(); ++i) {
      const LayoutLine& ln = l.first->lines[i];
      // Run 0 is read only when the line has an accepted run; otherwise the count stands as 0,
      // which is what the seven-dot row expects.
      EXPECT_EQ(ln.leader_count > 0 ? ln.leader_dots[0] : 0, c.leader_dots[i]) << "line " << i;
    }
    // Rows with a null text skip this check; comparing a std::string with a null char pointer
    // would be undefined.
    if (c.text) {
      EXPECT_EQ(layout_reader_text(&l.w, p.words.data(), p.n(), l.first), c.text);
    }
  }
}

// Elements before the first zone are not laid out; each zone is one block in stream order, and
// zones are apart in the reader's view.
TEST(LayoutRebuild, ZonesAndStrayElements) {
  LayoutPage p;
  // Placed ahead of the first zone start, so its words belong to no block: the first block still
  // counts one line and the text below has no "stray".
  p.line({{0, u"stray"}});
  p.zone(1);
  p.line({{0, u"First zone."}});
  p.zone(2, 1000);
  p.line({{1000, u"Second zone."}});
  Laid l;
  l.first = layout_page(&l.w, p.words.data(), p.n());
  ASSERT_NE(l.first, nullptr);
  ASSERT_NE(l.first->next, nullptr);
  EXPECT_EQ(l.first->line_count, 1);
  EXPECT_EQ(l.first->xs[0], 0);
  EXPECT_EQ(l.first->next->xs[0], 1000);
  EXPECT_EQ(layout_reader_text(&l.w, p.words.data(), p.n(), l.first), "First zone.\n\nSecond zone.\n");
  // Two words with no zone start among them; the second call passes the same data with a length of
  // 0. Both must give null, so neither call leaves blocks to release.
  const std::vector<uint16_t> none{0x8100, 0x0001};
  EXPECT_EQ(layout_page(&l.w, none.data(), 2), nullptr);
  EXPECT_EQ(layout_page(&l.w, none.data(), 0), nullptr);
}

// An allocator that fails at its k-th call and keeps the set of live blocks.
struct Failing {
  // Static because the io slots take plain functions that carry no state. Calls are counted from
  // 1, so a fail_at of -1 matches none of them.
  static inline int32_t calls = 0, fail_at = -1;
  static inline std::set<void*> live;
  static void* alloc(uint32_t size) {
    // Just the k-th call fails and later ones succeed again, so a layout that went on after the
    // failure would show up as further analysed blocks.
    if (++calls == fail_at) return nullptr;
    void* p = std::malloc(size);
    live.insert(p);
    return p;
  }
  static void free(void* p) {
    // erase gives 0 for a second release or a foreign pointer.
    EXPECT_EQ(live.erase(p), 1u) << "freed what was not given";
    std::free(p);
  }
};

TEST(LayoutRebuild, FailingAllocatorAtEveryCall) {
  LayoutPage p;
  p.zone(1);
  p.lines({{{0, u"The first zone has"}}, {{0, u"two lines of text."}}});
  p.zone(2, 0, 500);
  p.lines({{{0, u"Anna"}, {400, u"31"}, {800, u"Oslo"}, {1200, u"0150"}},
           {{0, u"Bo"}, {400, u"7"}, {800, u"Rome"}, {1200, u"22"}},
           {{0, u"Cecilia"}, {400, u"104"}, {800, u"Lund"}, {1200, u"9"}}});
  p.zone(3, 0, 900);
  p.lines({{{0, u"Last one."}}});
  LayoutWriter w = outtest::reader_writer();
  w.io.alloc = Failing::alloc;
  w.io.free = Failing::free;

  Failing::calls = 0;
  Failing::fail_at = -1;
  LayoutBlock* full = layout_page(&w, p.words.data(), p.n());
  // Read before the dump and the text, which get the same writer: allocations made there must not
  // count towards the page's total.
  const int32_t total = Failing::calls;
  const std::string full_dump = layout_dump(&w, full);
  const std::string full_text = layout_reader_text(&w, p.words.data(), p.n(), full);
  layout_free(&w, full);
  ASSERT_TRUE(Failing::live.empty());
  ASSERT_GT(total, 20);

  // Goes one past the total: in that last round nothing fails, and the page must match the full
  // run.
  for (int32_t k = 1; k <= total + 1; ++k) {
    SCOPED_TRACE(k);
    Failing::calls = 0;
    Failing::fail_at = k;
    LayoutBlock* first = layout_page(&w, p.words.data(), p.n());
    int32_t blocks = 0;
    bool cut = false;
    for (LayoutBlock* b = first; b; b = b->next, ++blocks) {
      // Analysed blocks come first; after the first one left out, none is analysed.
      if (!b->lines) cut = true;
      EXPECT_TRUE(!cut || !b->lines);
      if (b->lines) {
        EXPECT_EQ(layout_lines(b), b->line_count);
      }
    }
    // k = 1 leaves no block, k = 2 one, k = 3 two. From k = 4 on all three exist, because pass 1
    // finishes before pass 2 allocates.
    EXPECT_EQ(blocks, k <= 3 ? k - 1 : 3);  // the three blocks are the first three calls
    // The first zone is complete once its own calls went through.
    if (first && first->lines && first->next && first->next->lines) {
      // Blocks are analysed in order and analysis stops at a failure, so lines in the second block
      // prove that the first was completed.
      EXPECT_EQ(ends_of(first), "-E");
    }
    // Runs for each k, even with a null page, so the reader's view must cope with whatever was
    // kept.
    const std::string text = layout_reader_text(&w, p.words.data(), p.n(), first);
    if (k > total) {
      EXPECT_EQ(layout_dump(&w, first), full_dump);
      EXPECT_EQ(text, full_text);
    }
    layout_free(&w, first);
    // An array left behind by a half-filled line would still be in the set.
    EXPECT_TRUE(Failing::live.empty());
  }
}

// Stream indices past 32,767 stay right: 1,600 lines of 25 words.
TEST(LayoutRebuild, FortyThousandWords) {
  outtest::SyntheticPage page;
  std::vector<uint16_t> line;
  for (int i = 0; i < 20; ++i) {
    if (i % 5 == 0 && i > 0) line.push_back(outtest::kSpace);
    // Elements are 22 wide and 30 apart, a gap of 8; every fifth step adds 14, making the gap at a
    // blank 22.
    const int16_t x = static_cast<int16_t>(i * 30 + (i / 5) * 14);
    line.push_back(page.element(u"w", {x, 10, static_cast<int16_t>(x + 22), 40}));
  }
  line.push_back(outtest::kLineEnd);
  // 20 elements, blanks before elements 5, 10 and 15, and the line end. The same 20 elements serve
  // all lines; only the stream grows.
  ASSERT_EQ(line.size(), 24u);
  std::vector<uint16_t> words{outtest::zone_start(1)};
  while (words.size() + line.size() <= 40000) words.insert(words.end(), line.begin(), line.end());
  while (words.size() < 40000) words.push_back(outtest::kSpace);
  Laid l;
  l.first = layout_page(&l.w, words.data(), static_cast<int32_t>(words.size()));
  ASSERT_NE(l.first, nullptr);
  const int32_t lines = layout_lines(l.first);
  // 1 + 24 * 1666 = 39985 words, and another line would pass 40000. The 15 blanks that fill up the
  // rest must not count as a line.
  ASSERT_EQ(lines, 1666);
  const LayoutLine& last = l.first->lines[lines - 1];
  EXPECT_EQ(last.first_word, 1 + 24 * (lines - 1));
  // For the last line the words run from 39961 to 39983; its line end at 39984 is not part of it.
  EXPECT_EQ(last.last_word, 24 * lines - 1);
  EXPECT_GT(last.first_word, 32767);
  EXPECT_EQ(l.first->lines[lines - 1].flags & kLineParagraphEnd, kLineParagraphEnd);
  // Four groups of five elements give four advances each, 16 a line; the steps across blanks are
  // not counted.
  EXPECT_EQ(l.first->pitch_count, lines * 16);
}

}  // namespace
