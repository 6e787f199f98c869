#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "data/classdata/classdata_writer.h"
#include "data/glyphgen/probe.h"
#include "data/glyphgen/profile.h"
#include "data/glyphgen/render.h"
#include "data/glyphgen/route.h"
#include "data/glyphgen/tree.h"
#include "testing/missing.h"

namespace {

TEST(GlyphgenReadsAs, OwnTextAndShapesAnIsolatedGlyphCannotTellApart) {
  struct Case {
    uint16_t code;
    std::vector<uint16_t> answer;
    bool reads;
  } cases[] = {
      {'a', {'a'}, true},   {'a', {'o'}, false},   {'a', {}, false},     {'a', {'a', 'a'}, false},
      {'l', {'1'}, true},   {'c', {'C'}, true},    {'O', {'0'}, true},   {231, {199}, true},  // ç Ç
      {248, {216}, true},                                                                    // ø Ø
      {237, {314}, true},   {237, {236}, false},   {'T', {354}, false},  {'d', {273}, false},
      {171, {'<', '<'}, true}, {171, {'<'}, false}, {187, {'>', '>'}, true},
      {272, {208}, true},  // Đ is written under the name of Ð
      {161, {'i'}, true},  {161, {304}, true},  {'i', {161}, true},  {161, {'!'}, false},  // ¡ i İ, not !
  };
  for (const Case& c : cases) EXPECT_EQ(glyphgen::reads_as(c.code, c.answer), c.reads) << c.code;
}

// A run of codes is set as one glyph with the face's advances: one code alone is the
// single rendering, and a pair spans both letters on their common base line.
TEST(GlyphgenRender, TextOfCodesIsOneGlyphOnTheBaseLine) {
  const std::vector<glyphgen::Font> fonts = glyphgen::training_fonts();
  if (fonts.empty()) GLYPH_MISSING() << "no training fonts installed";
  glyphgen::Renderer r;
  ASSERT_TRUE(r.open(fonts[0].path));
  const glyphgen::Degrade rough{110, 1, 0, 30, 12};
  for (const glyphgen::Degrade& d : {glyphgen::Degrade{}, rough}) {
    glyphgen::Sample f, i, alone, pair;
    ASSERT_TRUE(r.render('f', 40, d, &f));
    ASSERT_TRUE(r.render('i', 40, d, &i));
    const uint16_t one[] = {'f'}, fi[] = {'f', 'i'};
    ASSERT_TRUE(r.render_text(one, 1, 40, d, &alone));
    EXPECT_EQ(alone.bits, f.bits);
    EXPECT_EQ(alone.grey, f.grey);
    EXPECT_EQ(alone.top, f.top);
    ASSERT_TRUE(r.render_text(fi, 2, 40, d, &pair));
    EXPECT_GT(pair.w, f.w);
    EXPECT_GT(pair.w, i.w);
    EXPECT_LE(pair.w, f.w + i.w + 8);
    EXPECT_EQ(pair.top, std::max(f.top, i.top));
    EXPECT_EQ(pair.bottom, std::max(f.bottom, i.bottom));
  }
  // Letters set apart are not joined; a missing code renders nothing.
  const uint16_t apart[] = {'o', 'o'}, missing[] = {'f', 0x4E00};
  glyphgen::Sample s;
  bool joined = true;
  ASSERT_TRUE(r.render_text(apart, 2, 40, {}, &s, &joined));
  EXPECT_FALSE(joined);
  EXPECT_FALSE(r.render_text(missing, 2, 40, {}, &s));
}

// A light blurred look wipes a one-pixel hairline at a fixed threshold; at the threshold
// taken relative to the print's ink the hairline stays whole, and a glyph of full strokes
// keeps exactly the pixels of the fixed threshold.
TEST(GlyphgenRender, RelativeThresholdKeepsHairlines) {
  auto ink = [](const glyphgen::Sample& s) {
    int32_t n = 0;
    for (uint32_t w : s.bits) n += __builtin_popcount(w);
    return n;
  };
  const int32_t h = 20, w = 9;
  std::vector<int32_t> hairline(h * w, 0), bar(h * w, 0);
  for (int32_t y = 0; y < h; ++y) {
    hairline[static_cast<size_t>(y * w + 4)] = 255;
    for (int32_t x = 2; x < 7; ++x) bar[static_cast<size_t>(y * w + x)] = 255;
  }
  glyphgen::Degrade fixed{110, 1, 0, 0, 1}, relative = fixed;
  relative.relative = true;
  glyphgen::Sample s, t;
  EXPECT_FALSE(glyphgen::degrade(hairline, h, w, h, 0, fixed, &s));
  ASSERT_TRUE(glyphgen::degrade(hairline, h, w, h, 0, relative, &s));
  EXPECT_EQ(s.w, 1);
  EXPECT_EQ(ink(s), h);
  ASSERT_TRUE(glyphgen::degrade(bar, h, w, h, 0, fixed, &s));
  ASSERT_TRUE(glyphgen::degrade(bar, h, w, h, 0, relative, &t));
  EXPECT_EQ(s.bits, t.bits);
  // A renderer takes the level from the face's stem, not from the glyph: the thin bars of
  // a face of full strokes (_ -) keep their fixed-threshold look instead of thickening.
  const std::vector<glyphgen::Font> fonts = glyphgen::training_fonts();
  if (fonts.empty()) GLYPH_MISSING() << "no training fonts installed";
  glyphgen::Renderer r;
  ASSERT_TRUE(r.open(fonts[0].path));
  for (uint16_t code : {'_', '-'}) {
    ASSERT_TRUE(r.render(code, 37, fixed, &s));
    ASSERT_TRUE(r.render(code, 37, relative, &t));
    EXPECT_EQ(s.bits, t.bits) << code;
    EXPECT_EQ(s.h, t.h) << code;
  }
}

// Worn-print looks on a 4-pixel upright bar with faint edges: a Gaussian blur with a high
// threshold thickens it by its faint edges and with a low one wears its corners away; a
// shear either way leans it that way, a negative one included; grain follows its seed and
// shows in the grey image.
TEST(GlyphgenDegrade, WornLooksThickenThinLeanAndGrain) {
  const int32_t bh = 24, bw = 8;
  std::vector<int32_t> bar(static_cast<size_t>(bh * bw), 0);
  for (int32_t y = 0; y < bh; ++y)
    for (int32_t x = 1; x < 7; ++x) bar[static_cast<size_t>(y * bw + x)] = x == 1 || x == 6 ? 60 : 255;
  auto row_ink = [](const glyphgen::Sample& s, int32_t y, int32_t* first) {
    int32_t n = 0;
    *first = -1;
    for (int32_t x = 0; x < s.w; ++x)
      if (s.bits[static_cast<size_t>(y * ((s.w + 31) / 32) + x / 32)] & (0x80000000u >> (x % 32))) {
        if (*first < 0) *first = x;
        ++n;
      }
    return n;
  };
  auto look = [](int32_t threshold, uint32_t seed, int32_t sigma, int32_t grain) {
    glyphgen::Degrade d{threshold, 0, 0, 0, seed};
    d.sigma = sigma;
    d.grain = grain;
    return d;
  };
  glyphgen::Sample clean, thick, thin;
  ASSERT_TRUE(glyphgen::degrade(bar, bh, bw, bh, 1, {}, &clean));
  ASSERT_TRUE(glyphgen::degrade(bar, bh, bw, bh, 1, look(163, 8, 11, 0), &thick));
  ASSERT_TRUE(glyphgen::degrade(bar, bh, bw, bh, 1, look(87, 9, 10, 0), &thin));
  auto ink = [&](const glyphgen::Sample& s) {
    int32_t n = 0, at = 0;
    for (int32_t y = 0; y < s.h; ++y) n += row_ink(s, y, &at);
    return n;
  };
  EXPECT_EQ(clean.w, 4);
  EXPECT_EQ(thick.w, 6);
  EXPECT_EQ(thick.h, bh);
  EXPECT_EQ(thin.w, 4);
  EXPECT_LT(ink(thin), ink(clean));
  for (int32_t shear : {100, -100}) {
    glyphgen::Sample s;
    ASSERT_TRUE(glyphgen::degrade(bar, bh, bw, bh, 1, {128, 0, 0, shear, 1}, &s));
    int32_t top = 0, bottom = 0;
    EXPECT_EQ(row_ink(s, 0, &top), 4);
    EXPECT_EQ(row_ink(s, s.h - 1, &bottom), 4);
    EXPECT_EQ(top - bottom, shear / 100 * 2) << shear;
  }
  const glyphgen::Degrade grainy = look(128, 5, 8, 40);
  glyphgen::Sample a, b, c;
  ASSERT_TRUE(glyphgen::degrade(bar, bh, bw, bh, 1, grainy, &a));
  ASSERT_TRUE(glyphgen::degrade(bar, bh, bw, bh, 1, grainy, &b));
  ASSERT_TRUE(glyphgen::degrade(bar, bh, bw, bh, 2, grainy, &c));
  EXPECT_EQ(a.bits, b.bits);
  EXPECT_EQ(a.grey, b.grey);
  EXPECT_NE(a.grey, c.grey);
}

TEST(GlyphgenRoute, SmallMarkReachesTheMarksTableEnlarged) {
  // A worn acute of 2 x 3 pixels: routed doubled, as the accent split reads it, into the
  // marks table 9 x 12 (table 7 of the Latin layout); a one-pixel speck stays unrouted.
  glyphgen::MarkCut m;
  m.rows = 2;
  m.width = 3;
  m.bits = {0x60000000u, 0xC0000000u};
  m.grey = {255, 0, 0, 0, 0, 255};
  const std::vector<glyphgen::Routed> r = glyphgen::route_mark(m);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].table, 7);
  EXPECT_EQ(r[0].grey.size(), 9u * 12u);
  glyphgen::MarkCut speck;
  speck.rows = speck.width = 1;
  speck.bits = {0x80000000u};
  speck.grey = {0};
  EXPECT_TRUE(glyphgen::route_mark(speck).empty());
}

TEST(GlyphgenDraft, BadBytesLoadNothing) {
  glyphgen::Draft draft(std::vector<uint8_t>(100, 7), {'a'});
  EXPECT_FALSE(draft.loaded());
  glyphgen::Sample s;
  s.h = s.w = 10;
  s.bits.assign(10, 0xFFC00000u);
  EXPECT_TRUE(draft.answer(s).empty());
}

// A draft of two names made from one face's renderings answers a rendering of each with
// its name, through the engine's loader and classifier.
TEST(GlyphgenDraft, AnswersWithTheEnginesClassifier) {
  const std::vector<glyphgen::Font> fonts = glyphgen::training_fonts();
  if (fonts.empty()) GLYPH_MISSING() << "no training fonts installed";
  glyphgen::Renderer r;
  ASSERT_TRUE(r.open(fonts[0].path));
  classdata::Section main;
  for (uint16_t code : {uint16_t('o'), uint16_t('x')}) {
    glyphgen::Sample s;
    ASSERT_TRUE(r.render(code, 33, {}, &s));
    for (const glyphgen::Routed& g : glyphgen::route_sample(s)) {
      const glyphgen::GridTable& t = glyphgen::latin_tables()[static_cast<size_t>(g.table)];
      classdata::Glyph ref;
      ref.name = std::string(1, static_cast<char>(code));
      ref.height = t.height;
      ref.width = t.width;
      const int32_t rb = (t.width + 7) / 8;
      ref.rows.assign(static_cast<size_t>(rb * t.height), 0);
      for (int32_t y = 0; y < t.height; ++y)
        for (int32_t x = 0; x < t.width; ++x)
          if (g.rows[static_cast<size_t>(y)] & (0x80000000u >> x))
            ref.rows[static_cast<size_t>(y * rb + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      main.glyphs.push_back(ref);
    }
  }
  classdata::File f;
  f.sections = {main};
  std::array<int8_t, 1280> zero{};
  f.trailer.tables.assign(9, zero);
  std::vector<uint8_t> bytes;
  std::string err;
  ASSERT_TRUE(classdata::write_file(f, &bytes, nullptr, &err)) << err;
  glyphgen::Draft draft(bytes, {'o', 'x'});
  ASSERT_TRUE(draft.loaded());
  for (uint16_t code : {uint16_t('o'), uint16_t('x')}) {
    glyphgen::Sample s;
    ASSERT_TRUE(r.render(code, 29, {}, &s));
    EXPECT_EQ(draft.answer(s), std::vector<uint16_t>{code}) << code;
  }
}

// Class profiles of a small grid: each class is free on its own cells and the cells it
// shares with its family, so classes of a family resemble one another.
glyphgen::TreeInput family_input(int32_t families, int32_t per_family, int32_t cells) {
  glyphgen::TreeInput in;
  in.cells = cells;
  in.max_list = 5;
  in.charged.assign(static_cast<size_t>(cells), 1);
  in.charged[0] = 0;  // charges no training glyph: worth no list
  uint32_t seed = 12345;
  auto next = [&]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int32_t f = 0; f < families; ++f) {
    glyphgen::CellSet family(cells);
    for (int32_t c = 0; c < cells; ++c)
      if (next() % 3 == 0) family.set(c);
    for (int32_t k = 0; k < per_family; ++k) {
      glyphgen::CellSet own = family;
      for (int32_t c = 0; c < cells; ++c)
        if (next() % 4 == 0) own.set(c);
      own.set(0);
      in.stable.push_back(own);
    }
  }
  return in;
}

// The tree is the binary tree the loader takes (classes are leaves 0..K-1, children come
// before their parents, the root last), and no cell on the road to a class is one its
// own training glyphs were charged at, nor listed twice on that road.
TEST(GlyphgenClassTree, SoundTreeWhoseRoadsChargeNoClassAtItsOwnCells) {
  const glyphgen::TreeInput in = family_input(6, 5, 150);
  const int32_t k = static_cast<int32_t>(in.stable.size());
  glyphgen::TreeStats st;
  const classdata::Tree t = glyphgen::build_class_tree(in, &st);
  const int32_t m = static_cast<int32_t>(t.nodes.size());
  ASSERT_EQ(m, 2 * k - 1);
  EXPECT_EQ(st.nodes, m);
  std::vector<int32_t> parent(static_cast<size_t>(m), -1);
  for (int32_t n = 0; n < m; ++n) {
    const classdata::TreeNode& node = t.nodes[static_cast<size_t>(n)];
    if (n < k) {
      EXPECT_EQ(node.first, -1);
      continue;
    }
    EXPECT_LE(static_cast<int32_t>(node.cells.size()), in.max_list);
    for (int32_t c : {node.first, node.second}) {
      ASSERT_TRUE(c >= 0 && c < n) << n;
      EXPECT_EQ(parent[static_cast<size_t>(c)], -1) << "two parents: " << c;
      parent[static_cast<size_t>(c)] = n;
    }
  }
  EXPECT_TRUE(t.nodes[static_cast<size_t>(m - 1)].cells.empty());
  int32_t listed = 0, deepest = 0;
  for (int32_t leaf = 0; leaf < k; ++leaf) {
    std::vector<int32_t> road;
    int32_t depth = 0;
    for (int32_t n = leaf; n != -1; n = parent[static_cast<size_t>(n)], ++depth)
      for (int32_t c : t.nodes[static_cast<size_t>(n)].cells) road.push_back(c);
    deepest = std::max(deepest, depth - 1);
    for (int32_t c : road) {
      EXPECT_TRUE(in.stable[static_cast<size_t>(leaf)].has(c)) << "class " << leaf << " charged at " << c;
      EXPECT_NE(c, 0) << "a cell no training glyph charges is listed";
    }
    std::sort(road.begin(), road.end());
    EXPECT_TRUE(std::adjacent_find(road.begin(), road.end()) == road.end()) << "class " << leaf;
  }
  for (const classdata::TreeNode& node : t.nodes) listed += static_cast<int32_t>(node.cells.size());
  EXPECT_EQ(st.listed, listed);
  EXPECT_EQ(st.depth, deepest);
}

// Classes of one family are joined before classes of different families: every family's
// classes make one subtree, whose node lists the cells the family shares. (Lists as long
// as the grid: every road holds all the free cells of its class.)
TEST(GlyphgenClassTree, JoinsTheClassesWhoseRoadsShareMostCellsFirst) {
  const int32_t per = 4;
  glyphgen::TreeInput in = family_input(3, per, 120);
  in.max_list = in.cells;
  const classdata::Tree t = glyphgen::build_class_tree(in, nullptr);
  const int32_t k = static_cast<int32_t>(in.stable.size());
  std::vector<std::vector<int32_t>> below(t.nodes.size());
  for (size_t n = 0; n < t.nodes.size(); ++n) {
    const classdata::TreeNode& node = t.nodes[n];
    if (node.first < 0) below[n] = {static_cast<int32_t>(n)};
    else {
      below[n] = below[static_cast<size_t>(node.first)];
      below[n].insert(below[n].end(), below[static_cast<size_t>(node.second)].begin(),
                      below[static_cast<size_t>(node.second)].end());
    }
  }
  for (int32_t f = 0; f < k / per; ++f) {
    bool subtree = false;
    for (const auto& b : below) {
      std::vector<int32_t> s(b);
      std::sort(s.begin(), s.end());
      std::vector<int32_t> family;
      for (int32_t i = 0; i < per; ++i) family.push_back(f * per + i);
      subtree = subtree || s == family;
    }
    EXPECT_TRUE(subtree) << "family " << f;
  }
}

// The cells on the road to each class of a tree.
std::vector<std::vector<int32_t>> roads(const classdata::Tree& t, int32_t classes) {
  std::vector<int32_t> parent(t.nodes.size(), -1);
  for (size_t n = 0; n < t.nodes.size(); ++n)
    if (t.nodes[n].first >= 0) parent[static_cast<size_t>(t.nodes[n].first)] = parent[static_cast<size_t>(t.nodes[n].second)] = static_cast<int32_t>(n);
  std::vector<std::vector<int32_t>> out(static_cast<size_t>(classes));
  for (int32_t leaf = 0; leaf < classes; ++leaf) {
    for (int32_t n = leaf; n != -1; n = parent[static_cast<size_t>(n)])
      for (int32_t c : t.nodes[static_cast<size_t>(n)].cells) out[static_cast<size_t>(leaf)].push_back(c);
    std::sort(out[static_cast<size_t>(leaf)].begin(), out[static_cast<size_t>(leaf)].end());
  }
  return out;
}

// The search tree charges on the way to a class exactly the class's road from the split,
// however its joins fall and however long its own inner lists: a search then costs and drops
// every class as the split tree would.
TEST(GlyphgenClassTree, TheSearchTreeChargesEveryClassItsRoad) {
  glyphgen::TreeInput in = family_input(4, 4, 150);
  const int32_t k = static_cast<int32_t>(in.stable.size());
  for (int32_t c = 1; c < in.cells; ++c) in.charged[static_cast<size_t>(c)] = 1 + static_cast<uint32_t>(c % 7);
  for (int32_t max_list : {3, 12}) {
    in.max_list = max_list;
    const std::vector<glyphgen::CellSet> want = glyphgen::class_roads(in);
    ASSERT_EQ(static_cast<int32_t>(want.size()), k);
    for (int32_t search_list : {0, 2, 30}) {
      in.search_list = search_list;
      const auto got = roads(glyphgen::build_class_tree(in, nullptr), k);
      for (int32_t i = 0; i < k; ++i) {
        std::vector<int32_t> cells;
        for (int32_t c = 0; c < in.cells; ++c)
          if (want[static_cast<size_t>(i)].has(c)) cells.push_back(c);
        EXPECT_EQ(got[static_cast<size_t>(i)], cells)
            << "split lists of " << max_list << ", search lists of " << search_list << ", class " << i;
      }
    }
  }
}

TEST(GlyphgenClassTree, NoClassesNoTreeOneClassOneNode) {
  glyphgen::TreeInput in;
  in.cells = 10;
  in.max_list = 4;
  in.charged.assign(10, 1);
  EXPECT_TRUE(glyphgen::build_class_tree(in, nullptr).nodes.empty());
  in.stable.push_back(glyphgen::CellSet(10, true));
  const classdata::Tree t = glyphgen::build_class_tree(in, nullptr);
  ASSERT_EQ(t.nodes.size(), 1u);
  EXPECT_EQ(t.nodes[0].first, -1);
  EXPECT_TRUE(t.nodes[0].cells.empty());
}

// Two trees joined under a new root: the first tree's classes keep their numbers, roads and
// pre-order (a search meets and charges them as before), the second's follow theirs; the
// result is a tree the loader takes (children before parents, the root last).
TEST(GlyphgenClassTree, JoinedTreesKeepEachTreesRoadsAndOrder) {
  auto preorder = [](const classdata::Tree& t) {
    std::vector<int32_t> out, stack{static_cast<int32_t>(t.nodes.size()) - 1};
    while (!stack.empty()) {
      const int32_t n = stack.back();
      stack.pop_back();
      const classdata::TreeNode& node = t.nodes[static_cast<size_t>(n)];
      if (node.first < 0) {
        out.push_back(n);
        continue;
      }
      EXPECT_LT(node.first, n);
      EXPECT_LT(node.second, n);
      stack.push_back(node.second);
      stack.push_back(node.first);
    }
    return out;
  };
  const classdata::Tree a = glyphgen::build_class_tree(family_input(4, 3, 150), nullptr);
  for (int32_t kb : {1, 2, 6}) {
    const classdata::Tree b = glyphgen::build_class_tree(family_input(kb > 1 ? 2 : 1, kb > 1 ? kb / 2 : 1, 150), nullptr);
    const int32_t ka = 12;
    ASSERT_EQ(a.nodes.size(), static_cast<size_t>(2 * ka - 1));
    ASSERT_EQ(b.nodes.size(), static_cast<size_t>(2 * kb - 1));
    const classdata::Tree t = glyphgen::join_trees(a, b);
    ASSERT_EQ(t.nodes.size(), static_cast<size_t>(2 * (ka + kb) - 1)) << kb;
    std::vector<int32_t> want = preorder(a);
    for (int32_t n : preorder(b)) want.push_back(ka + n);
    EXPECT_EQ(preorder(t), want) << kb;
    const auto got = roads(t, ka + kb), roads_a = roads(a, ka), roads_b = roads(b, kb);
    for (int32_t i = 0; i < ka; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], roads_a[static_cast<size_t>(i)]) << i;
    for (int32_t i = 0; i < kb; ++i) EXPECT_EQ(got[static_cast<size_t>(ka + i)], roads_b[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(glyphgen::join_trees(a, classdata::Tree()).nodes.size(), a.nodes.size());
}

// The designs of few-codes faces gather beside the common tables they route to: clean
// images first, none that a reference of its name already covers (in the common table or
// among the designs), at most so many a name, and no set of a single class.
TEST(GlyphgenDesigns, OwnTablesHoldTheUncoveredDesigns) {
  const std::vector<glyphgen::GridTable> layout = {{0, 10, 8, 0}, {0, 10, 6, 111}};  // near: 2 pixels
  auto image = [](int32_t rows, uint32_t flip) {  // `rows` full rows, then `flip` xored into row 9
    std::vector<uint32_t> r(10, 0);
    for (int32_t y = 0; y < rows; ++y) r[static_cast<size_t>(y)] = 0xFF000000u;
    r[9] ^= flip;
    return r;
  };
  const std::vector<uint32_t> common_a = image(3, 0), clean_a = image(7, 0), worn_a = image(5, 0);
  glyphgen::NameRefs first = {{"a", {common_a}}}, second;
  const std::vector<const glyphgen::NameRefs*> common = {&first, &second};
  auto design = [](const char* name, int32_t table, const std::vector<uint32_t>& rows, bool clean) {
    return glyphgen::Design{name, {table, rows, {}}, clean};
  };
  const std::vector<glyphgen::Design> designs = {
      design("a", 0, worn_a, false),                  // degraded: after the clean ones
      design("a", 0, image(3, 0x80000000u), true),     // within 2 pixels of the common a
      design("a", 0, clean_a, true),
      design("a", 0, image(7, 0xC0000000u), true),     // within 2 pixels of the design just kept
      design("G", 0, image(10, 0), true),
      design("a", 0, image(1, 0), false),              // a third design a: over the limit
      design("G", 1, image(2, 0), true),               // the only class beside the other table
  };
  const std::vector<glyphgen::DesignTable> got = glyphgen::design_tables(layout, common, designs, 2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].beside, 0u);
  const glyphgen::NameRefs want = {{"G", {image(10, 0)}}, {"a", {clean_a, worn_a}}};
  EXPECT_EQ(got[0].refs, want);
  // Every design routed there is a training image of the table's tree, kept or not.
  ASSERT_EQ(got[0].cands.count("a"), 1u);
  EXPECT_EQ(got[0].cands.at("a").size(), 5u);
  EXPECT_EQ(first.at("a").size(), 1u);
}

// The bold faces' designs make a set of their own after the regular one beside the same
// table, with a budget of their own: a bold image a regular design covers is left out, and
// the regular set is what it would be without the bold faces (an image beside a bold one
// is kept, and the bold one listed first takes no place of it).
TEST(GlyphgenDesigns, BoldDesignsSetApartAfterTheRegularOnes) {
  const std::vector<glyphgen::GridTable> layout = {{0, 10, 8, 0}};  // near: 2 pixels
  auto image = [](int32_t rows, uint32_t flip) {  // `rows` full rows, then `flip` xored into row 9
    std::vector<uint32_t> r(10, 0);
    for (int32_t y = 0; y < rows; ++y) r[static_cast<size_t>(y)] = 0xFF000000u;
    r[9] ^= flip;
    return r;
  };
  glyphgen::NameRefs first = {{"a", {image(3, 0)}}};
  const std::vector<const glyphgen::NameRefs*> common = {&first};
  auto design = [](const std::vector<uint32_t>& rows, bool clean, bool bold) {
    return glyphgen::Design{"a", {0, rows, {}}, clean, bold};
  };
  const std::vector<glyphgen::Design> designs = {
      design(image(9, 0), true, true),
      design(image(7, 0), true, false),
      design(image(7, 0x80000000u), true, true),    // within 2 pixels of the regular a
      design(image(9, 0x80000000u), false, false),  // within 2 pixels of the bold a only
      design(image(1, 0), false, true),
  };
  const std::vector<glyphgen::DesignTable> got = glyphgen::design_tables(layout, common, designs, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[0].bold);
  EXPECT_EQ(got[0].refs, (glyphgen::NameRefs{{"a", {image(7, 0), image(9, 0x80000000u)}}}));
  EXPECT_TRUE(got[1].bold);
  EXPECT_EQ(got[1].beside, 0u);
  EXPECT_EQ(got[1].refs, (glyphgen::NameRefs{{"a", {image(9, 0), image(1, 0)}}}));
}

}  // namespace
