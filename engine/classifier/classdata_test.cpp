/*
 * Drives the classifier data loader with files built in memory and checks what it loads, searches
 * and refuses. A test describes sections of glyphs and trees, turns them into bytes and loads them
 * through an in-memory host; it then locks the data before it reads stores, classes and trees, and
 * unlocks and frees it at the end. The fixture runs this on an allocator that moves blocks and can
 * fail on demand, and after each test it demands that no block or channel is left open. Tree
 * searches are compared with hand-computed results and with a plain search through the cell lists.
 * The last test repeats a load through the engine's own channel and cells.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/classifier/class_store.h"
#include "engine/classifier/glyph_planes.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/classdata_testing.h"
#include "engine/classifier/extent.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/host.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using cdtest::glyph;
using cdtest::MemoryHost;
using classdata::File;
using classdata::Section;
using classdata::SectionKind;
using zeltest::MovingAllocator;

// Tests that use this fixture must free what they load or create before they end, because TearDown
// counts the blocks and channels still open.
class ClassData : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counters are cleared before the allocator is installed, so an earlier test cannot disturb
    // this one's counts.
    MovingAllocator::reset();
    cd_set_cells(MovingAllocator::table());
  }
  void TearDown() override {
    // Dropped before the blocks are counted, so that a filter left set by the test does not show
    // up as a leak.
    cs_set_char_filter(nullptr);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    EXPECT_EQ(MemoryHost::open_count(), 0);
    // The moving allocator is taken out after the count. The plane operators go back to their
    // defaults too, or one test's replacements would shape the planes of the next.
    cd_set_cells(nullptr);
    cd_set_plane_operators(nullptr, nullptr);
  }
  zeltest::ErrorCapture errors;
};

// Names are lists of codes ended by a 0, which is not copied into the result.
std::vector<UCOD> name_of(const ClassRecord* r) {
  std::vector<UCOD> v;
  for (int i = 0; r->name[i]; ++i) v.push_back(r->name[i]);
  return v;
}

// Every kind of section: letters and digits on two grids, a pair section, marks, a field font.
File every_kind() {
  File f;
  Section main;
  // The glyphs of the two grids are mixed on purpose: 3 x 4 takes a, 1 and b, 2 x 2 takes x and 2.
  // Classes are numbered within their own table, so b is class 2 of the first although it is the
  // fourth glyph. The last argument of a glyph is its style.
  main.glyphs = {glyph("a", {".##.", "#..#", ".###"}, 1), glyph("1", {"..#.", ".##.", "..#."}, 2),
                 glyph("x", {"#.", ".#"}), glyph("b", {"#...", "###.", "###."}),
                 glyph("2", {"##", "##"})};
  // Grid 3x4 holds a, 1, b: leaves 0..2, node 3 joins a and b, node 4 the root.
  classdata::Tree t34;
  // Three leaves joined two at a time need 2 * 3 - 1 = 5 nodes.
  t34.nodes.resize(5);
  t34.nodes[3].first = 0;
  t34.nodes[3].second = 2;
  t34.nodes[4].first = 3;
  t34.nodes[4].second = 1;
  t34.nodes[3].cells = {0};    // both letters white at pixel 0? no: a is white there, b black
  t34.nodes[0].cells = {12 + 1};  // a: ink at pixel 1 charges a glyph white there
  // 300 % 24 is 12, the first cell of the second plane on a 3 x 4 grid.
  t34.nodes[1].cells = {2, 300 % 24};
  // One tree per grid, in the order in which the grids first appear among the glyphs.
  main.trees = {t34, classdata::balanced_tree(2)};
  Section pairs;
  pairs.pairs = true;
  pairs.extra = 111;
  // Two neighbouring glyphs make one class here: the first gives its core plane, the second its
  // other plane. Four glyphs therefore load as two classes.
  pairs.glyphs = {glyph("7", {"###", "..#"}), glyph("7", {"###", "###"}), glyph("8", {"#.#", "###"}),
                  glyph("8", {"...", "#.#"})};
  Section marks;
  marks.kind_flags = kFontKindMarks;
  marks.glyphs = {glyph("'", {".#", "#."}), glyph("`", {"#.", ".#"})};
  Section field;
  field.kind = SectionKind::kFieldFont;
  // The second glyph is 10 pixels wide, so that each of its rows needs two bytes.
  field.glyphs = {glyph("\\A", {"#.#", "###"}), glyph("5", {"##########", "#........#"})};
  f.sections = {main, pairs, marks, field};
  f.trailer = cdtest::trailer(1, 0, 3);
  return f;
}

TEST_F(ClassData, LoadsLocksAndFreesEverySectionKind) {
  const File f = every_kind();
  ASSERT_EQ(classdata::check_limits(f), "");
  ClassifierData* d = MemoryHost::load(cdtest::bytes_of(f));
  ASSERT_NE(d, nullptr) << (errors.reports().empty() ? 0 : errors.reports()[0].code);
  EXPECT_TRUE(errors.reports().empty());
  // The main section gives two tables, one per grid, and the pair and marks sections one each. The
  // field font is no table; it is reached through cd_field_font.
  ASSERT_EQ(d->table_count, 4);
  EXPECT_EQ(d->tables, d->table);
  EXPECT_EQ(d->trailer, nullptr);  // unlocked after the load
  EXPECT_EQ(d->table[0].store, nullptr);
  struct Grid {
    int h, w, kind, extra, classes;
  } grids[] = {{3, 4, 0, 0, 3}, {2, 2, 0, 0, 2}, {2, 3, 0, 111, 2}, {2, 2, 4, 0, 2}};
  // The second round locks again after a full unlock, so pointers must be made anew from the cells
  // and not kept from the first round.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(cd_lock(d), 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(d->table[i].height, grids[i].h);
      EXPECT_EQ(d->table[i].width, grids[i].w);
      EXPECT_EQ(d->table[i].kind, grids[i].kind);
      EXPECT_EQ(d->table[i].extra, grids[i].extra);
      EXPECT_EQ(d->table[i].variant, 0);
      int32_t count = 0;
      ASSERT_EQ(cd_store_class_count(d->table[i].store, &count), 0);
      EXPECT_EQ(count, grids[i].classes);
      EXPECT_NE(cd_store_tree(d->table[i].store), nullptr);
    }
    const ClassRecord* a = cd_store_class(d->table[0].store, 0);
    EXPECT_EQ(name_of(a), std::vector<UCOD>{'a'});
    EXPECT_EQ(a->style, 1);
    // The classes of a table are linked in order: 0 leads to 1, and the last one, class 2, ends
    // the chain with -1.
    EXPECT_EQ(a->next, 1);
    const uint32_t* w = cd_class_words(a);
    // Each row is one word with its leftmost pixel in the top bit: ".##." is 0110, so the word
    // starts with 6; "#..#" gives 9 and ".###" gives 7.
    EXPECT_EQ(w[0], 0x60000000u);
    EXPECT_EQ(w[1], 0x90000000u);
    EXPECT_EQ(w[2], 0x70000000u);
    EXPECT_EQ(cd_store_class(d->table[0].store, 2)->next, -1);
    // The pair section: the second glyph stands where the derived plane would.
    const uint32_t* seven = cd_class_words(cd_store_class(d->table[2].store, 0));
    // Words 0 and 1 are the rows of the first glyph of the pair, "###" and "..#"; words 2 and 3
    // are the rows of the second, both "###".
    EXPECT_EQ(seven[0], 0xE0000000u);
    EXPECT_EQ(seven[1], 0x20000000u);
    EXPECT_EQ(seven[2], 0xE0000000u);
    EXPECT_EQ(seven[3], 0xE0000000u);
    EXPECT_EQ(d->group_count, 1);
    // The language tables start after six tables of 1280 bytes each. The value 3 read below is the
    // one given to the trailer as its last argument.
    EXPECT_EQ(d->language_tables, d->trailer + 6 * 1280);
    EXPECT_EQ(cd_language_tables(d, 0)[500], 3);
    ASSERT_EQ(cd_unlock(d), 0);
    // Unlocking clears the store pointers, so a store must not be used past this point without a
    // new lock.
    EXPECT_EQ(d->table[0].store, nullptr);
  }
  FieldFont* font = nullptr;
  // The field font is read here with no lock held.
  ASSERT_EQ(cd_field_font(d, &font), 0);
  ASSERT_NE(font, nullptr);
  int32_t n = 0;
  cd_field_font_count(font, &n);
  EXPECT_EQ(n, 2);
  UCOD code = 0;
  const uint8_t* bits = nullptr;
  int32_t h = 0, w = 0;
  ASSERT_EQ(cd_field_font_glyph(font, 0, &code, &bits, &h, &w), 0);
  // The two-character file name \A is turned into one code, 196.
  EXPECT_EQ(code, 196);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(w, 3);
  // Field-font rows are packed into bytes from the top bit: "#.#" is 101, hence A0, and "###" is
  // E0.
  EXPECT_EQ(bits[0], 0xA0);
  EXPECT_EQ(bits[1], 0xE0);
  ASSERT_EQ(cd_field_font_glyph(font, 1, &code, &bits, &h, &w), 0);
  EXPECT_EQ(code, '5');
  // Ten black pixels fill one byte and two bits of the next, FF C0. The row "#........#" sets the
  // first bit and the tenth, 80 40, and the next row starts on a new byte.
  EXPECT_EQ(bits[0], 0xFF);
  EXPECT_EQ(bits[1], 0xC0);
  EXPECT_EQ(bits[2], 0x80);
  EXPECT_EQ(bits[3], 0x40);
  // The font holds two glyphs, so index 2 is the first one out of range.
  EXPECT_EQ(cd_field_font_glyph(font, 2, &code, &bits, &h, &w), -1);
  EXPECT_EQ(cd_free(d), 0);
}

TEST_F(ClassData, NestedLocksKeepTheDataAttached) {
  ClassifierData* d = MemoryHost::load(cdtest::bytes_of(every_kind()));
  ASSERT_NE(d, nullptr);
  // This is the caller's own lock. The filter call below has to work inside it and leave it in
  // place.
  ASSERT_EQ(cd_lock(d), 0);
  ClassStore* s = d->table[0].store;
  uint8_t filter[kUcodRange] = {};
  filter['a'] = 1;
  ASSERT_EQ(cd_apply_char_filter(d, filter), 0);
  EXPECT_EQ(d->table[0].store, s);  // still attached for the caller
  EXPECT_EQ(cd_unlock(d), 0);
  // One lock was taken and one unlock has released it, so the filter call left no extra lock
  // behind.
  EXPECT_EQ(cd_unlock(d), -1);  // not locked
  EXPECT_EQ(cd_free(d), 0);
}

TEST_F(ClassData, DerivedPlaneComesFromThePlaneOperators) {
  // The operators are passed as plain function pointers, so the lambdas cannot capture locals;
  // static counters are visible without capture. They are set to 0 by hand because statics keep
  // their values if the test runs again.
  static int core_calls, cross_calls;
  core_calls = cross_calls = 0;
  cd_set_plane_operators(
      [](const uint32_t* rows, int32_t h, int32_t, uint32_t* out) -> int32_t {
        ++cross_calls;
        // The two operators give different planes, a shift here and an inversion below, so the
        // words read later show which one made them.
        for (int i = 0; i < h; ++i) out[i] = rows[i] >> 1;
        return 0;
      },
      [](const uint32_t* rows, int32_t h, int32_t, uint32_t* out) -> int32_t {
        ++core_calls;
        for (int i = 0; i < h; ++i) out[i] = ~rows[i];
        return 0;
      });
  File f;
  Section s;
  s.glyphs = {glyph("a", {"#.", ".#"}), glyph("b", {"##", ".#"})};
  Section c = s;
  c.kind_flags = kFontKindCross;
  f.sections = {s, c};
  f.trailer = cdtest::trailer(1);
  ClassifierData* d = MemoryHost::load(cdtest::bytes_of(f));
  ASSERT_NE(d, nullptr);
  // Both sections hold two glyphs, so each operator runs twice. The counts are already complete
  // before the first lock: derived planes are made while the file loads.
  EXPECT_EQ(core_calls, 2);
  EXPECT_EQ(cross_calls, 2);
  ASSERT_EQ(cd_lock(d), 0);
  const uint32_t* w = cd_class_words(cd_store_class(d->table[0].store, 0));
  // The glyphs are two rows high, so word 2 is the first row of the derived plane. Row 0 of "a" is
  // "#.", 0x80000000, and the core operator inverts it.
  EXPECT_EQ(w[2], ~0x80000000u);
  w = cd_class_words(cd_store_class(d->table[1].store, 0));
  // The section with kFontKindCross uses the other operator: 0x80000000 shifted right by one is
  // 0x40000000.
  EXPECT_EQ(w[2], 0x40000000u);
  cd_unlock(d);
  cd_free(d);
}

TEST_F(ClassData, DefaultDerivedPlaneIsTheCorePlane) {
  ClassifierData* d = MemoryHost::load(cdtest::bytes_of(every_kind()));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(cd_lock(d), 0);
  // Tables 0 and 1 come from the plain section, where the second plane is derived. The pair table
  // is left out because its second plane comes from the file.
  for (int t : {0, 1}) {
    const FontTable& ft = d->table[t];
    const uint32_t* w = cd_class_words(cd_store_class(ft.store, 0));
    // 80 words hold the tallest glyph the loader accepts; a height of 81 is refused.
    uint32_t plane[80] = {};
    cls_plane_core(w, ft.height, ft.width, plane);
    for (int y = 0; y < ft.height; ++y) EXPECT_EQ(w[ft.height + y], plane[y]) << t << " " << y;
  }
  cd_unlock(d);
  cd_free(d);
}

// Flags of a table after the filter: letters and digits; a marks table keeps all.
TEST_F(ClassData, FilterActivationFlagsAllowedClassesAndTheirAncestors) {
  ClassifierData* d = MemoryHost::load(cdtest::bytes_of(every_kind()));
  ASSERT_NE(d, nullptr);
  uint8_t filter[kUcodRange] = {};
  for (int c = '0'; c <= '9'; ++c) filter[c] = 1;
  // The filter is applied before any lock is held, and the flags it sets must still be there when
  // the data is locked afterwards.
  ASSERT_EQ(cd_apply_char_filter(d, filter), 0);
  ASSERT_EQ(cd_lock(d), 0);
  const uint8_t* flags = cd_store_tree(d->table[0].store)->active;
  // a(0) no, 1(1) yes, b(2) no, node 3 (a, b) no, root yes.
  EXPECT_EQ(std::vector<uint8_t>(flags, flags + 5), (std::vector<uint8_t>{0, 1, 0, 0, 1}));
  flags = cd_store_tree(d->table[1].store)->active;  // x, 2
  // Leaf 0 is x and is off, leaf 1 is 2 and is on, and the root is on because one leaf below it
  // is.
  EXPECT_EQ(std::vector<uint8_t>(flags, flags + 3), (std::vector<uint8_t>{0, 1, 1}));
  flags = cd_store_tree(d->table[3].store)->active;  // marks: untouched
  EXPECT_EQ(std::vector<uint8_t>(flags, flags + 3), (std::vector<uint8_t>{1, 1, 1}));
  cd_unlock(d);
  // Look-alikes and base letters of allowed codes count: Cyrillic а allows a.
  std::memset(filter, 0, sizeof filter);
  filter[1072] = 1;
  ASSERT_EQ(cd_apply_char_filter(d, filter), 0);
  ASSERT_EQ(cd_lock(d), 0);
  flags = cd_store_tree(d->table[0].store)->active;
  // Node 3 joins a and b and comes on with a alone; the root follows from node 3, although 1 is
  // off.
  EXPECT_EQ(std::vector<uint8_t>(flags, flags + 5), (std::vector<uint8_t>{1, 0, 0, 1, 1}));
  cd_unlock(d);
  EXPECT_EQ(cs_extended_filter(), nullptr);  // released after the run's flags are set
  cd_free(d);
}

// A table built in memory, its tree read from bytes.
struct SearchCase {
  const char* what;
  std::vector<std::vector<int32_t>> cells;  // per node (5 nodes, leaves 0..2, 3 = (0,1), root 4 = (3,2))
  std::vector<int32_t> cost;                // cost map of 2 x 1 x 2 cells
  // The highest total a class may cost and still be given: a total equal to the budget passes.
  int32_t budget;
  std::vector<uint8_t> off;                 // classes not allowed (their parents flagged from the others)
  std::vector<int32_t> expect;              // (class, cost) pairs
};

TEST_F(ClassData, TreeSearchFollowsTheBudget) {
  // In "costs add along the path" node 3 charges cell 1 for 1. Class 0 adds cell 2 and ends at 1 +
  // 2 = 3, just within the budget of 3; class 1 adds cell 3 and ends at 1 + 3 = 4, so it is
  // dropped. Class 2 hangs directly under the root and costs 0.
  const SearchCase cases[] = {
      {"empty lists give every class at 0", {{}, {}, {}, {}, {}}, {5, 5, 5, 5}, 0, {}, {0, 0, 1, 0, 2, 0}},
      {"a costly cell prunes the subtree", {{}, {}, {}, {1}, {}}, {0, 1, 0, 0}, 0, {}, {2, 0}},
      {"costs add along the path", {{2}, {3}, {}, {1}, {}}, {0, 1, 2, 3}, 3, {}, {0, 3, 2, 0}},
      {"an unflagged leaf is never given", {{}, {}, {}, {}, {}}, {0, 0, 0, 0}, 10, {1}, {0, 0, 2, 0}},
      {"an inner node without flagged classes hides its subtree", {{}, {}, {}, {}, {}}, {0, 0, 0, 0}, 10, {0, 1}, {2, 0}},
      {"a cell listed twice is charged twice", {{}, {}, {}, {1, 1}, {}}, {0, 1, 0, 0}, 1, {}, {2, 0}},
  };
  for (const SearchCase& c : cases) {
    File f;
    Section s;
    // Three classes on a 1 x 2 grid: two planes of two pixels give the 4 cells of the cost maps
    // above.
    s.glyphs = {glyph("a", {"#."}), glyph("b", {".#"}), glyph("c", {"##"})};
    classdata::Tree t;
    t.nodes.resize(5);
    t.nodes[3].first = 0;
    t.nodes[3].second = 1;
    t.nodes[4].first = 3;
    t.nodes[4].second = 2;
    for (int i = 0; i < 5; ++i) t.nodes[i].cells = c.cells[i];
    s.trees = {t};
    f.sections = {s};
    f.trailer = cdtest::trailer(1);
    ClassifierData* d = MemoryHost::load(cdtest::bytes_of(f));
    ASSERT_NE(d, nullptr) << c.what;
    ASSERT_EQ(cd_lock(d), 0);
    ClassTree* tree = cd_store_tree(d->table[0].store);
    uint8_t* flags = cd_tree_clear_active(tree);
    // Leaves are flagged unless listed in off. The parents are worked out from the leaves next,
    // which is what hides node 3 when classes 0 and 1 are both off.
    for (int32_t n = 0; n < 3; ++n) flags[n] = std::find(c.off.begin(), c.off.end(), n) == c.off.end();
    cd_tree_activate_parents(tree, flags);
    // One count and three pairs. The -1 filling makes a pair that was counted but not written
    // stand out.
    std::vector<int32_t> out(1 + 2 * 3, -1);
    out[0] = 0;
    ASSERT_EQ(cd_tree_search(tree, c.cost.data(), 4, c.budget, out.data()), 0);
    // Compares just the pairs that out[0] counts, so the order in which classes are given matters
    // as well.
    EXPECT_EQ(std::vector<int32_t>(out.begin() + 1, out.begin() + 1 + 2 * out[0]), c.expect) << c.what;
    cd_unlock(d);
    cd_free(d);
  }
}

TEST_F(ClassData, OneClassTableGivesItsClass) {
  File f;
  Section s;
  // One class means a tree of 2 * 1 - 1 = 1 node, where the root is itself a leaf.
  s.glyphs = {glyph("a", {"#"})};
  f.sections = {s};
  f.trailer = cdtest::trailer(1);
  ClassifierData* d = MemoryHost::load(cdtest::bytes_of(f));
  ASSERT_NE(d, nullptr);
  uint8_t filter[kUcodRange] = {};
  filter['a'] = 1;
  ASSERT_EQ(cd_apply_char_filter(d, filter), 0);
  ASSERT_EQ(cd_lock(d), 0);
  // A 1 x 1 glyph still has two cells, one in each plane.
  const int32_t cost[2] = {0, 0};
  int32_t out[3] = {0, -1, -1};
  cd_tree_search(cd_store_tree(d->table[0].store), cost, 2, 0, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
  cd_unlock(d);
  filter['a'] = 0;  // a disallowed single class is not given
  ASSERT_EQ(cd_apply_char_filter(d, filter), 0);
  ASSERT_EQ(cd_lock(d), 0);
  // The count of the last search is still 1, so it is cleared before the array is used again.
  out[0] = 0;
  cd_tree_search(cd_store_tree(d->table[0].store), cost, 2, 0, out);
  EXPECT_EQ(out[0], 0);
  cd_unlock(d);
  cd_free(d);
}

// The search walks its own pre-order copy of the tree with bit sets, nodes of few cells
// folded into their children, its first levels charged at once through one table; on
// random trees, cell lists spanning several 64-cell words (or, every other round, crowded
// into a few cells, so that a node and the parents folded into it name the same cells),
// flags and cost maps it must give what the cell lists themselves give. The last rounds
// join wide trees evenly, so that their first levels hold hundreds of nodes.
TEST_F(ClassData, TreeSearchWalkAgreesWithTheCellLists) {
  // The seed is fixed, so a failing round can be run again with the same sequence of numbers.
  std::mt19937 rng(7);
  // 2 x 5 x 14 is 140 cells, which spread over three 64-cell words with 12 cells in the last.
  constexpr int32_t kRows = 5, kCols = 14, kCells = 2 * kRows * kCols;
  for (int32_t round = 0; round < 8; ++round) {
    const bool wide = round >= 6;
    const int32_t class_count = wide ? 1500 : 40;
    File f;
    Section s;
    // The glyphs are all white: costs come from the cell lists of the tree, so the bitmaps play no
    // part here.
    const std::vector<std::string> rows(kRows, std::string(kCols, '.'));
    for (int32_t k = 0; k < class_count; ++k) s.glyphs.push_back(glyph(std::string(1, static_cast<char>('a' + k % 26)), rows));
    classdata::Tree t;
    // 79 nodes for 40 classes, 2999 for 1500. The leaves come first, and each new node joins two
    // roots with lower numbers, so the last node is the root of the whole tree.
    t.nodes.resize(2 * class_count - 1);
    std::vector<int32_t> roots;
    for (int32_t k = 0; k < class_count; ++k) roots.push_back(k);
    for (int32_t n = class_count; n < 2 * class_count - 1; ++n) {  // random joins: uneven depths
      if (wide) {  // the two oldest roots: even depths
        t.nodes[n].first = roots[0];
        t.nodes[n].second = roots[1];
        roots.erase(roots.begin(), roots.begin() + 2);
        roots.push_back(n);
        continue;
      }
      // The first root is taken out before the second is drawn, so a node never joins a root with
      // itself. The new node then takes the second one's place, and the list shrinks by one with
      // each join.
      const size_t a = rng() % roots.size();
      t.nodes[n].first = roots[a];
      roots.erase(roots.begin() + static_cast<long>(a));
      const size_t b = rng() % roots.size();
      t.nodes[n].second = roots[b];
      roots[b] = n;
    }
    // Odd rounds draw from cells 0 to 15, all in the first word, so that parents and children
    // often share cells. Even rounds draw from all 140.
    const int32_t pool = round % 2 ? 16 : kCells;
    for (classdata::TreeNode& n : t.nodes) {
      std::vector<int32_t> all(pool);
      for (int32_t c = 0; c < pool; ++c) all[c] = c;
      // Shuffling and then cutting gives 0 to 11 different cells in no sorted order, empty lists
      // included.
      std::shuffle(all.begin(), all.end(), rng);
      all.resize(rng() % 12);
      n.cells = all;
    }
    s.trees = {t};
    f.sections = {s};
    f.trailer = cdtest::trailer(1);
    ClassifierData* d = MemoryHost::load(cdtest::bytes_of(f));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(cd_lock(d), 0);
    ClassTree* tree = cd_store_tree(d->table[0].store);
    // Both structures must exist, or the comparison below would not exercise the walk and its
    // first-levels table.
    ASSERT_NE(tree->walk, nullptr);
    ASSERT_NE(tree->top, nullptr);
    // The copy is made once, before any flags are drawn. It works because it shares the flag array
    // with the tree, so flags set through tree hold for both. It owns nothing and is never freed.
    ClassTree lists = *tree;  // the same tree searched through its cell lists
    lists.walk = nullptr;
    for (int32_t trial = 0; trial < (wide ? 40 : 200); ++trial) {
      // About one flag in eight is off. The parents are settled from the leaves on the next line.
      for (int32_t n = 0; n < 2 * class_count - 1; ++n) tree->active[n] = rng() % 8 != 0;
      cd_tree_activate_parents(tree, tree->active);
      std::vector<int32_t> cost(kCells);
      const bool grey = trial % 2;
      // About two thirds of the cells cost nothing in either kind of map. Grey maps charge the
      // rest up to 399; the others charge 1 or 4, so that a few cells can stay within a budget of
      // 0 to 5.
      for (int32_t& c : cost) c = grey ? (rng() % 3 ? 0 : static_cast<int32_t>(rng() % 400)) : (rng() % 3 ? 0 : (rng() % 2 ? 1 : 4));
      // Grey budgets of every size: the top sifts cheap cells by steps of a quarter budget.
      const int32_t budget = grey ? static_cast<int32_t>(rng() % 400) : static_cast<int32_t>(rng() % 6);
      std::vector<int32_t> walked(1 + 2 * class_count, 0), listed(1 + 2 * class_count, 0);
      ASSERT_EQ(cd_tree_search(tree, cost.data(), kCells, budget, walked.data()), 0);
      ASSERT_EQ(cd_tree_search(&lists, cost.data(), kCells, budget, listed.data()), 0);
      // The whole arrays are compared, so both ways must give the same classes at the same costs
      // and in the same order.
      ASSERT_EQ(walked, listed) << "round " << round << " trial " << trial;
      // The top's entries sifted four words at a time, not eight, give the same.
      if (grey) {
        std::vector<int32_t> four_words(1 + 2 * class_count, 0);
        cd_tree_wide_sift(false);
        ASSERT_EQ(cd_tree_search(tree, cost.data(), kCells, budget, four_words.data()), 0);
        // The switch takes no tree, so it is turned back on before the searches that follow.
        cd_tree_wide_sift(true);
        ASSERT_EQ(four_words, listed) << "round " << round << " trial " << trial;
      }
      // Each class's cost from its own road is the one the search gives it (-1 when it
      // gives none), in any order and with repeats.
      std::vector<int32_t> classes, expected;
      // Goes down through the classes in steps of 1 to 3, which leaves some out and keeps the list
      // in an order other than the tree's.
      for (int32_t k = class_count - 1; k >= 0; k -= 1 + static_cast<int32_t>(rng() % 3)) {
        classes.push_back(k);
        expected.push_back(-1);
        // Pair j sits at 1 + 2j (class) and 2 + 2j (cost). A class not among the pairs keeps the
        // -1 pushed above.
        for (int32_t j = 0; j < walked[0]; ++j)
          if (walked[1 + 2 * j] == k) expected.back() = walked[2 + 2 * j];
      }
      classes.push_back(classes.front());
      expected.push_back(expected.front());
      std::vector<int32_t> own(classes.size());
      ASSERT_EQ(cd_tree_class_costs(tree, classes.data(), static_cast<int32_t>(classes.size()), cost.data(), kCells,
                                    budget, own.data()), 0);
      ASSERT_EQ(own, expected) << "round " << round << " trial " << trial;
      // Any cost map given with its charged cells too answers the same (costs read from the map).
      {
        // (140 + 63) / 64 = 3 words per set. Cell 70, for example, is bit 6 of word 1.
        std::vector<uint64_t> dear((kCells + 63) / 64), cheap(dear.size());
        for (int32_t k = 0; k < kCells; ++k) {
          // Dear cells cost more than the whole budget, so one of them rules a class out. Cheap
          // cells cost something but fit the budget. Free cells are in neither set, and no cell is
          // in both.
          dear[k / 64] |= static_cast<uint64_t>(cost[k] > budget) << (k % 64);
          cheap[k / 64] |= static_cast<uint64_t>(cost[k] > 0 && cost[k] <= budget) << (k % 64);
        }
        const int32_t words = static_cast<int32_t>(dear.size());
        std::vector<int32_t> charged(1 + 2 * class_count, 0);
        ASSERT_EQ(cd_tree_search_charged(tree, dear.data(), cheap.data(), words, cost.data(), budget, charged.data()), 0);
        ASSERT_EQ(charged, listed) << "round " << round << " trial " << trial;
        // A tree without its walk cannot be searched by sets and is refused; so is a word count
        // that does not match the tree's cells, as the next call shows.
        ASSERT_EQ(cd_tree_search_charged(&lists, dear.data(), cheap.data(), words, cost.data(), budget, charged.data()),
                  -1);
        ASSERT_EQ(cd_tree_search_charged(tree, dear.data(), cheap.data(), words + 1, cost.data(), budget,
                                         charged.data()), -1);
        // -1 is a real answer, meaning the class is not given. Filling with -2 makes an entry that
        // was never written fail the comparison.
        std::fill(own.begin(), own.end(), -2);
        ASSERT_EQ(cd_tree_class_costs_charged(tree, classes.data(), static_cast<int32_t>(classes.size()), dear.data(),
                                              cheap.data(), words, cost.data(), budget, own.data()), 0);
        ASSERT_EQ(own, expected) << "round " << round << " trial " << trial;
        ASSERT_EQ(cd_tree_class_costs_charged(&lists, classes.data(), static_cast<int32_t>(classes.size()),
                                              dear.data(), cheap.data(), words, cost.data(), budget, own.data()), -1);
      }
      // A packed cost map given as its charged cells answers the same.
      if (!grey && budget >= 1 && budget <= 3) {
        std::vector<uint64_t> dear((kCells + 63) / 64), cheap(dear.size());
        for (int32_t k = 0; k < kCells; ++k) {
          dear[k / 64] |= static_cast<uint64_t>(cost[k] == 4) << (k % 64);
          cheap[k / 64] |= static_cast<uint64_t>(cost[k] == 1) << (k % 64);
        }
        std::vector<int32_t> counted(1 + 2 * class_count, 0);
        ASSERT_EQ(cd_tree_search_sets(tree, dear.data(), cheap.data(), 1, budget, counted.data()), 0);
        ASSERT_EQ(counted, listed) << "round " << round << " trial " << trial;
        ASSERT_EQ(cd_tree_search_sets(&lists, dear.data(), cheap.data(), 1, budget, counted.data()), -1);
        std::fill(own.begin(), own.end(), -2);
        ASSERT_EQ(cd_tree_class_costs_sets(tree, classes.data(), static_cast<int32_t>(classes.size()), dear.data(),
                                           cheap.data(), 1, budget, own.data()), 0);
        ASSERT_EQ(own, expected) << "round " << round << " trial " << trial;
        ASSERT_EQ(cd_tree_class_costs_sets(&lists, classes.data(), static_cast<int32_t>(classes.size()), dear.data(),
                                           cheap.data(), 1, budget, own.data()), -1);
      }
    }
    cd_unlock(d);
    cd_free(d);
  }
}

TEST_F(ClassData, StoreGrowsAndSharesNames) {
  ClassStore* s = cd_store_create(0, 2);
  ASSERT_NE(s, nullptr);
  const uint32_t words[2] = {1, 2};
  const UCOD a[2] = {'a', 0}, b[2] = {'b', 0};
  // Names alternate, so the even classes are a and the odd ones b: 65 and 64 of the 129.
  for (int i = 0; i < 129; ++i) ASSERT_EQ(cd_store_add_class(s, words, 2, i % 2 ? b : a, 0), 0);
  // 129 classes are one more than 128 places could hold, and the store ends with room for 256.
  EXPECT_EQ(s->pool->capacity, 256);
  int32_t n = 0;
  cd_store_class_count(s, &n);
  EXPECT_EQ(n, 129);
  // Equal names are stored once: 129 classes use two names, and class 128, being even, points at
  // name 0.
  EXPECT_EQ(cd_store_name_count(s), 2);
  EXPECT_EQ(cd_store_class(s, 128)->name_index, 0);
  EXPECT_EQ(cd_class_words(cd_store_class(s, 128))[1], 2u);
  EXPECT_EQ(cd_store_class(s, 129), nullptr);
  EXPECT_TRUE(errors.has_code(52));
  const UCOD four[5] = {'a', 'b', 'c', 'd', 0};
  // A name holds at most three codes before its closing 0. The fourth makes the call fail, and no
  // class is added: the next one added gets number 129.
  EXPECT_EQ(cd_store_add_class(s, words, 2, four, 0), -1);
  // The classes by name, made again once a class is added or the store has moved.
  auto classes_of = [&](int32_t name) {
    const int32_t* at = nullptr;
    int32_t count = -1;
    EXPECT_EQ(cd_store_name_classes(s, name, &at, &count), 0);
    return std::vector<int32_t>(at, at + count);
  };
  std::vector<int32_t> odd;
  for (int32_t k = 1; k < 129; k += 2) odd.push_back(k);
  EXPECT_EQ(classes_of(1), odd);
  EXPECT_EQ(classes_of(0).size(), 65u);
  ASSERT_EQ(cd_store_add_class(s, words, 2, b, 0), 0);
  odd.push_back(129);
  EXPECT_EQ(classes_of(1), odd);
  const int32_t* at = nullptr;
  int32_t count = 0;
  // Names are numbered from 0 and there are two, so 2 is out of range.
  EXPECT_EQ(cd_store_name_classes(s, 2, &at, &count), -1);
  MemCell cell = 0;
  // Detaching hands the store over as a cell. The old pointer is dead from here on, and s is taken
  // anew from the attach.
  ASSERT_EQ(cd_store_detach(s, &cell), 0);
  s = cd_store_attach(cell);  // every block has moved
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cd_class_words(cd_store_class(s, 127))[0], 1u);
  EXPECT_EQ(classes_of(1), odd);
  // This store belongs to no loaded file, so the test frees it before TearDown counts the blocks.
  cd_store_free(s);
}

// A store made with room for a whole file's classes gives back the rest once they are in;
// its classes survive the move, and it still grows when a class comes later.
TEST_F(ClassData, StoreFitsItsClasses) {
  ClassStore* s = cd_store_create(500, 2);
  ASSERT_NE(s, nullptr);
  const UCOD a[2] = {'a', 0}, b[2] = {'b', 0};
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t words[2] = {i, 10 + i};
    ASSERT_EQ(cd_store_add_class(s, words, 2, i == 1 ? b : a, 0), 0);
  }
  ASSERT_EQ(cd_store_fit(s), 0);
  // The room for 500 classes shrinks to exactly the three that were added, so the next one forces
  // the store to grow.
  EXPECT_EQ(s->pool->capacity, 3);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(cd_class_words(cd_store_class(s, int32_t(i)))[1], 10 + i);
  const uint32_t more[2] = {7, 17};
  ASSERT_EQ(cd_store_add_class(s, more, 2, b, 0), 0);
  int32_t n = 0;
  cd_store_class_count(s, &n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(cd_class_words(cd_store_class(s, 0))[1], 10u);
  EXPECT_EQ(cd_class_words(cd_store_class(s, 3))[1], 17u);
  // Name b was added with class 1 and is found again after the move, not stored a second time.
  EXPECT_EQ(cd_store_class(s, 3)->name_index, 1);
  EXPECT_EQ(cd_store_fit(nullptr), -1);
  cd_store_free(s);
}

// Each allocation of a load may fail: the load gives null and nothing is left.
TEST_F(ClassData, EveryFailedAllocationIsCleanedUp) {
  const std::vector<uint8_t> bytes = cdtest::bytes_of(every_kind());
  MovingAllocator::reset();
  ClassifierData* d = MemoryHost::load(bytes);
  ASSERT_NE(d, nullptr);
  // Taken before the free, this is the number of allocations one sound load needs, counted from
  // the reset above.
  const int32_t total = MovingAllocator::allocations();
  cd_free(d);
  for (int32_t n = 0; n < total; ++n) {
    // The count starts again at each call, so allocation n of the coming load fails: 0 is the
    // first, total - 1 the last.
    MovingAllocator::fail_at(n);
    errors.clear();
    d = MemoryHost::load(bytes);
    // No allocation of a load is optional: whichever fails, the whole load is given up with an
    // error report.
    EXPECT_EQ(d, nullptr) << n;
    EXPECT_FALSE(errors.reports().empty()) << n;
    EXPECT_EQ(MovingAllocator::live_blocks(), 0) << n;
    EXPECT_EQ(MemoryHost::open_count(), 0) << n;
    if (d) cd_free(d);
  }
  // Turns the failures off again.
  MovingAllocator::fail_at(-1);
}

// A complete file written byte by byte from the format's own rules: one font-table
// section with the 1 x 1 glyph "a" (one ink pixel: white 0, black 1, white 7 in T.4 MH:
// 00110101 010 1111, padded), a one-node tree and a trailer of 9 tables.
std::vector<uint8_t> hand_file() {
  std::vector<uint8_t> b;
  auto add = [&](std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
  };
  for (char c : std::string("zelaocr____1zelafbt____0")) b.push_back(static_cast<uint8_t>(c));
  // The section record: four bytes of magic, then the number of glyph records in 16 bits with the
  // high byte first, here 1.
  add({0x67, 0x4C, 0xC4, 0x76, 0, 1, 0, 116, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The name takes the first four bytes, padded with blanks. Width is at offset 8, height at 10
  // and the coded length at 20, here 2 for the bytes 35 5E that follow. 5E is 010 1111 and one
  // padding 0.
  add({'a', ' ', ' ', ' ', 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0x35, 0x5E});
  // The tree header is 32 bytes, these 16 and the 16 zeros below, with the node count at offset 6.
  add({0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1});
  b.insert(b.end(), 16, 0);
  // The node starts with no cells and offset 0. Each pair of FF bytes in its links is a 16-bit -1:
  // the single node has no children, no parent and no next node.
  add({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // The digits 09 are the number of tables and the last character is the flag.
  for (char c : std::string("zelatop__091")) b.push_back(static_cast<uint8_t>(c));
  // Each table is filled with its own number, so that tables written in the wrong order would not
  // match.
  for (int t = 0; t < 9; ++t) b.insert(b.end(), 1280, static_cast<uint8_t>(t));
  return b;
}

TEST_F(ClassData, WriterAndReaderMatchAHandBuiltFile) {
  File f;
  Section s;
  s.glyphs = {glyph("a", {"#"})};
  f.sections = {s};
  f.trailer.flag = 1;
  for (int t = 0; t < 9; ++t) {
    std::array<int8_t, 1280> table;
    table.fill(static_cast<int8_t>(t));
    f.trailer.tables.push_back(table);
  }
  // Comparing the writer with bytes spelled out by hand matters because a mistake shared by writer
  // and reader would pass a plain round trip. The load below reads the hand-made bytes for the
  // same reason.
  EXPECT_EQ(cdtest::bytes_of(f), hand_file());
  ClassifierData* d = MemoryHost::load(hand_file());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(cd_lock(d), 0);
  EXPECT_EQ(d->trailer_flag, 1);
  EXPECT_EQ(d->group_count, 1);
  EXPECT_EQ(cd_class_words(cd_store_class(d->table[0].store, 0))[0], 0x80000000u);
  cd_unlock(d);
  cd_free(d);
}

TEST(MhEncoder, CodesFromTheStandard) {
  // 20 white, 70 black, 3 white: 0001000 | 0000001111 (black 64) 0010 (black 6) | 1000.
  std::vector<uint8_t> row(12, 0);
  // Sets pixels 20 to 89, 70 black ones, with pixel 0 in the top bit of byte 0.
  for (int x = 20; x < 90; ++x) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  const std::vector<uint8_t> coded = classdata::encode_mh_line(row.data(), 93);
  std::string bits;
  for (uint8_t v : coded)
    for (int i = 7; i >= 0; --i) bits += ((v >> i) & 1) ? '1' : '0';
  // The four codes take 7 + 10 + 4 + 4 = 25 bits. What follows them is not compared.
  EXPECT_EQ(bits.substr(0, 25), "0001000" "0000001111" "0010" "1000");
  // A row that starts black opens with a white run of 0.
  const uint8_t black = 0xFF;
  const std::vector<uint8_t> c2 = classdata::encode_mh_line(&black, 8);
  EXPECT_EQ(c2[0], 0x35);  // white 0: 00110101
}

// Files the loader must refuse, each made from a sound one by altering one thing.
struct Refusal {
  const char* what;
  // Runs before the file is written, so the writer lays out the changed content itself.
  std::function<void(File&)> edit_file;
  // Runs on the finished bytes and uses the layout to find the field to spoil.
  std::function<void(std::vector<uint8_t>&, const classdata::Layout&)> edit_bytes;
  // The exact reports expected, in order: where there are two, the one nearest the cause comes
  // first.
  std::vector<zeltest::ErrorReport> reports;
};

// One table of two classes on a 2 x 3 grid, so its tree has 3 nodes and 12 cells. The offsets and
// bad values in the cases below count on this.
File small() {
  File f;
  Section s;
  s.glyphs = {glyph("a", {".#.", "#.#"}), glyph("b", {"##.", "#.#"})};
  f.sections = {s};
  f.trailer = cdtest::trailer(1);
  return f;
}

// Overwrites a 16-bit field, high byte first as in the file.
void be16_at(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

TEST_F(ClassData, MalformedFilesAreRefusedWithTheirCodes) {
  constexpr int32_t C = kModClassifier, B = kModGlyphBits, S = kSevError;
  const auto none = [](File&) {};
  const auto keep = [](std::vector<uint8_t>&, const classdata::Layout&) {};
  // Tree cases find a field as 32 bytes of header plus 12 per node. For "tree child out of range",
  // 32 + 24 + 4 is the first child of node 2, the root, and 7 lies outside nodes 0 to 2. The node
  // count 5 is wrong because two classes need 3, and the loop case sends node 1 back to node 0.
  const std::vector<Refusal> cases = {
      {"file magic", none, [](auto& b, auto&) { b[3] = 'X'; }, {{C, S, 151}}},
      {"section count below '0'", none, [](auto& b, auto&) { b[11] = '/'; }, {{C, S, 151}}},
      {"section count too high", none, [](auto& b, auto&) { b[11] = '2'; }, {{C, S, 151}}},
      {"short file header", none, [](auto& b, auto&) { b.resize(8); }, {{C, S, 151}}},
      {"section kind", none, [](auto& b, auto& l) { b[l.section_headers[0] + 6] = 'x'; }, {{C, S, 151}}},
      {"section record magic", none, [](auto& b, auto& l) { b[l.section_records[0]] = 0x76; }, {{C, S, 34}}},
      {"short section record", none, [](auto& b, auto& l) { b.resize(l.section_records[0] + 10); }, {{C, S, 34}}},
      {"record count too high", none,
       [](auto& b, auto& l) { be16_at(b, l.section_records[0] + 4, 3); }, {{B, S, 1}, {C, S, 35}}},
      {"glyph 33 wide", none, [](auto& b, auto& l) { be16_at(b, l.glyph_records[0] + 8, 33); },
       {{B, S, 1}, {C, S, 35}}},
      {"glyph 81 high", none, [](auto& b, auto& l) { be16_at(b, l.glyph_records[0] + 10, 81); },
       {{B, S, 1}, {C, S, 35}}},
      {"glyph 0 wide", none, [](auto& b, auto& l) { be16_at(b, l.glyph_records[0] + 8, 0); },
       {{B, S, 1}, {C, S, 35}}},
      {"coded length over 1004", none,
       [](auto& b, auto& l) { be16_at(b, l.glyph_records[0] + 20, 1005); }, {{B, S, 2}, {C, S, 35}}},
      {"coded data decodes to too few pixels", none,
       [](auto& b, auto& l) { be16_at(b, l.glyph_records[0] + 10, 3); }, {{B, S, 3}, {C, S, 35}}},
      {"short glyph header", none, [](auto& b, auto& l) { b.resize(l.glyph_records[1] + 10); },
       {{B, S, 1}, {C, S, 35}}},
      {"short coded data", none, [](auto& b, auto& l) { b.resize(l.glyph_records[1] + 23); },
       {{B, S, 2}, {C, S, 35}}},
      {"name that matches no rule", [](File& f) { f.sections[0].glyphs[0].name = "^qq"; }, keep, {{C, S, 36}}},
      {"name of four codes", [](File& f) { f.sections[0].glyphs[0].name = "abcd"; }, keep, {{C, S, 36}}},
      {"empty name", [](File& f) { f.sections[0].glyphs[0].name = " "; }, keep, {{C, S, 36}}},
      {"tree node count", none, [](auto& b, auto& l) { be16_at(b, l.trees[0] + 6, 5); },
       {{C, S, 151}, {C, S, 99}}},
      {"tree child out of range", none, [](auto& b, auto& l) { be16_at(b, l.trees[0] + 32 + 24 + 4, 7); },
       {{C, S, 151}, {C, S, 99}}},
      {"tree parent wrong", none, [](auto& b, auto& l) { be16_at(b, l.trees[0] + 32 + 8, 1); },
       {{C, S, 151}, {C, S, 99}}},
      {"tree next link makes a loop", none,
       [](auto& b, auto& l) { be16_at(b, l.trees[0] + 32 + 12 + 10, 0); }, {{C, S, 151}, {C, S, 99}}},
      {"cell offset out of range", none,
       [](auto& b, auto& l) { be16_at(b, l.trees[0] + 32 + 2, 9); }, {{C, S, 151}, {C, S, 99}}},
      {"cell number out of range",
       [](File& f) {
         f.sections[0].trees = {classdata::balanced_tree(2)};
         f.sections[0].trees[0].nodes[2].cells = {12};  // 2 x 2 x 3 cells
       },
       keep, {{C, S, 151}, {C, S, 99}}},
      {"short class tree", none, [](auto& b, auto& l) { b.resize(l.trees[0] + 40); },
       {{C, S, 151}, {C, S, 99}}},
      {"pair of two sizes",
       [](File& f) {
         f.sections[0].pairs = true;
         // Three rows against the two of its partner: both glyphs of a pair must have the same
         // size.
         f.sections[0].glyphs[1] = glyph("a", {"###", "#.#", "#.#"});
       },
       keep, {{C, S, 151}}},
      {"odd pair count",
       [](File& f) {
         f.sections[0].pairs = true;
         // The third glyph has no partner. The tree is given for the one complete pair, so it does
         // not stand in the way of this check.
         f.sections[0].glyphs.push_back(glyph("c", {"#.#", "#.#"}));
         f.sections[0].trees = {classdata::balanced_tree(1)};
       },
       keep, {{C, S, 151}}},
      {"field-font name", [](File& f) {
         Section s;
         s.kind = SectionKind::kFieldFont;
         s.glyphs = {glyph("\\Q", {"#"})};
         f.sections.push_back(s);
       }, [](auto& b, auto&) { b[11] = '2'; }, {{C, S, 151}}},
      {"field-font bitmap over 204 bytes", [](File& f) {
         Section s;
         s.kind = SectionKind::kFieldFont;
         // Nine pixels take two bytes a row, so 103 rows need 206 bytes, just over the limit of
         // 204.
         s.glyphs = {glyph("A", std::vector<std::string>(103, std::string(9, '#')))};
         f.sections.push_back(s);
       }, [](auto& b, auto&) { b[11] = '2'; }, {{B, S, 3}, {C, S, 35}}},
      {"trailer magic", none, [](auto& b, auto& l) { b[l.trailer + 2] = 'x'; }, {{C, S, 151}, {C, S, 41}}},
      {"trailer flag", none, [](auto& b, auto& l) { b[l.trailer + 11] = '2'; }, {{C, S, 151}, {C, S, 41}}},
      {"trailer digits", none, [](auto& b, auto& l) { b[l.trailer + 9] = 'x'; }, {{C, S, 41}}},
      {"trailer of 8 tables", [](File& f) { f.trailer.tables.resize(8); }, keep, {{C, S, 151}, {C, S, 41}}},
      {"trailer of 6 tables", [](File& f) { f.trailer.tables.resize(6); }, keep, {{C, S, 151}, {C, S, 41}}},
      {"short trailer table", none, [](auto& b, auto&) { b.pop_back(); }, {{C, S, 151}, {C, S, 41}}},
      {"no trailer", none, [](auto& b, auto& l) { b.resize(l.trailer); }, {{C, S, 151}, {C, S, 41}}},
  };
  for (const Refusal& c : cases) {
    File f = small();
    // The order matters: the structure is edited first, then written, and the layout from that
    // writing serves the byte edits.
    c.edit_file(f);
    classdata::Layout layout;
    std::vector<uint8_t> bytes = cdtest::bytes_of(f, &layout);
    c.edit_bytes(bytes, layout);
    errors.clear();
    ClassifierData* d = MemoryHost::load(bytes);
    EXPECT_EQ(d, nullptr) << c.what;
    // If a load wrongly succeeds, the data is freed so that the leak check below does not fail for
    // that reason too.
    if (d) cd_free(d);
    EXPECT_EQ(errors.reports(), c.reports) << c.what;
    EXPECT_EQ(MovingAllocator::live_blocks(), 0) << c.what;
    EXPECT_EQ(MemoryHost::open_count(), 0) << c.what;
  }
}

TEST_F(ClassData, TooManyTablesOrNamesAreRefused) {
  // 33 grids in one section.
  File f;
  Section s;
  // Heights 1 to 33 at width 1 give 33 different grids, one more than the tables a file may have.
  for (int i = 1; i <= 33; ++i) s.glyphs.push_back(glyph("a", std::vector<std::string>(i, "#")));
  f.sections = {s};
  f.trailer = cdtest::trailer(1);
  EXPECT_NE(classdata::check_limits(f), "");
  // The loader is tried as well as check_limits, because it must refuse such a file by itself.
  EXPECT_EQ(MemoryHost::load(cdtest::bytes_of(f)), nullptr);
  EXPECT_EQ(errors.reports(), (std::vector<zeltest::ErrorReport>{{kModClassifier, kSevError, 151}}));
  // 1501 distinct names in one table; a file this size also crosses the reader's buffer.
  errors.clear();
  s.glyphs.clear();
  const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int i = 0; s.glyphs.size() < 1501; ++i) {
    // The two characters are the digits of i in base 62, so names do not repeat before i reaches
    // 62 * 62 = 3844, well past the 1501 needed.
    std::string name{chars[i % 62], chars[(i / 62) % 62]};
    s.glyphs.push_back(glyph(name, {"#"}));
  }
  f.sections = {s};
  EXPECT_EQ(MemoryHost::load(cdtest::bytes_of(f)), nullptr);
  EXPECT_EQ(errors.reports(), (std::vector<zeltest::ErrorReport>{{kModClassifier, kSevError, 18}}));
  // 1500 names load, and so does a second section with the same grid.
  errors.clear();
  // One name fewer, 1500, is the largest number a table takes.
  s.glyphs.pop_back();
  f.sections = {s, s};
  f.sections[1].glyphs.resize(2);
  // The two sections share the 1 x 1 grid but are not merged; the extra value shows below which
  // table came from the second.
  f.sections[1].extra = 9;
  ClassifierData* d = MemoryHost::load(cdtest::bytes_of(f));
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(errors.reports().empty());
  EXPECT_EQ(d->table_count, 2);
  ASSERT_EQ(cd_lock(d), 0);
  EXPECT_EQ(cd_store_name_count(d->table[0].store), 1500);
  EXPECT_EQ(d->table[1].extra, 9);
  cd_unlock(d);
  cd_free(d);
  // A table's tree numbers its 2n - 1 nodes in 16 bits: 16384 classes at most.
  s.glyphs.assign(16385, glyph("a", {"#"}));
  f.sections = {s};
  EXPECT_EQ(classdata::check_limits(f), "more than 16384 classes in one table");
  s.glyphs.pop_back();
  f.sections = {s};
  EXPECT_EQ(classdata::check_limits(f), "");
}

TEST_F(ClassData, ChannelReaderKeepsBufferedBytesAcrossDirectReads) {
  MemoryHost::serve(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9});
  CdReader* r = cd_reader_open("test", MemoryHost::open);
  ASSERT_NE(r, nullptr);
  uint8_t out[8] = {};
  ASSERT_EQ(cd_reader_read(r, out, 2, MemoryHost::read), 0);
  // The first read may have fetched more than the two bytes it gave. A direct read has to hand
  // those out before it goes to the channel, so it continues with 3, 4 and 5, and the next read
  // with 6.
  ASSERT_EQ(cd_reader_read_direct(r, out, 3, MemoryHost::read), 0);
  EXPECT_EQ(out[0], 3);
  ASSERT_EQ(cd_reader_read(r, out, 4, MemoryHost::read), 0);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[3], 9);
  // All nine bytes are used up, so even one more byte is a failure and not a short read.
  EXPECT_EQ(cd_reader_read(r, out, 1, MemoryHost::read), -1);
  cd_reader_close(r, MemoryHost::close);
  EXPECT_EQ(cd_reader_open("missing", MemoryHost::open), nullptr);
  EXPECT_TRUE(errors.has_code(33));
}

}  // namespace

namespace {

// malloc(0) may return null, which would look like a failed allocation, so at least one byte is
// asked for.
void* ZEL_CALL host_alloc(uint32_t n) { return std::malloc(n ? n : 1); }
int32_t ZEL_CALL host_free(void* p) {
  std::free(p);
  return 0;
}
// As above, a size of 0 becomes 1; realloc with size 0 may free the block instead of keeping it.
void* ZEL_CALL host_realloc(void* p, uint32_t n) { return std::realloc(p, n ? n : 1); }
// The engine passes four arguments, while the in-memory host takes three; the last one is dropped.
int32_t ZEL_CALL host_open(int32_t channel, int32_t mode, const char* name, uint32_t) {
  return MemoryHost::open(channel, mode, name);
}

// A plain test without the fixture, because the fixture would put the moving allocator in place of
// the engine's own cells.
TEST(ClassDataEngine, LoadsThroughTheEngineChannelAndCells) {
  zeltest::ErrorCapture errors;
  HostCallbackTable host = {host_alloc, host_free, host_realloc, host_open, MemoryHost::close,
                            MemoryHost::read, nullptr, nullptr, nullptr, 0};
  eng_set_host_callbacks(&host);
  cd_set_cells(nullptr);
  // Cells may already be alive at this point, so the count is taken now and compared after the
  // free instead of being expected to be 0.
  const int32_t cells = eng_cell_live_count();
  MemoryHost::serve(cdtest::bytes_of(every_kind()));
  ClassifierData* d = cd_load_channel("test");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(cd_lock(d), 0);
  EXPECT_EQ(d->table_count, 4);
  EXPECT_EQ(cd_unlock(d), 0);
  EXPECT_EQ(cd_free(d), 0);
  EXPECT_EQ(eng_cell_live_count(), cells);
  EXPECT_EQ(MemoryHost::open_count(), 0);
  // The callback table is a local variable, so the engine must let go of it before the test
  // returns.
  eng_set_host_callbacks(nullptr);
}

}  // namespace
