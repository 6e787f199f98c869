#include "engine/classifier/mark_ties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A packed glyph drawn as rows of '#' (ink) and '.'.
struct Art {
  int32_t h = 0, w = 0;
  std::vector<uint32_t> bits;
  explicit Art(const std::vector<std::string>& rows) : h(static_cast<int32_t>(rows.size())), w(static_cast<int32_t>(rows[0].size())) {
    bits.assign(static_cast<size_t>(h), 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') bits[static_cast<size_t>(y)] |= 0x80000000u >> x;
  }
};

// A T of 16 rows over `foot` (its last rows, on or under the base line).
Art tee(const std::vector<std::string>& foot) {
  std::vector<std::string> rows = {"############"};
  while (rows.size() + foot.size() < 16) rows.push_back(".....##.....");
  for (const std::string& r : foot) rows.push_back(r);
  return Art(rows);
}

// An l of 16 rows with `middle` in place of rows 6 to 9.
Art ell(const std::vector<std::string>& middle) {
  std::vector<std::string> rows;
  rows.push_back("###...");
  for (int32_t y = 1; y < 6; ++y) rows.push_back(".##...");
  for (const std::string& r : middle) rows.push_back(r);
  while (rows.size() < 15) rows.push_back(".##...");
  rows.push_back("####..");
  return Art(rows);
}

TEST(MarkInk, EachZoneSeesItsMarkAndNotTheBody) {
  struct Case {
    const char* what;
    MarkZone zone;
    Art glyph;
    int32_t from, to;
    bool ink;
  } cases[] = {
      {"sans stem to the foot", MarkZone::kBelow, tee({".....##....."}), 12, 16, false},
      {"serif foot on the base line", MarkZone::kBelow, tee({"....####....", "...######..."}), 12, 16, false},
      {"stem wavering by a pixel", MarkZone::kBelow, tee({"......##....", ".....##.....", "....###....."}), 12, 16, false},
      {"cedilla under a serif", MarkZone::kBelow,
       tee({"...######...", ".....#......", "......#.....", "......#.....", "....##......"}), 12, 16, true},
      {"comma apart from the stem", MarkZone::kBelow, tee({".....##.....", "............", "......#.....", ".....#......"}), 12,
       16, true},
      {"hook turning off the stem", MarkZone::kBelow, tee({".....##.....", "........###."}), 12, 16, true},
      {"plain stem", MarkZone::kStroke, ell({".##...", ".##...", ".##...", ".##..."}), 3, 12, false},
      {"one stray pixel", MarkZone::kStroke, ell({".##...", ".###..", ".##...", ".##..."}), 3, 12, false},
      {"bar across the stem", MarkZone::kStroke, ell({".##...", ".##.#.", ".###..", "###..."}), 3, 12, true},
      {"wide bar", MarkZone::kStroke, ell({".##...", "######", ".##...", ".##..."}), 3, 12, true},
      {"ordinal bar", MarkZone::kOrdinal, Art({".###.", "#..##", ".####", "##.##", ".##.#", ".....", "#####"}), 0, 7, true},
      {"small a alone", MarkZone::kOrdinal, Art({".###.", "#..##", ".####", "##.##", ".##.#"}), 0, 5, false},
      {"a with a speck under it", MarkZone::kOrdinal, Art({".###.", "#..##", ".####", "##.##", ".##.#", ".....", "..#.."}), 0, 7,
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cls_mark_ink(c.zone, c.glyph.bits.data(), c.glyph.h, c.glyph.w, c.from, c.to), c.ink) << c.what;
}

TEST(MarkInk, PairsAndBadInput) {
  EXPECT_EQ(cls_mark_zone('T', 354), MarkZone::kBelow);
  EXPECT_EQ(cls_mark_zone('d', 273), MarkZone::kStroke);
  EXPECT_EQ(cls_mark_zone('a', 170), MarkZone::kOrdinal);
  EXPECT_EQ(cls_mark_zone(354, 'T'), MarkZone::kNone);  // the marked letter is the second code
  EXPECT_EQ(cls_mark_zone('T', 'I'), MarkZone::kNone);
  EXPECT_FALSE(cls_mark_ink(MarkZone::kBelow, nullptr, 4, 4, 0, 4));
  const Art t = tee({"....##...."});
  EXPECT_FALSE(cls_mark_ink(MarkZone::kNone, t.bits.data(), t.h, t.w, 0, t.h));
}

// A result of one-code answers with their scores.
GlyphResult answers(const std::vector<std::pair<UCOD, int32_t>>& list) {
  GlyphResult r;
  cls_result_clear(&r);
  for (size_t i = 0; i < list.size(); ++i) {
    r.offset[i] = static_cast<int32_t>(2 * i);
    r.text[2 * i] = list[i].first;
    r.text[2 * i + 1] = 0;
    r.score[i] = list[i].second;
    r.style_a[i] = r.style_b[i] = 0;
    r.extent[i] = static_cast<int32_t>(i);
  }
  r.count = static_cast<int32_t>(list.size());
  return r;
}

std::vector<std::pair<UCOD, int32_t>> order(const GlyphResult& r) {
  std::vector<std::pair<UCOD, int32_t>> out;
  for (int32_t i = 0; i < r.count; ++i) out.push_back({r.text[r.offset[i]], r.score[i]});
  return out;
}

TEST(SettleMarkTies, PlainLetterTakesATieWithoutTheMark) {
  const Art plain = tee({"....####....", "...######..."});
  const Art marked = tee({"...######...", ".....#......", "......#.....", "......#.....", "....##......"});
  using List = std::vector<std::pair<UCOD, int32_t>>;
  struct Case {
    const char* what;
    const Art* glyph;
    List in, out;
  } cases[] = {
      {"no cedilla: T goes first, the scores stay", &plain, {{354, 0}, {'f', 4}, {'T', 6}}, {{'T', 0}, {354, 4}, {'f', 6}}},
      {"cedilla there: kept", &marked, {{354, 0}, {'T', 6}}, {{354, 0}, {'T', 6}}},
      {"beyond the tie", &plain, {{354, 0}, {'T', kMarkTie + 1}}, {{354, 0}, {'T', kMarkTie + 1}}},
      {"plain first already", &marked, {{'T', 0}, {354, 0}}, {{'T', 0}, {354, 0}}},
      {"not its own base letter", &plain, {{354, 0}, {'I', 0}}, {{354, 0}, {'I', 0}}},
  };
  for (const Case& c : cases) {
    GlyphResult r = answers(c.in);
    cls_settle_mark_ties(nullptr, c.glyph->bits.data(), c.glyph->h, c.glyph->w, &r);
    EXPECT_EQ(order(r), c.out) << c.what;
  }
  // The extents move with their answers.
  GlyphResult r = answers({{354, 0}, {'T', 0}});
  cls_settle_mark_ties(nullptr, plain.bits.data(), plain.h, plain.w, &r);
  EXPECT_EQ(r.extent[0], 1);
  EXPECT_EQ(r.extent[1], 0);
}

}  // namespace
