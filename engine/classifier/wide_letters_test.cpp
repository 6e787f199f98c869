#include "engine/classifier/wide_letters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/classifier/classdata_testing.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/glyph_names.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/glyph_art.h"
#include "engine/classifier/loaded_classifier.h"
#include "engine/testing/moving_allocator.h"

namespace {

constexpr UCOD kAe = 0xE6, kOe = 0x153;

using clstest::Art;

// Two bowls of 16 rows side by side, joined where they meet: `right` draws the second
// bowl's rows (a closed o for œ, an e with its bar for æ).
Art pair_of(const std::vector<std::string>& right) {
  const std::vector<std::string> o = {"..######..", ".##....##.", "##......##", "##......##", "##......##", "##......##",
                                      "##......##", "##......##", "##......##", "##......##", "##......##", "##......##",
                                      "##......##", "##......##", ".##....##.", "..######.."};
  // Each part drawn three columns wider (its fourth column repeated): a glyph well over
  // 1.3 heights wide, as the joined pairs are.
  auto wider = [](std::string r) { return r.insert(3, 3, r[3]); };
  std::vector<std::string> rows;
  for (size_t y = 0; y < o.size(); ++y) rows.push_back(wider(o[y]) + wider(right[y]));
  return Art(rows);
}

const std::vector<std::string> kBowl = {"######..", "#....##.", "......##", "......##", "......##", "......##",
                                        "......##", "......##", "......##", "......##", "......##", "......##",
                                        "......##", "......##", "#....##.", "######.."};
const std::vector<std::string> kE = {"######..", "#....##.", "......##", "......##", "......##", "......##",
                                     "......##", "########", "........", "........", "........", "........",
                                     "......##", "......##", "#....##.", "######.."};

// A round o of 16 x 10: a narrow glyph for the tables' other name.
Art round_o() {
  return Art({"..######..", ".##....##.", "##......##", "##......##", "##......##", "##......##", "##......##", "##......##",
              "##......##", "##......##", "##......##", "##......##", "##......##", "##......##", ".##....##.", "..######.."});
}

class WideLetters : public clstest::LoadedClassifier {
 protected:
  void SetUp() override {
    classdata::File f;
    classdata::Section main;
    main.kind_flags = 0;
    main.glyphs = {reference('o', round_o()), reference(kAe, pair_of(kE)), reference(kOe, pair_of(kBowl))};
    // The wide letters' roads charge every cell of the cost map: the tree search offers
    // neither of them, as it offers no class of a face unlike the references'.
    classdata::Tree tree = classdata::balanced_tree(3);
    for (int32_t leaf : {1, 2})
      for (int32_t c = 0; c < 2 * 30 * 24; ++c) tree.nodes[static_cast<size_t>(leaf)].cells.push_back(c);
    main.trees = {tree};
    f.sections = {main};
    f.trailer = cdtest::trailer(1);
    load(f);
  }
  static classdata::Glyph reference(UCOD code, const Art& im) {
    return cdtest::reference_of(code, im.bits.data(), im.h, im.w);
  }
  // The first answer of both entries (0: none).
  std::pair<UCOD, UCOD> first(const Art& g) {
    GlyphResult packed, grey;
    int32_t height = 0;
    EXPECT_EQ(cls_classify_glyph_bits(data_, &req_, 30, 24, 0, 0, g.bits.data(), g.h, g.w, &packed), 0);
    EXPECT_EQ(cls_classify_glyph(data_, &req_, 30, 24, g.grey.data(), g.bits.data(), g.h, g.w, &grey, &height), 0);
    return {packed.count ? packed.text[packed.offset[0]] : 0, grey.count ? grey.text[grey.offset[0]] : 0};
  }
};

TEST_F(WideLetters, TheLookFindsWhatTheTreeLeftOut) {
  using Pair = std::pair<UCOD, UCOD>;
  EXPECT_EQ(first(pair_of(kE)), (Pair{kAe, kAe}));
  EXPECT_EQ(first(pair_of(kBowl)), (Pair{kOe, kOe}));
  EXPECT_EQ(first(round_o()), (Pair{'o', 'o'}));
  // A letter the filter refuses is not offered.
  refuse(kAe);
  EXPECT_EQ(first(pair_of(kE)).first, kOe);
  // The generator's probes see what the tree offers alone.
  filter_[kAe] = 1;
  cs_set_char_filter(filter_.data());
  cs_release_extended_filter();
  cls_set_mark_ties(false);
  EXPECT_NE(first(pair_of(kE)).first, kAe);
  EXPECT_NE(first(pair_of(kE)).second, kAe);
}

TEST(WantsWideLook, WideGlyphsReadEmptyPoorlyOrAsAWideLetter) {
  auto result = [](std::vector<std::pair<UCOD, int32_t>> alts) {
    GlyphResult r;
    cls_result_clear(&r);
    int32_t at = 0;
    for (const auto& a : alts) {
      r.offset[r.count] = at;
      r.text[at++] = a.first;
      r.text[at++] = 0;
      r.score[r.count++] = a.second;
    }
    return r;
  };
  struct Case {
    const char* what;
    int32_t h, w;
    GlyphResult r;
    bool wanted;
  } cases[] = {
      {"narrow, empty", 20, 25, result({}), false},
      {"wide, empty", 20, 26, result({}), true},
      {"wide, good m", 20, 30, result({{'m', 10}, {'w', 40}}), false},
      {"wide, poor m", 20, 30, result({{'m', kClsGoodScore + 1}}), true},
      {"wide, oe third", 20, 30, result({{'m', 10}, {'w', 12}, {kOe, 30}}), true},
      {"wide, oe fourth", 20, 30, result({{'m', 10}, {'w', 12}, {'n', 20}, {kOe, 30}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(cls_wants_wide_look(&c.r, c.h, c.w), c.wanted) << c.what;
}

}  // namespace
