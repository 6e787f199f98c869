// Case votes of twin-shaped glyphs against the x-height letters of their line.
#include <gtest/gtest.h>

#include <vector>

#include "engine/pagerun/el_twin_case.h"

namespace {

TwinGlyph ref(int16_t x, int16_t top, int16_t bottom) { return {x, top, int16_t(x + 20), bottom, kTwinRefX}; }
TwinGlyph twin(int16_t x, int16_t top, int16_t bottom) { return {x, top, int16_t(x + 20), bottom, kTwinCandidate}; }
TwinGlyph capital(int16_t x, int16_t top, int16_t bottom) { return {x, top, int16_t(x + 20), bottom, kTwinRefCap}; }
TwinGlyph other(int16_t x, int16_t top, int16_t bottom) { return {x, top, int16_t(x + 20), bottom, kTwinOther}; }

// x-height letters with tops at 100 and bottoms at 130 around a twin glyph at index 2.
int32_t vote_between_refs(TwinGlyph g) {
  const std::vector<TwinGlyph> line = {ref(0, 100, 130), ref(25, 101, 130), g, ref(75, 100, 131), other(100, 90, 130)};
  return el_twin_case_vote(line.data(), static_cast<int32_t>(line.size()), 2);
}

TEST(TwinCaseVote, TopAgainstTheXHeightOfTheLine) {
  struct Case {
    const char* what;
    TwinGlyph glyph;
    int32_t vote;
  };
  const Case cases[] = {
      {"small form at the x-height", twin(50, 100, 130), -1},
      {"small round form overshooting a pixel", twin(50, 99, 131), -1},
      {"capital reaching a third above", twin(50, 90, 130), 1},
      {"small p: top at the x-height, tail below", twin(50, 100, 141), -1},
      {"between the two: no vote", twin(50, 96, 130), 0},
      {"a speck below half the x-height", twin(50, 95, 105), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(vote_between_refs(c.glyph), c.vote) << c.what;
}

TEST(TwinCaseVote, NeedsTwoReferencesNearTheGlyph) {
  // One x-height letter and a tall one: the line does not tell.
  const std::vector<TwinGlyph> lone = {ref(0, 100, 130), twin(25, 90, 130), other(50, 90, 130)};
  EXPECT_EQ(el_twin_case_vote(lone.data(), 3, 1), 0);
  EXPECT_EQ(el_twin_case_vote(lone.data(), 3, 0), 0);  // the x-height letter has no other beside it
  EXPECT_EQ(el_twin_case_vote(lone.data(), 3, 7), 0);  // outside the line
}

TEST(TwinCaseVote, LineOfCapitalsJudgedByItsCapitals) {
  // No x-height letter: flat-topped capitals (top 100, 40 high) stand for the line.
  struct Case {
    const char* what;
    TwinGlyph glyph;
    int32_t vote;
  };
  const Case cases[] = {
      {"capital O overshooting", twin(50, 99, 141), 1},
      {"small o well below the capitals' top", twin(50, 112, 141), -1},
      {"a short glyph at the top (an apostrophe)", twin(50, 100, 115), 0},
  };
  for (const Case& c : cases) {
    const std::vector<TwinGlyph> line = {capital(0, 100, 140), capital(25, 101, 140), c.glyph, capital(75, 100, 140)};
    EXPECT_EQ(el_twin_case_vote(line.data(), 4, 2), c.vote) << c.what;
  }
  // x-height letters, where there are two, rule over the capitals.
  const std::vector<TwinGlyph> mixed = {capital(0, 100, 140), ref(25, 112, 140), twin(50, 112, 140), ref(75, 112, 140)};
  EXPECT_EQ(el_twin_case_vote(mixed.data(), 4, 2), -1);
}

TEST(TwinCaseVote, MarkedTwinJudgedByTheMarksNearIt) {
  // x-height letters (top 100, 30 high) and small letters whose marks reach up to 88.
  auto line_with = [](TwinGlyph g, int16_t far) {
    TwinGlyph mark1{0, 88, 20, 130, kTwinRefMark}, mark2{far, 88, int16_t(far + 20), 130, kTwinRefMark};
    return std::vector<TwinGlyph>{mark1, ref(25, 100, 130), g, ref(75, 100, 130), mark2};
  };
  struct Case {
    const char* what;
    TwinGlyph glyph;
    int16_t second_mark_at;
    int32_t vote;
  };
  const Case cases[] = {
      {"small: its mark as high as theirs", {50, 88, 70, 130, kTwinMarkedCandidate}, 100, -1},
      {"capital: its mark well above theirs", {50, 78, 70, 130, kTwinMarkedCandidate}, 100, 1},
      {"second mark beyond reach: no vote", {50, 88, 70, 130, kTwinMarkedCandidate}, 400, 0},
  };
  for (const Case& c : cases) {
    const std::vector<TwinGlyph> line = line_with(c.glyph, c.second_mark_at);
    EXPECT_EQ(el_twin_case_vote(line.data(), 5, 2), c.vote) << c.what;
  }
}

TEST(TwinCaseVote, SkewedLineJudgedByTheNearestLetters) {
  // A line falling 2 px per letter: the letters far to the left stand 30 px higher, where
  // the glyph's top would read as a capital's; the three nearest on each side rule.
  std::vector<TwinGlyph> line;
  for (int16_t k = 0; k < 12; ++k) line.push_back(ref(int16_t(25 * k), int16_t(100 + 2 * k), int16_t(130 + 2 * k)));
  line.insert(line.begin() + 10, twin(240, 119, 149));
  EXPECT_EQ(el_twin_case_vote(line.data(), static_cast<int32_t>(line.size()), 10), -1);
  line[10].y0 = 110;  // a capital there
  EXPECT_EQ(el_twin_case_vote(line.data(), static_cast<int32_t>(line.size()), 10), 1);
}

}  // namespace
