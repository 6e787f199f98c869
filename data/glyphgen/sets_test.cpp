// The generator's data sets: the drawn cheque faces, the naming of italic Cyrillic shapes,
// the shapes an isolated glyph cannot tell apart, the degraded samples a script set keeps,
// the dotless bases the accent split cuts, and the cheque fonts' request.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/glyphgen/cheque.h"
#include "data/glyphgen/probe.h"
#include "data/glyphgen/render.h"
#include "data/glyphgen/sets.h"
#include "testing/missing.h"

namespace {

// Columns of a sample that hold ink in some row, as runs (first, end).
std::vector<std::pair<int32_t, int32_t>> ink_column_runs(const glyphgen::Sample& s) {
  std::vector<std::pair<int32_t, int32_t>> runs;
  const int32_t words = (s.w + 31) / 32;
  for (int32_t x = 0; x < s.w; ++x) {
    bool ink = false;
    for (int32_t y = 0; y < s.h && !ink; ++y) ink = s.bits[static_cast<size_t>(y * words + x / 32)] & (0x80000000u >> (x % 32));
    if (!ink) continue;
    if (runs.empty() || runs.back().second != x) runs.push_back({x, x + 1});
    else runs.back().second = x + 1;
  }
  return runs;
}

// Every CMC7 character is 7 strokes parted by 4 narrow and 2 wide gaps, and no two
// characters put their wide gaps at the same places.
TEST(GlyphgenCheque, Cmc7StrokesAndWideGapsCodeEachCharacter) {
  glyphgen::Renderer r;
  ASSERT_TRUE(r.open("drawn:cmc7:0:100"));
  const std::vector<uint16_t> codes = glyphgen::drawn_codes("drawn:cmc7:0:100");
  ASSERT_EQ(codes.size(), 15u);
  std::set<std::vector<int32_t>> codings;
  for (uint16_t code : codes) {
    glyphgen::Sample s;
    ASSERT_TRUE(r.render(code, 56, {}, &s)) << code;
    const auto runs = ink_column_runs(s);
    ASSERT_EQ(runs.size(), 7u) << code;
    std::vector<int32_t> wide;
    for (size_t i = 1; i < runs.size(); ++i) {
      const int32_t gap = runs[i].first - runs[i - 1].second;
      EXPECT_GE(gap, 3) << code;
      if (gap >= 7) wide.push_back(static_cast<int32_t>(i - 1));
    }
    EXPECT_EQ(wide.size(), 2u) << code;
    codings.insert(wide);
  }
  EXPECT_EQ(codings.size(), codes.size());
}

// E13B digits stand on the base line and are their nominal height; a heavier print of a
// character has more ink, a narrower face less width.
TEST(GlyphgenCheque, E13bHeightWeightAndWidth) {
  auto render = [](const char* face, uint16_t code, glyphgen::Sample* s) {
    glyphgen::Renderer r;
    return r.open(face) && r.render(code, 36, {}, s);
  };
  auto ink = [](const glyphgen::Sample& s) {
    int32_t n = 0;
    for (uint32_t w : s.bits) n += __builtin_popcount(w);
    return n;
  };
  for (uint16_t code : glyphgen::drawn_codes("drawn:e13b:0:100")) {
    if (code > '9') continue;
    glyphgen::Sample plain, heavy, narrow;
    ASSERT_TRUE(render("drawn:e13b:0:100", code, &plain)) << code;
    ASSERT_TRUE(render("drawn:e13b:30:100", code, &heavy)) << code;
    ASSERT_TRUE(render("drawn:e13b:0:90", code, &narrow)) << code;
    EXPECT_NEAR(plain.h, 36, 1) << code;
    EXPECT_NEAR(plain.bottom, 0, 1) << code;
    EXPECT_GT(ink(heavy), ink(plain)) << code;
    EXPECT_LT(narrow.w, plain.w) << code;
  }
  glyphgen::Renderer r;
  EXPECT_FALSE(r.open("drawn:e13c:0:100"));
  ASSERT_TRUE(r.open("drawn:e13b:0:100"));
  EXPECT_FALSE(r.has('E'));
}

TEST(GlyphgenSets, NamesAndShapesOfTheScripts) {
  ASSERT_NE(glyphgen::data_set("cyrillic"), nullptr);
  EXPECT_EQ(glyphgen::data_set("klingon"), nullptr);
  // An italic т has the shape of an m: it is named by its shape code; an upright or merely
  // slanted т is a т.
  const glyphgen::Font italic{"/x/LiberationSans-Italic.ttf", "sans"}, upright{"/x/DejaVuSerif.ttf", "serif"},
      slanted{"/x/NimbusSans-Italic.otf", "sans"};
  EXPECT_EQ(glyphgen::shape_code(italic, 1090), 9);
  EXPECT_EQ(glyphgen::shape_code(italic, 1072), 1072);
  EXPECT_EQ(glyphgen::shape_code(upright, 1090), 1090);
  EXPECT_EQ(glyphgen::shape_code(slanted, 1090), 1090);
  struct Case {
    uint16_t code, answer;
    bool reads;
  } cases[] = {
      {1082, 1050, true},  // к К
      {1090, 9, true},     // т and its italic shape
      {1086, '0', true},   // о 0
      {1030, '1', true},   // І 1
      {959, 927, true},    // ο Ο
      {1072, 1086, false},  // а о
      {1073, 1074, false},  // б в
      {945, 'a', false},
      {1093, 1061, true},  // х Х: size twins
      {1047, '3', true},   // З 3
      {1079, '3', true},   // з 3
      {953, '|', true},    // ι is a stroke
      {970, 938, true},    // ϊ Ϊ: one accent over strokes
      {964, 932, true},    // τ Τ
      {923, '^', true},    // Λ ^
      {957, 'v', true},    // ν v
      {1096, 1097, false},  // ш щ
      {1112, 1031, false},  // ј Ї
      {957, 947, false},    // ν γ
      {971, 973, false},    // ϋ ύ: another accent
  };
  for (const Case& c : cases) EXPECT_EQ(glyphgen::reads_as(c.code, {c.answer}), c.reads) << c.code << " " << c.answer;
}

// A degraded sample that lost its descender is no sample of its letter; one that only
// grew or thinned a little is. The Latin set judges its letters so too (an Ä whose dots
// are gone would teach its class the plain A); the cheque fonts, whose thin strokes break
// apart in many ways, keep every sample.
TEST(GlyphgenSets, SamplesThatLostAPartAreDropped) {
  const glyphgen::DataSet* cyr = glyphgen::data_set("cyrillic");
  ASSERT_NE(cyr, nullptr);
  ASSERT_FALSE(cyr->training.empty());
  glyphgen::Renderer r;
  ASSERT_TRUE(r.open(cyr->training[0].path));
  const int32_t size = 26;
  glyphgen::Sample clean, thick, thin;
  ASSERT_TRUE(r.render(1097, size, {}, &clean));  // щ
  ASSERT_TRUE(r.render(1097, size, {190, 1, 0, 0, 3}, &thick));
  ASSERT_TRUE(r.render(1097, size, {100, 0, 0, 0, 2}, &thin));
  EXPECT_TRUE(glyphgen::keeps_parts(*cyr, &r, 1097, size, clean));
  EXPECT_TRUE(glyphgen::keeps_parts(*cyr, &r, 1097, size, thick));
  EXPECT_TRUE(glyphgen::keeps_parts(*cyr, &r, 1097, size, thin));
  // The tail cut off: the rows below the base line gone.
  glyphgen::Sample cut = clean;
  const int32_t words = (cut.w + 31) / 32;
  ASSERT_GT(cut.bottom, 2);
  cut.h -= cut.bottom;
  cut.bits.resize(static_cast<size_t>(cut.h * words));
  cut.grey.resize(static_cast<size_t>(cut.h * cut.w));
  cut.bottom = 0;
  EXPECT_FALSE(glyphgen::keeps_parts(*cyr, &r, 1097, size, cut));
  const glyphgen::DataSet* latin = glyphgen::data_set("latin");
  EXPECT_FALSE(glyphgen::keeps_parts(*latin, &r, 1097, size, cut));
  EXPECT_TRUE(glyphgen::keeps_parts(*glyphgen::data_set("e13b"), &r, 1097, size, cut));
  // The rows above the capital height cut off: an Ä that lost its dots, an A its apex.
  glyphgen::Renderer lr;
  ASSERT_TRUE(lr.open(latin->training[0].path));
  glyphgen::Sample a, a_uml;
  ASSERT_TRUE(lr.render('A', size, {}, &a));
  ASSERT_TRUE(lr.render(0xC4, size, {}, &a_uml));
  const int32_t marks = a_uml.h - a.h;
  ASSERT_GT(marks, 2);
  for (const uint16_t code : {uint16_t{0xC4}, uint16_t{'A'}}) {
    glyphgen::Sample s = code == 'A' ? a : a_uml;
    EXPECT_TRUE(glyphgen::keeps_parts(*latin, &lr, code, size, s)) << code;
    const int32_t w = (s.w + 31) / 32;
    s.bits.erase(s.bits.begin(), s.bits.begin() + static_cast<std::ptrdiff_t>(marks * w));
    s.grey.erase(s.grey.begin(), s.grey.begin() + static_cast<std::ptrdiff_t>(marks * s.w));
    s.h -= marks;
    s.top -= marks;
    EXPECT_FALSE(glyphgen::keeps_parts(*latin, &lr, code, size, s)) << code;
  }
}

// The Cyrillic set names the base the accent split cuts from ј (and і ї) by the dotless
// shape, which it has no letter of, and so does the Latin set for j (its ı is a letter of
// the set); the cut keeps the base below the dot.
TEST(GlyphgenSets, DotlessBasesOfTheSplit) {
  const glyphgen::DataSet* cyr = glyphgen::data_set("cyrillic");
  const glyphgen::DataSet* latin = glyphgen::data_set("latin");
  ASSERT_TRUE(cyr && latin);
  EXPECT_EQ(glyphgen::split_base(*cyr, 1112), 11);   // ј
  EXPECT_EQ(glyphgen::split_base(*cyr, 1110), 305);  // і
  EXPECT_EQ(glyphgen::split_base(*cyr, 1081), 0);    // й: и is a letter of the set
  EXPECT_EQ(glyphgen::split_base(*latin, 'j'), 11);
  EXPECT_EQ(glyphgen::split_base(*latin, 'i'), 0);
  EXPECT_EQ(glyphgen::split_base(*glyphgen::data_set("e13b"), '1'), 0);
  glyphgen::Renderer r;
  ASSERT_TRUE(r.open(cyr->training[0].path));
  glyphgen::Sample j, base, plain;
  ASSERT_TRUE(r.render(1112, 31, {}, &j));
  ASSERT_TRUE(glyphgen::cut_base(j, &base));
  EXPECT_LT(base.h, j.h - 2);
  EXPECT_LE(base.w, j.w);
  EXPECT_EQ(base.bottom, j.bottom);
  EXPECT_EQ(base.top, j.top - (j.h - base.h));
  ASSERT_TRUE(r.render(1080, 31, {}, &plain));  // и has no mark to cut
  EXPECT_FALSE(glyphgen::cut_base(plain, &base));
}

// The ordinal signs name the letter they are drawn as; letters with a mark, plain letters
// and other scripts name none.
TEST(GlyphgenSets, OrdinalSignsNameTheirLetter) {
  const std::vector<std::pair<uint16_t, uint16_t>> cases = {{170, 'a'}, {186, 'o'}, {'a', 0}, {354, 0},
                                                            {273, 0},   {176, 0},   {945, 0}, {1072, 0}};
  for (const auto& [code, letter] : cases) EXPECT_EQ(glyphgen::ordinal_letter(code), letter) << code;
  const glyphgen::DataSet* latin = glyphgen::data_set("latin");
  ASSERT_TRUE(latin);
  const std::set<uint16_t> repertoire(latin->repertoire.begin(), latin->repertoire.end());
  for (uint16_t code : {170, 186}) {
    EXPECT_TRUE(repertoire.count(code)) << code;
    EXPECT_TRUE(repertoire.count(glyphgen::ordinal_letter(code))) << code;
  }
}

// The benchmark's faces stay unseen: no set trains on a face it holds out or on a face of
// the independent designs.
TEST(GlyphgenSets, NoSetTrainsOnABenchmarkFace) {
  std::set<std::string> unseen;
  for (const glyphgen::Font& f : glyphgen::independent_fonts()) unseen.insert(f.path);
  for (const std::string& name : glyphgen::data_set_names()) {
    const glyphgen::DataSet* set = glyphgen::data_set(name);
    std::set<std::string> held = unseen;
    for (const glyphgen::Font& f : set->held_out) held.insert(f.path);
    for (const glyphgen::Font& f : set->training) EXPECT_EQ(held.count(f.path), 0u) << name << " " << f.path;
  }
}

// The Latin faces that teach a few designs of their own teach letters of the set that one of
// them draws at least (a code no face draws would teach nothing).
TEST(GlyphgenSets, FewDesignFacesTeachLettersTheyDraw) {
  const glyphgen::DataSet* latin = glyphgen::data_set("latin");
  ASSERT_TRUE(latin);
  std::map<uint16_t, int32_t> drawn;
  glyphgen::Renderer r;
  for (const glyphgen::Font& f : latin->training) {
    if (f.only.empty()) continue;
    ASSERT_TRUE(r.open(f.path)) << f.path;
    for (uint16_t code : f.only) {
      EXPECT_NE(std::find(latin->repertoire.begin(), latin->repertoire.end(), code), latin->repertoire.end()) << code;
      drawn[code] += r.has(code) ? 1 : 0;
    }
  }
  if (drawn.empty()) GLYPH_MISSING() << "no few-design face installed";
  for (const auto& [code, faces] : drawn) EXPECT_GT(faces, 0) << code;
  EXPECT_GT(drawn['a'], 0);
}

// A bold weight is told by the file's name alone (the folder may say anything).
TEST(GlyphgenSets, BoldWeightsByFileName) {
  for (const char* p : {"/u/C059-BdIta.otf", "/u/URWBookman-DemiItalic.otf", "/t/DejaVuSerif-BoldItalic.ttf"})
    EXPECT_TRUE(glyphgen::is_bold({p, "serif"})) << p;
  for (const char* p : {"/Bold/P052-Italic.otf", "/u/URWBookman-LightItalic.otf", "/t/DejaVuSerif.ttf"})
    EXPECT_FALSE(glyphgen::is_bold({p, "serif"})) << p;
}

// A face the Greek set draws upright: its slant shears the outlines back, so a stem stands
// straight (its glyph narrows by the lean it lost), and a face opened anew is slanted again.
TEST(GlyphgenSets, SlantedFaceDrawnUpright) {
  const glyphgen::DataSet* greek = glyphgen::data_set("greek");
  ASSERT_TRUE(greek);
  const glyphgen::Font* upright = nullptr;
  for (const glyphgen::Font& f : greek->training)
    if (f.slant < 0) upright = &f;
  if (!upright) GLYPH_MISSING() << "no slanted Greek training face installed";
  glyphgen::Renderer r;
  glyphgen::Sample slanted, straight, again;
  const uint16_t stem = 921;  // Ι
  ASSERT_TRUE(r.open(upright->path) && r.render(stem, 48, {}, &slanted));
  ASSERT_TRUE(r.open(upright->path, upright->slant) && r.render(stem, 48, {}, &straight));
  EXPECT_NEAR(straight.h, slanted.h, 1);
  EXPECT_LE(straight.w + 4, slanted.w);
  ASSERT_TRUE(r.open(upright->path) && r.render(stem, 48, {}, &again));
  EXPECT_EQ(again.bits, slanted.bits);
}

// ΐ and ΰ whose dialytika sits below the tonos with a gap (DejaVu) split into the tonos over
// the dotted letter; where the dots flank the tonos (Free serif) the split takes the whole
// mark; other letters never leave a dialytika.
TEST(GlyphgenSets, SplitThatLeavesTheDialytika) {
  const glyphgen::DataSet* greek = glyphgen::data_set("greek");
  ASSERT_TRUE(greek);
  const struct {
    const char* face;
    uint16_t code;
    bool leaves;
  } cases[] = {
      {"dejavu/DejaVuSerif.ttf", 912, true},    {"dejavu/DejaVuSerif.ttf", 944, true},
      {"freefont/FreeSerif.ttf", 912, false},   {"dejavu/DejaVuSerif.ttf", 970, false},
      {"dejavu/DejaVuSerif.ttf", 943, false},
  };
  glyphgen::Renderer r;
  for (const auto& c : cases) {
    if (!r.open(std::string("/usr/share/fonts/truetype/") + c.face)) continue;
    glyphgen::Sample s;
    const glyphgen::Degrade look = glyphgen::set_look(*greek, {});
    ASSERT_TRUE(r.render(c.code, 37, look, &s));
    EXPECT_EQ(glyphgen::split_leaves_dialytika(*greek, &r, c.code, 37, {}, s), c.leaves) << c.face << " " << c.code;
  }
}

TEST(GlyphgenSets, ChequeRequestsFollowTheSize) {
  const glyphgen::DataSet* e13b = glyphgen::data_set("e13b");
  const glyphgen::DataSet* cmc7 = glyphgen::data_set("cmc7");
  ASSERT_TRUE(e13b && cmc7);
  EXPECT_EQ(glyphgen::set_request(*e13b, 35).resolution, 300);
  EXPECT_EQ(glyphgen::set_request(*e13b, 70).resolution, 600);
  EXPECT_EQ(glyphgen::set_request(*e13b, 35).options & 0x10, 0) << "no accent split";
  EXPECT_EQ(glyphgen::set_request(*cmc7, 34).tree_budget, 4);
  EXPECT_EQ(glyphgen::set_request(*glyphgen::data_set("greek"), 20).resolution, 300);
}

}  // namespace

// A letter descends in the italics alone when the italic median passes the median of all
// faces by the margin: the italic f does, a p (descending in every face) and a letter
// measured in no upright face do not.
TEST(GlyphgenSets, ItalicDescendersAreTheLettersThatDescendOnlyInItalics) {
  const std::map<uint16_t, std::vector<int32_t>> all = {
      {'f', {0, 0, 0, 20, 21}}, {'p', {21, 21, 22, 20}}, {'g', {21, 20}}, {'x', {0, 0, 9}}};
  const std::map<uint16_t, std::vector<int32_t>> italic = {
      {'f', {20, 21}}, {'p', {21, 22}}, {'x', {9, 10}}, {'z', {30}}};
  EXPECT_EQ(glyphgen::italic_descenders(all, italic, 10), (std::vector<uint16_t>{'f', 'x'}));
  EXPECT_EQ(glyphgen::italic_descenders(all, italic, 11), (std::vector<uint16_t>{'f'}));
  EXPECT_EQ(glyphgen::median_extent({3, 1, 2, 4}), 3);
}
