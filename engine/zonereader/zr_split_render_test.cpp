// Split by learnt shapes on rendered text: per face, bank 0 learns the clean lower-case
// letters (each rendered alone and read by the line pipeline), then groups of two and
// three letters tightened until they touch are read as one piece and handed to the
// wide-glyph split. A group counts as read when the bank knows it whole (before) or when
// its split gives its letters in order (after). Prints both counts per face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/zr_cut_testing.h"
#include "engine/zonereader/zr_split.h"
#include "testing/missing.h"

using zeltest::MovingAllocator;
using zrtest::LineRenderer;
using zrtest::RenderedLine;

namespace {

const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
const char* const kGroups[] = {"rn", "ry", "mm", "nn", "rm", "ln", "rt", "om", "ur", "tt", "ck", "hn", "ab",
                               "ed", "oc", "un", "mn", "am", "rnm", "nnn", "mum", "bed"};
constexpr int32_t kPoints = 12;

// The piece as a bank glyph: two blank rows above and below, room for the mask behind.
std::vector<uint32_t> bank_glyph(const zrtest::Piece& p, int32_t* rows) {
  const int32_t words = (p.width + 31) / 32;
  *rows = p.rows + 4;
  std::vector<uint32_t> g(static_cast<size_t>(2 * *rows * words), 0);
  std::copy(p.bits.begin(), p.bits.end(), g.begin() + 2 * words);
  return g;
}

std::u16string first_text(const GlyphCandidates& c) {
  std::u16string s;
  for (int32_t u = c.start[0]; u < kCandUnits && c.text[u]; ++u) s += static_cast<char16_t>(c.text[u]);
  return s;
}

struct Count {
  int32_t groups = 0, before = 0, after = 0;
};

class RenderedSplit : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    banktest::start(MovingAllocator::table());
  }
  void TearDown() override {
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    bank_host_install(nullptr);
  }

  // Learns the letters of a face; the number learnt.
  int32_t learn_letters(LineRenderer& r, int32_t px, GlyphBankSet* set) {
    int32_t n = 0;
    for (const char* c = kLetters; *c; ++c) {
      RenderedLine l;
      zrtest::Piece p;
      if (!r.render(std::string(1, *c), px, 0, &l) || !zrtest::read_single_piece(l, &p)) continue;
      int32_t rows = 0;
      std::vector<uint32_t> g = bank_glyph(p, &rows);
      GlyphCandidates cands;
      glyph_candidates_clear(&cands);
      cands.count = 1;
      cands.text[0] = static_cast<UCOD>(*c);
      cands.score[0] = 10;
      cands.part_width[0] = static_cast<uint8_t>(p.width);
      int16_t id = -1;
      if (bank_find_glyph(set, g.data(), rows, p.width, 0, &cands, &id) != 0) continue;
      if (id < 0 && bank_find_or_add_glyph(set, g.data(), rows, p.width, 0, &cands, &id) != 0) continue;
      n += id >= 0;
    }
    return n;
  }

  void read_group(LineRenderer& r, int32_t px, GlyphBankSet* set, const std::string& text, Count* count) {
    for (int32_t tracking = 0; tracking > -px / 3; --tracking) {
      RenderedLine l;
      if (!r.render(text, px, tracking, &l)) return;
      bool touching = true;
      for (size_t i = 0; i + 1 < text.size(); ++i) touching = touching && l.touch(i, i + 1);
      if (!touching) continue;
      zrtest::Piece p;
      if (!zrtest::read_single_piece(l, &p)) return;
      ++count->groups;
      int32_t rows = 0;
      std::vector<uint32_t> g = bank_glyph(p, &rows);
      const std::u16string want(text.begin(), text.end());
      GlyphCandidates whole;
      glyph_candidates_clear(&whole);
      int16_t id = -1;
      if (bank_find_glyph(set, g.data(), rows, p.width, 0, &whole, &id) == 0 && id >= 0 && first_text(whole) == want)
        ++count->before;
      g = bank_glyph(p, &rows);  // the lookup wrote its mask behind the image
      GlyphSplit s{};
      if (gm_split_wide_glyph(set, g.data(), rows, p.width, &s) != 0 || s.count == 0) return;
      std::u16string got;
      for (int32_t k = s.count - 1; k >= 0; --k) {
        GlyphCandidates c;
        if (gm_read_shape_class(set, s.entry[k], &c) != 0) return;
        got += first_text(c);
      }
      if (got == want) ++count->after;
      return;
    }
  }
};

}  // namespace

TEST_F(RenderedSplit, TouchingGroupsSplitIntoLearntLetters) {
  zeltest::ErrorCapture errors;
  Count all;
  const int32_t px = LineRenderer::pixels(kPoints);
  for (const std::string& face : zrtest::line_test_faces(false)) {
    LineRenderer r;
    if (!r.open(face)) continue;
    GlyphBankSet* set = bank_set_create(MovingAllocator::table());
    ASSERT_NE(set, nullptr);
    bank_set_current(set);
    ASSERT_EQ(bank_open_page(set), 0);
    const int32_t learnt = learn_letters(r, px, set);
    Count c;
    for (const char* g : kGroups) read_group(r, px, set, g, &c);
    std::printf("%-36s letters learnt %2d, touching groups %2d, read whole %2d, split into their letters %2d\n",
                face.substr(face.find_last_of('/') + 1).c_str(), learnt, c.groups, c.before, c.after);
    all.groups += c.groups;
    all.before += c.before;
    all.after += c.after;
    EXPECT_EQ(bank_close_page(set), 0);
    EXPECT_EQ(bank_set_destroy(MovingAllocator::table(), set), 0);
  }
  if (all.groups == 0) GLYPH_MISSING() << "no fonts";
  std::printf("all faces: touching groups %d, read before the split %d, after %d (%.1f%%)\n", all.groups,
              all.before, all.after, 100.0 * all.after / all.groups);
  EXPECT_TRUE(errors.reports().empty());
  // A floor under what the faces give today.
  EXPECT_GE(10 * all.after, 7 * all.groups);
}
