#include "engine/classifier/packed_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_planes.h"
#include "engine/classifier/glyph_test_image.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

class PackedMatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::MovingAllocator::reset();
    cd_set_cells(zeltest::MovingAllocator::table());
  }
  void TearDown() override {
    if (store_) {
      cd_store_set_tree(store_, nullptr);
      cd_store_free(store_);
    }
    EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), 0);
    cd_set_cells(nullptr);
  }
  // A store on an r x c grid; each class: rows and a plane (all ones when plane_all).
  void make_store(int32_t r) {
    r_ = r;
    store_ = cd_store_create(0, 2 * r);
    ASSERT_NE(store_, nullptr);
  }
  void add(const char* name, const std::vector<uint32_t>& rows, uint8_t style = 0, bool plane_all = true) {
    std::vector<uint32_t> words(rows);
    words.resize(static_cast<size_t>(2 * r_), plane_all ? ~0u : 0u);
    if (!plane_all) cls_plane_core(rows.data(), r_, 32, words.data() + r_);
    UCOD n[4] = {0, 0, 0, 0};
    for (int32_t i = 0; name[i] && i < 3; ++i) n[i] = static_cast<UCOD>(name[i]);
    ASSERT_EQ(cd_store_add_class(store_, words.data(), 2 * r_, n, style), 0);
  }
  ClassStore* store_ = nullptr;
  int32_t r_ = 0;
};

// Glyph rows followed by an all-ones comparison plane (block and line planes unused).
std::vector<uint32_t> with_planes(const std::vector<uint32_t>& rows) {
  std::vector<uint32_t> g(rows);
  g.resize(rows.size() * 4, ~0u);
  return g;
}

std::vector<uint32_t> bar_rows(int32_t r) {
  std::vector<uint32_t> rows(static_cast<size_t>(r), 0);
  for (int32_t y = 2; y < r - 2; ++y) rows[static_cast<size_t>(y)] = 0x0F000000u;
  return rows;
}

std::string text_of(const GlyphResult& res, int32_t i) {
  std::string s;
  for (int32_t k = res.offset[i]; res.text[k]; ++k) s += static_cast<char>(res.text[k]);
  return s;
}

}  // namespace

TEST(EvidenceTables, TellingRowsAndScores) {
  const int32_t k[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 192, 255};
  const uint32_t t1[] = {1000000, 799902, 666341, 499024, 330739, 193846, 98055, 35678, 4101, 226, 5};
  const uint32_t t2[] = {1000000, 799975, 666585, 499755, 332682, 198443, 107692, 51911, 18379, 6625, 2122};
  for (int32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(kEvidenceTable1[k[i]], t1[i]);
    EXPECT_EQ(kEvidenceTable2[k[i]], t2[i]);
  }
  EXPECT_EQ(cls_evidence_score(1000001, kEvidenceTable1), 0);
  EXPECT_EQ(cls_evidence_score(4, kEvidenceTable1), 255);
  EXPECT_EQ(cls_evidence_score(kEvidenceTable1[17], kEvidenceTable1), 17);
  EXPECT_EQ(cls_evidence_score(1000000, kEvidenceTable2), 0);
  for (int32_t d = 0; d < 31; ++d) EXPECT_EQ(cls_evidence_score(kEvidenceTable1[8 * d], kEvidenceTable1), 8 * d);
  EXPECT_EQ(cls_evidence_score(kEvidenceTable1[248], kEvidenceTable1), 249);  // entries 248, 249 equal
}

TEST(MismatchKernels, MatchThePixelModel) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<uint32_t> word;
  for (int32_t t = 0; t < 300; ++t) {
    int32_t r = 2 + t % 40, w = 1 + t % 32;
    uint32_t keep = w >= 32 ? ~0u : ~(~0u >> w);
    std::vector<uint32_t> g(static_cast<size_t>(2 * r)), c(static_cast<size_t>(2 * r));
    for (auto& v : g) v = word(rng) & keep;
    for (auto& v : c) v = word(rng) & keep;
    std::vector<uint8_t> ink(static_cast<size_t>(r * w)), bg(ink.size());
    for (auto& v : ink) v = static_cast<uint8_t>(word(rng) % 129);
    for (auto& v : bg) v = static_cast<uint8_t>(128 + word(rng) % 128);
    GreyCompareMaps maps{ink.data(), bg.data()};
    for (int32_t s = 0; s < 9; ++s) {
      int32_t rs = kMatchShifts[s][0], cs = kMatchShifts[s][1];
      auto bit = [](uint32_t row, int32_t x) { return x >= 0 && x < 32 && ((row >> (31 - x)) & 1u); };
      int32_t want = 0, want_grey = 0, want_grey2 = 0;
      for (int32_t i = 0; i + 1 < r; ++i) {
        int32_t gi = rs > 0 ? i + 1 : i, ci = rs < 0 ? i + 1 : i;
        for (int32_t x = 0; x < 32; ++x) {
          int32_t gx = cs < 0 ? x - 1 : x, cx = cs > 0 ? x - 1 : x;
          bool gv = bit(g[static_cast<size_t>(gi)], gx), gp = bit(g[static_cast<size_t>(r + gi)], gx);
          bool cv = bit(c[static_cast<size_t>(ci)], cx), cp = bit(c[static_cast<size_t>(r + ci)], cx);
          // Grey: glyph ink costs wherever the class is surely white (its plane set), in
          // or out of the glyph's plane; the rest only where both planes are set.
          if (x < w && gv && !cv && cp) want_grey += 128 - ink[static_cast<size_t>(gi * w + gx)];
          if (!(gp && cp)) continue;
          if (gv != cv) ++want;
          if (x >= w) continue;
          if (!gv && cv) want_grey2 += bg[static_cast<size_t>(gi * w + gx)] - 128;
        }
      }
      int32_t got = -1;
      cls_count_mismatches(g.data(), c.data(), r, rs, cs, 1 << 30, &got);
      ASSERT_EQ(got, want) << r << "x" << w << " shift " << s;
      // A count taken up after its first rows, from what they counted, is the whole count.
      ClsShiftedGlyph sg;
      cls_shift_glyph(g.data(), r, rs, cs, &sg);
      for (int32_t from = sg.first, head = 0; from <= sg.end; from += 2) {
        ASSERT_EQ((cls_count_shifted<glyph_bits::TableCount, 2>(sg, c.data(), r, 1 << 30, from, head)), want)
            << r << "x" << w << " shift " << s << " from " << from;
        for (int32_t j = from; j < from + 2 && j < sg.end; ++j)
          head += glyph_bits::count32((sg.g[j] ^ c[static_cast<size_t>(j)]) & sg.p[j] & c[static_cast<size_t>(r + j)]);
      }
      cls_grey_mismatch_cost(&maps, g.data(), c.data(), r, w, rs, cs, 1 << 30, &got);
      ASSERT_EQ(got, want_grey + want_grey2) << r << "x" << w << " shift " << s;
      // With a limit the grey cost is exact up to it and above it beyond.
      const int32_t total = want_grey + want_grey2;
      for (const int32_t limit : {total, total - 1, total / 2, 0}) {
        cls_grey_mismatch_cost(&maps, g.data(), c.data(), r, w, rs, cs, limit, &got);
        if (total <= limit) ASSERT_EQ(got, total) << r << "x" << w << " shift " << s;
        else ASSERT_GT(got, limit) << r << "x" << w << " shift " << s << " limit " << limit;
      }
      // A limit stops the count at or a little above it.
      cls_count_mismatches(g.data(), c.data(), r, rs, cs, want / 2, &got);
      ASSERT_LE(got, want);
      ASSERT_GE(got, want / 2);
    }
  }
}

// The shift floor never exceeds the grey cost under any of the eight shifts; for a lone
// ink pixel (no glyph plane, so no background costs) it is that least cost exactly, where
// every shift compares the pixel's neighbours, and 0 nearer the edges.
TEST(MismatchKernels, ShiftFloorBoundsEveryShift) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<uint32_t> word;
  for (int32_t t = 0; t < 300; ++t) {
    const int32_t r = 3 + t % 40, w = 1 + t % 32;
    const uint32_t keep = glyph_bits::top_bits(w);
    // Classes of sparse ink in a mostly set plane: wide white areas.
    std::vector<uint32_t> g(static_cast<size_t>(2 * r)), c(static_cast<size_t>(2 * r));
    for (int32_t i = 0; i < r; ++i) {
      c[static_cast<size_t>(i)] = word(rng) & word(rng) & word(rng) & keep;
      c[static_cast<size_t>(r + i)] = (word(rng) | word(rng) | word(rng)) & keep;
    }
    std::vector<uint8_t> ink(static_cast<size_t>(r * w)), bg(ink.size());
    for (auto& v : ink) v = static_cast<uint8_t>(word(rng) % 128);
    for (auto& v : bg) v = static_cast<uint8_t>(128 + word(rng) % 128);
    GreyCompareMaps maps{ink.data(), bg.data()};
    ClsGreyCosts costs;
    cls_grey_costs(&maps, r, w, &costs);
    auto least = [&] {
      int32_t low = 1 << 30;
      for (int32_t s = 1; s < 9; ++s) {
        int32_t cost = -1;
        cls_grey_mismatch_cost(&maps, g.data(), c.data(), r, w, kMatchShifts[s][0], kMatchShifts[s][1], 1 << 30,
                               &cost);
        low = std::min(low, cost);
      }
      return low;
    };
    for (int32_t y = 0; y < r; ++y)
      for (int32_t x = 0; x < w; ++x) {
        std::fill(g.begin(), g.end(), 0u);
        g[static_cast<size_t>(y)] = 0x80000000u >> x;
        const int32_t floor = cls_grey_shift_floor(costs, g.data(), c.data(), r, w, 1 << 30);
        if (y > 0 && y < r - 1 && x > 0 && x < w - 1) ASSERT_EQ(floor, least()) << r << "x" << w << " at " << y << "," << x;
        else ASSERT_EQ(floor, 0) << r << "x" << w << " at " << y << "," << x;
      }
    // Dense glyphs: a bound under every shift; below a limit exact, at or above it at least
    // the limit.
    for (auto& v : g) v = word(rng) & keep;
    const int32_t floor = cls_grey_shift_floor(costs, g.data(), c.data(), r, w, 1 << 30);
    ASSERT_LE(floor, least()) << r << "x" << w;
    for (const int32_t limit : {floor + 1, floor, floor / 2}) {
      const int32_t got = cls_grey_shift_floor(costs, g.data(), c.data(), r, w, limit);
      if (floor < limit) ASSERT_EQ(got, floor) << r << "x" << w;
      else ASSERT_GE(got, limit) << r << "x" << w;
    }
  }
}

// The bit sets the tree search takes from the planes name exactly the cost map's 4-cost
// and 1-cost cells, across the 64-cell words, at every grid width.
TEST(CellCostSets, NameTheCostMapsCells) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<uint32_t> word;
  for (int32_t t = 0; t < 120; ++t) {
    const int32_t r = 1 + t % 37, c = 1 + (t * 7) % 32;
    const uint32_t keep = c >= 32 ? ~0u : ~(~0u >> c);
    std::vector<uint32_t> gp(static_cast<size_t>(4 * r));
    for (auto& v : gp) v = word(rng) & keep;
    const int32_t cells = 2 * r * c, words = (cells + 63) / 64 + t % 2;
    std::vector<int32_t> cost(static_cast<size_t>(cells));
    cls_cell_costs(gp.data(), r, c, cost.data());
    std::vector<uint64_t> four(static_cast<size_t>(words), ~0ull), one(four);
    cls_cell_cost_sets(gp.data(), r, c, words, four.data(), one.data());
    for (int32_t k = 0; k < 64 * words; ++k) {
      const int32_t want = k < cells ? cost[static_cast<size_t>(k)] : 0;
      ASSERT_EQ((four[static_cast<size_t>(k / 64)] >> (k % 64)) & 1, want == 4 ? 1u : 0u) << r << "x" << c << " cell " << k;
      ASSERT_EQ((one[static_cast<size_t>(k / 64)] >> (k % 64)) & 1, want == 1 ? 1u : 0u) << r << "x" << c << " cell " << k;
    }
  }
}

TEST_F(PackedMatcher, CostsAndVotesOfTheWorkedExamples) {
  // Grid 30 x 12: R >= 2C, so no shifted comparisons.
  make_store(30);
  std::vector<uint32_t> ref = bar_rows(30), off3 = ref;
  off3[5] |= 0x80000000u;
  off3[6] |= 0x80000000u;
  off3[7] |= 0x80000000u;  // 3 mismatches
  add("a", ref);
  add("a", ref);
  add("b", ref);
  auto g = with_planes(off3);
  struct Case {
    std::vector<int32_t> list;
    std::vector<int32_t> costs;
    std::vector<bool> voting;
  } cases[] = {
      {{1, 0, 2}, {11}, {true}},
      {{2, 0, 2, 1, 2}, {11, 11}, {true, true}},
      {{2, 0, 0, 2, 6}, {3, 24}, {true, false}},  // limit 3 + 16 = 19; 24 stops at once
  };
  for (const auto& c : cases) {
    std::vector<NameVotes> votes(static_cast<size_t>(cd_store_name_count(store_)));
    std::vector<int32_t> costs(4, -1);
    int32_t best = -1, best_class = -1;
    ASSERT_EQ(cls_record_costs(store_, g.data(), 30, 12, c.list.data(), kEvidenceTable1, 0, votes.data(),
                               costs.data(), &best, &best_class), 0);
    uint32_t a_votes = 0;
    for (size_t k = 0; k < c.costs.size(); ++k) {
      EXPECT_EQ(costs[k], c.costs[k]);
      if (c.voting[k] && c.list[1 + 2 * k] < 2) a_votes += kEvidenceTable1[8 * c.costs[k]];
    }
    EXPECT_EQ(votes[0].v[0], a_votes);
    EXPECT_EQ(votes[0].v[1], a_votes);  // style 0 votes as bits 0 and 1
    EXPECT_EQ(votes[0].v[2], 0u);
    EXPECT_EQ(best, c.costs[0]);
    EXPECT_EQ(best_class, c.list[1]);
  }
  // One class at cost 11 scores 88; two of the same name score better.
  std::vector<NameVotes> votes(2);
  votes[0].v[0] = votes[0].v[1] = kEvidenceTable1[88];
  GlyphResult res{};
  std::vector<int32_t> order(2);
  cls_votes_to_result(store_, votes.data(), 2, kEvidenceTable1, 64, 8, order.data(), &res);
  ASSERT_EQ(res.count, 1);
  EXPECT_EQ(res.score[0], 88);
  EXPECT_EQ(text_of(res, 0), "a");
  votes[0].v[0] = votes[0].v[1] = 2 * kEvidenceTable1[88];
  cls_votes_to_result(store_, votes.data(), 2, kEvidenceTable1, 64, 8, order.data(), &res);
  EXPECT_LT(res.score[0], 88);
  EXPECT_EQ(res.style_a[0], 0);
  EXPECT_EQ(res.style_b[0], 0);
  // The voted names listed in any order rank as the pass over every name ranks them:
  // equal evidence in name order.
  votes[1] = votes[0];
  for (int32_t listed : {-1, 2}) {
    order = {1, 0};
    cls_votes_to_result(store_, votes.data(), 2, kEvidenceTable1, 64, 8, order.data(), &res, listed);
    ASSERT_EQ(res.count, 2) << listed;
    EXPECT_EQ(text_of(res, 0), "a") << listed;
    EXPECT_EQ(text_of(res, 1), "b") << listed;
  }
}

TEST_F(PackedMatcher, LimitShrinksToBestPlus16) {
  make_store(30);
  std::vector<uint32_t> ref = bar_rows(30), b = ref;
  b[20] |= 1u;
  b[21] |= 1u;
  b[22] |= 1u;
  add("a", ref);
  add("b", b);
  std::vector<uint32_t> glyph = ref;
  glyph[10] |= 0x80000000u;
  glyph[11] |= 0x80000000u;
  auto gp = with_planes(glyph);
  // a: 4 x 2 + 2 = 10. b: 5 mismatches; tree cost 5 gives 25 (votes), 6 gives 29 (no).
  // With a at 10 the final limit is 26 whichever comes first.
  struct Case { int32_t b_tree; bool swap; bool b_votes; } cases[] = {
      {5, false, true}, {5, true, true}, {6, false, false}, {6, true, false}};
  for (const auto& c : cases) {
    std::vector<int32_t> list = c.swap ? std::vector<int32_t>{2, 1, c.b_tree, 0, 2}
                                       : std::vector<int32_t>{2, 0, 2, 1, c.b_tree};
    std::vector<NameVotes> votes(2);
    std::vector<int32_t> costs(2);
    int32_t best = 0, bc = 0, voted[2] = {-1, -1}, voted_count = -1;
    cls_record_costs(store_, gp.data(), 30, 12, list.data(), kEvidenceTable1, 0, votes.data(), costs.data(),
                     &best, &bc, voted, &voted_count);
    EXPECT_EQ(best, 10);
    EXPECT_EQ(votes[0].v[0], kEvidenceTable1[80]);
    EXPECT_EQ(votes[1].v[0] != 0, c.b_votes) << c.b_tree << (c.swap ? " swapped" : "");
    // The names that got votes, each once.
    ASSERT_EQ(voted_count, c.b_votes ? 2 : 1);
    EXPECT_TRUE(voted[0] == 0 || (c.b_votes && voted[1] == 0));
  }
}

TEST_F(PackedMatcher, IdenticalGlyphScoresZeroAndFarNamesAreLeftOut) {
  make_store(30);
  std::vector<uint32_t> a = bar_rows(30), b(30, 0);
  for (int32_t y = 4; y < 26; ++y) b[static_cast<size_t>(y)] = 0xFFF00000u;
  add("a", a, 0, false);
  add("b", b, 0, false);
  GlyphClassRequest req{};
  req.tree_budget = 2;
  GlyphResult res{};
  res.count = 8;
  int32_t best_class = -1;
  ASSERT_EQ(cls_match_table_bits(store_, &req, a.data(), 30, 24, &best_class, &res), 0);
  ASSERT_GE(res.count, 1);
  EXPECT_EQ(text_of(res, 0), "a");
  EXPECT_EQ(res.score[0], 0);
  EXPECT_EQ(best_class, 0);
  for (int32_t i = 1; i < res.count; ++i) EXPECT_LT(res.score[i], 64);
}

TEST_F(PackedMatcher, NoCandidateGivesAnEmptyResult) {
  make_store(30);
  add("a", bar_rows(30));
  // A tree of root 2 over leaves 0 and 1 with no active node below the root.
  ClassTreeNode nodes[3] = {{0, -1, -1, 2, 1}, {0, -1, -1, 2, -1}, {0, 0, 1, -1, -1}};
  uint8_t cells[1] = {255};
  int16_t cost[3] = {0, 0, 0};
  uint8_t active[3] = {0, 0, 1};
  ClassTree tree{};
  tree.node_count = 3;
  tree.nodes = nodes;
  tree.cell_lists = cells;
  tree.cost = cost;
  tree.active = active;
  cd_store_set_tree(store_, &tree);
  GlyphClassRequest req{};
  req.tree_budget = 2;
  GlyphResult res{};
  res.count = 8;
  ASSERT_EQ(cls_match_table_bits(store_, &req, bar_rows(30).data(), 30, 24, nullptr, &res), 0);
  EXPECT_EQ(res.count, 0);
  EXPECT_EQ(res.text[0], 0);
  EXPECT_EQ(res.score[0], 255);
}

namespace {
int32_t g_seen_rows = 0;
bool g_borders_blank = false;
int32_t fake_bank(const uint32_t* image, int32_t rows, int32_t width, int32_t level, GlyphResult* result) {
  g_seen_rows = rows;
  g_borders_blank = image[0] == 0 && image[1] == 0 && image[rows - 1] == 0 && image[rows - 2] == 0 && image[2] != 0;
  if (level == 9) return -1;
  result->count = 1;
  result->text[0] = 'x';
  result->text[1] = 0;
  result->score[0] = 5;
  return 0;
}
}  // namespace

TEST(BankPrecheck, SeamDefaultsToNoAnswerAndPadsTwoRows) {
  zeltest::ErrorCapture cap;
  uint32_t glyph[3] = {0x80000000u, 0x80000000u, 0x80000000u};
  GlyphResult res{};
  EXPECT_EQ(cls_bank_precheck(glyph, 3, 4, 0, &res), 0);
  EXPECT_EQ(res.count, 0);
  cls_set_bank_find(fake_bank);
  EXPECT_EQ(cls_bank_precheck(glyph, 3, 4, 0, &res), 0);
  EXPECT_EQ(g_seen_rows, 7);
  EXPECT_TRUE(g_borders_blank);
  EXPECT_EQ(res.count, 1);
  EXPECT_EQ(cls_bank_precheck(glyph, 3, 4, 9, &res), -1);
  EXPECT_TRUE(cap.has_code(134));
  cls_set_bank_find(nullptr);
}
