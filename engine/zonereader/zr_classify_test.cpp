// Classification dispatch without classifier data: halving, the size rules (the classifier
// is never reached, so no report is made), the "c"/"e" rule.
#include "engine/zonereader/zr_classify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_host.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/glyph_art.h"

using zeltest::MovingAllocator;

namespace {

std::vector<uint32_t> solid(int32_t rows, int32_t width) {
  const int32_t words = (width + 31) / 32;
  std::vector<uint32_t> img(size_t(rows * words), 0);
  for (int32_t y = 0; y < rows; ++y) glyph_bits::set_range(img.data() + y * words, 0, width);
  return img;
}

GlyphCandidates readings(const std::vector<std::pair<std::string, int32_t>>& list) {
  GlyphCandidates c;
  glyph_candidates_clear(&c);
  int32_t u = 0;
  for (const auto& [text, score] : list) {
    c.start[c.count] = u;
    c.score[c.count] = score;
    for (char ch : text) {
      c.part_width[u] = 7;
      c.text[u++] = UCOD(ch);
    }
    c.text[u++] = 0;
    ++c.count;
  }
  return c;
}

std::string text_of(const GlyphCandidates& c, int32_t i) {
  std::string s;
  for (int32_t u = c.start[i]; c.text[u]; ++u) s += char(c.text[u]);
  return s;
}

// Reads an art glyph through the dispatch without banks or data (the stand-in classifier).
GlyphCandidates read_art(ArtGlyph& g) {
  GlyphClassRequest req{};
  GlyphCandidates c;
  int16_t cls = -1;
  int32_t r0 = -1, r1 = -1;
  EXPECT_EQ(zr_classify_glyph(MovingAllocator::table(), nullptr, nullptr, &req, 0, g.rows, 0, nullptr, g.image(),
                              g.rows, g.width, 9, &cls, &c, &r0, &r1),
            0);
  return c;
}

}  // namespace

TEST(Halving, OrOfPixelPairsAndMeanOfGreys) {
  std::mt19937 rng(5);
  for (int32_t trial = 0; trial < 60; ++trial) {
    const int32_t rows = 1 + int32_t(rng() % 9), width = 1 + int32_t(rng() % 100), words = (width + 31) / 32;
    std::vector<uint32_t> img(size_t(rows * words), 0);
    std::vector<uint8_t> grey(size_t(rows * width));
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) {
        if (rng() % 4 == 0) glyph_bits::set_pixel(img.data() + y * words, x);
        grey[size_t(y * width + x)] = uint8_t(rng());
      }
    const int32_t hr = (rows + 1) / 2, hw = (width + 1) / 2, hwords = (hw + 31) / 32;
    std::vector<uint32_t> half = img;  // in place
    ASSERT_EQ(zr_halve_bitmap(half.data(), rows, width, half.data()), 0);
    std::vector<uint8_t> hg = grey;
    ASSERT_EQ(zr_halve_grey(hg.data(), rows, width, hg.data()), 0);
    for (int32_t y = 0; y < hr; ++y)
      for (int32_t x = 0; x < hwords * 32; ++x) {
        bool want = false;
        int32_t sum = 0, n = 0;
        for (int32_t dy = 0; dy < 2; ++dy)
          for (int32_t dx = 0; dx < 2; ++dx) {
            const int32_t sy = 2 * y + dy, sx = 2 * x + dx;
            if (sy >= rows || sx >= width) continue;
            want = want || glyph_bits::get_pixel(img.data() + sy * words, sx);
            sum += grey[size_t(sy * width + sx)];
            ++n;
          }
        ASSERT_EQ(glyph_bits::get_pixel(half.data() + y * hwords, x), want && x < hw) << trial;
        if (x < hw) {
          ASSERT_EQ(hg[size_t(y * hw + x)], sum / n);
        }
      }
  }
}

TEST(Dispatch, SizeRules) {
  MovingAllocator::reset();
  zeltest::ErrorCapture errors;
  GlyphClassRequest req{};
  GlyphCandidates c;
  int16_t cls = 5;
  int32_t r0 = -1, r1 = -1;
  // 40 rows x 300 columns: 440 words with margins and too few rows to halve: no readings.
  std::vector<uint32_t> wide = solid(40, 300);
  EXPECT_EQ(zr_classify_glyph(MovingAllocator::table(), nullptr, nullptr, &req, 0, 40, 0, nullptr, wide.data(), 40,
                              300, 9, &cls, &c, &r0, &r1),
            0);
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(c.reference_size, 9);
  EXPECT_EQ(cls, -1);
  EXPECT_EQ(r0, 0);
  EXPECT_EQ(r1, 40);
  // A picture of 3000 x 100 inside a text zone: no readings, and the line goes on.
  std::vector<uint32_t> picture = solid(3000, 100);
  EXPECT_EQ(zr_classify_glyph(MovingAllocator::table(), nullptr, nullptr, &req, 0, 40, 0, nullptr, picture.data(),
                              3000, 100, 9, &cls, &c, &r0, &r1),
            0);
  EXPECT_EQ(c.count, 0);
  // Grey without a dark byte: nothing to read.
  std::vector<uint32_t> small = solid(20, 10);
  std::vector<uint8_t> light(200, 140);
  EXPECT_EQ(zr_classify_glyph(MovingAllocator::table(), nullptr, nullptr, &req, 0, 20, 0, light.data(), small.data(),
                              20, 10, 9, &cls, &c, &r0, &r1),
            0);
  EXPECT_EQ(c.count, 0);
  EXPECT_TRUE(errors.reports().empty());
  // Width 0 is left unread; a blank image is an error.
  EXPECT_EQ(zr_classify_glyph(MovingAllocator::table(), nullptr, nullptr, &req, 0, 20, 0, nullptr, small.data(), 20,
                              0, 9, &cls, &c, &r0, &r1),
            0);
  std::vector<uint32_t> blank(20, 0);
  EXPECT_EQ(zr_classify_glyph(MovingAllocator::table(), nullptr, nullptr, &req, 0, 20, 0, nullptr, blank.data(), 20,
                              10, 9, &cls, &c, &r0, &r1),
            -1);
  EXPECT_TRUE(errors.has_code(1620));
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

int32_t read_nothing(const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                     const uint32_t*, int32_t rows, int32_t, GlyphCandidates* out, int32_t* out_height) {
  glyph_candidates_clear(out);
  *out_height = rows;
  return 0;
}

// The stand-in reading every glyph as g_poor_text scoring g_poor_score (nothing when empty).
std::string g_poor_text;
int32_t g_poor_score = 0;
int32_t read_as_set(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s, const uint8_t* g,
                    const uint32_t* img, int32_t rows, int32_t width, GlyphCandidates* out, int32_t* out_height) {
  read_nothing(at, d, r, s, g, img, rows, width, out, out_height);
  if (g_poor_text.empty()) return 0;
  out->count = 1;
  for (size_t k = 0; k <= g_poor_text.size(); ++k) out->text[k] = k < g_poor_text.size() ? UCOD(g_poor_text[k]) : 0;
  out->score[0] = g_poor_score;
  return 0;
}

// A solid bar the classifier leaves unread (a bold hyphen at 400 dpi, 9 x 24 pixels, its ends
// slanted in a book face) or reads poorly (a bold italic hyphen, 8 x 13, read as a quote
// scoring 157) reads as a dash when it is one and a half to six times as wide as tall and
// under a third of the line's height, and the run's characters allow it; other unread ink
// stays unread, and a fair reading stays.
TEST(Dispatch, UnreadBarReadsDash) {
  MovingAllocator::reset();
  cd_set_cells(MovingAllocator::table());  // the filter's extended copy is a block of it
  zr_classifier_run() = read_as_set;
  static uint8_t filter[kUcodRange];
  const struct {
    const char* name;
    int32_t rows, width, slant, line_height;
    bool hollow;
    UCOD allowed;
    const char* want;
    const char* read = "";
    int32_t score = 0;
  } cases[] = {
      {"a bold hyphen", 9, 24, 0, 45, false, '-', "-"},
      {"a hyphen with slanted ends", 9, 24, 3, 45, false, '-', "-"},
      {"a hyphen where no dash is allowed", 9, 24, 0, 45, false, 'a', ""},
      {"as tall as a third of a short line", 9, 24, 0, 20, false, '-', ""},
      {"a square blob", 12, 14, 0, 45, false, '-', ""},
      {"a long rule", 6, 60, 0, 45, false, '-', ""},
      {"a frame", 9, 24, 0, 45, true, '-', ""},
      {"a bold italic hyphen read as a poor quote", 8, 13, 3, 45, false, '-', "-", "'", 157},
      {"a bar read fairly", 8, 13, 3, 45, false, '-', "I", "I", 60},
      {"a square blob read poorly", 12, 14, 0, 45, false, '-', "'", "'", 157},
  };
  for (const auto& c : cases) {
    g_poor_text = c.read;
    g_poor_score = c.score;
    std::memset(filter, 0, sizeof filter);
    filter[c.allowed] = 1;
    ASSERT_EQ(cs_set_char_filter(filter), 0);
    const int32_t words = (c.width + 31) / 32;
    std::vector<uint32_t> img(size_t(c.rows * words), 0);
    for (int32_t y = 0; y < c.rows; ++y) {
      uint32_t* row = img.data() + y * words;
      if (c.hollow && y > 1 && y < c.rows - 2) {
        glyph_bits::set_range(row, 0, 2);
        glyph_bits::set_range(row, c.width - 2, 2);
      } else {
        glyph_bits::set_range(row, c.slant * (c.rows - 1 - y) / (c.rows - 1), c.width - c.slant);
      }
    }
    GlyphClassRequest req{};
    GlyphCandidates out;
    int16_t cls = 0;
    int32_t r0 = 0, r1 = 0;
    ASSERT_EQ(zr_classify_glyph(MovingAllocator::table(), nullptr, nullptr, &req, 0, c.line_height, 0, nullptr,
                                img.data(), c.rows, c.width, 9, &cls, &out, &r0, &r1),
              0)
        << c.name;
    EXPECT_EQ(out.count > 0 ? text_of(out, 0) : "", c.want) << c.name;
  }
  g_poor_text.clear();
  zr_classifier_run() = zr_run_classifier;
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

TEST(Dispatch, EFollowsC) {
  static const UCOD kC[] = {'c', 0}, kE[] = {'e', 0};
  GlyphCandidates c = readings({{"c", 40}, {"o", 60}, {"e", 90}});
  zr_add_e_for_c(&c, kC, kE);
  ASSERT_EQ(c.count, 3);
  EXPECT_EQ(text_of(c, 2), "e");
  EXPECT_EQ(c.score[2], 41);
  c = readings({{"o", 30}, {"c", 40}});
  zr_add_e_for_c(&c, kC, kE);
  ASSERT_EQ(c.count, 3);
  EXPECT_EQ(text_of(c, 0), "o");
  EXPECT_EQ(text_of(c, 1), "c");
  EXPECT_EQ(text_of(c, 2), "e");
  EXPECT_EQ(c.score[2], 41);
  EXPECT_EQ(c.part_width[c.start[2]], 7);
  // An "e" already better than the "c" stays; no "c": nothing changes.
  c = readings({{"e", 20}, {"c", 40}});
  zr_add_e_for_c(&c, kC, kE);
  EXPECT_EQ(c.score[0], 20);
  c = readings({{"o", 30}});
  zr_add_e_for_c(&c, kC, kE);
  EXPECT_EQ(c.count, 1);
}

TEST(Dispatch, BanksAnswerBeforeTheClassifier) {
  MovingAllocator::reset();
  banktest::start(MovingAllocator::table());
  GlyphBankSet* set = bank_set_create(MovingAllocator::table());
  ASSERT_NE(set, nullptr);
  bank_set_current(set);
  ASSERT_EQ(bank_open_page(set), 0);
  const std::vector<std::string> o = {
      "..######..", ".########.", "###....###", "###....###", "###....###", "###....###",
      "###....###", "###....###", "###....###", ".########.", "..######..",
  };
  ArtGlyph g = art(o);
  GlyphCandidates learnt = readings({{"c", 10}});
  int16_t id = -1;
  ASSERT_EQ(bank_find_or_add_glyph(set, g.image(), g.rows, g.width, 0, &learnt, &id), 0);
  ASSERT_GE(id, 0);
  // The same glyph with blank rows around it: the banks read it, the classifier (no data
  // here: it would fail) is never asked, and no "e" joins the bank's "c".
  ArtGlyph again = art(o);
  zeltest::ErrorCapture errors;
  GlyphClassRequest req{};
  GlyphCandidates c;
  int16_t cls = -1;
  int32_t r0 = 0, r1 = 0;
  ASSERT_EQ(zr_classify_glyph(MovingAllocator::table(), set, nullptr, &req, 0, 11, 0, nullptr, again.image(),
                              again.rows, again.width, 11, &cls, &c, &r0, &r1),
            0);
  EXPECT_EQ(cls, id);
  ASSERT_EQ(c.count, 1);
  EXPECT_EQ(text_of(c, 0), "c");
  EXPECT_EQ(r0, 2);
  EXPECT_EQ(r1, 13);
  EXPECT_TRUE(errors.reports().empty());
  // Spans joined by the merge passes skip the banks.
  EXPECT_EQ(zr_classify_glyph(MovingAllocator::table(), set, nullptr, &req, 0, 11, 1, nullptr, again.image(),
                              again.rows, again.width, 11, &cls, &c, &r0, &r1),
            -1);
  EXPECT_TRUE(errors.has_code(1622));
  EXPECT_EQ(bank_close_page(set), 0);
  EXPECT_EQ(bank_set_destroy(MovingAllocator::table(), set), 0);
  bank_host_install(nullptr);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

// A whole glyph read j by the stand-in: without a dot over its stem (its ink rows unbroken) it
// is the leaning italic f and reads f; with a dot apart above it stays j.
TEST(Dispatch, GlyphReadAsJWithoutADotReadsF) {
  zr_classifier_run() = [](const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                           const uint32_t*, int32_t rows, int32_t, GlyphCandidates* out, int32_t* h) {
    *out = readings({{"j", 10}, {"f", 20}});
    *h = rows;
    return 0;
  };
  for (bool dot : {false, true}) {
    SCOPED_TRACE(dot ? "dot" : "no dot");
    std::vector<uint32_t> img = solid(24, 5);
    if (dot) img[3] = 0;  // the row under the dot left blank
    GlyphClassRequest req{};
    GlyphCandidates c;
    int16_t cls = -1;
    int32_t r0 = -1, r1 = -1;
    ASSERT_EQ(zr_classify_glyph(MovingAllocator::table(), nullptr, nullptr, &req, 0, 24, 0, nullptr, img.data(), 24,
                                5, 9, &cls, &c, &r0, &r1),
              0);
    ASSERT_EQ(c.count, 2);
    EXPECT_EQ(text_of(c, 0), dot ? "j" : "f");
    EXPECT_EQ(text_of(c, 1), "f");
  }
  zr_classifier_run() = zr_run_classifier;
}

// A whole glyph read f by the stand-in: drawn as a t (a pointed top no wider than the stem, a
// bar, a foot hooked to the right: an old-style italic t) it reads t; an italic f (hook at the
// top, tail to the left) and an upright f keep their reading.
TEST(Dispatch, GlyphReadAsFDrawnAsATReadsT) {
  zr_classifier_run() = [](const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                           const uint32_t*, int32_t rows, int32_t, GlyphCandidates* out, int32_t* h) {
    *out = readings({{"f", 200}});
    *h = rows;
    return 0;
  };
  const std::vector<std::string> italic_t = {
      ".......#...", ".....###...", "....####...", "....###....", "....###....", "....###....", "....###....",
      "....###....", "...###.....", "..#########", "##########.", "...###.....", "...###.....", "...##......",
      "..###......", "..###......", "..###......", "..###......", "..###......", ".###.......", ".###.......",
      ".###.......", ".###....#..", ".###...#...", "####.##....", "######.....", "####.......",
  };
  const std::vector<std::string> italic_f = {
      "............####", "..........##..##", ".........##....#", "........###.....", "........###.....",
      "........###.....", ".......###......", ".......###......", "....##########..", ".......###......",
      "......###.......", "......###.......", "......###.......", "......###.......", ".....###........",
      ".....###........", ".....###........", ".....###........", "....###.........", "....###.........",
      "....##..........", "...###..........", "...##...........", "..##............", "###.............",
      "##..............",
  };
  const std::vector<std::string> upright_f = {
      "....#####...", "...###..##..", "..###....#..", "..###.......", "..###.......", "#########...",
      "..###.......", "..###.......", "..###.......", "..###.......", "..###.......", "..###.......",
      "..###.......", "..###.......", "..###.......", "..###.......", "#######.....",
  };
  const struct {
    const char* name;
    const std::vector<std::string>* lines;
    const char* read;
  } cases[] = {{"italic t", &italic_t, "t"}, {"italic f", &italic_f, "f"}, {"upright f", &upright_f, "f"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ArtGlyph g = art(*k.lines);
    const GlyphCandidates c = read_art(g);
    ASSERT_EQ(c.count, 1);
    EXPECT_EQ(text_of(c, 0), k.read);
    EXPECT_EQ(c.score[0], std::string(k.read) == "t" ? kZrPoorReading - 1 : 200);  // a t by its shape reads fairly
  }
  zr_classifier_run() = zr_run_classifier;
}

// A round reading (0, o) of a glyph open at the top is the round-footed italic v: v follows
// it, a point behind, for the words to choose; a closed o gets no v.
TEST(Dispatch, RoundReadingOfAGlyphOpenAtTheTopOffersV) {
  zr_classifier_run() = [](const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                           const uint32_t*, int32_t rows, int32_t, GlyphCandidates* out, int32_t* h) {
    *out = readings({{"0", 27}, {"U", 37}});
    *h = rows;
    return 0;
  };
  const std::vector<std::string> italic_v = {
      ".............#..", "#######.....####", "######......####", "..####......####", "..####.......###",
      "..####........##", "..###.........##", "..###.........##", ".####.........##", ".####.........#.",
      ".###.........##.", ".###.........##.", "####........##..", "####........##..", "####........#...",
      "####.......##...", "####......##....", ".####....##.....", ".#########......", "..#######.......",
      "....###.........",
  };
  const std::vector<std::string> closed_o = {
      ".....######.....", "...##########...", "..####....####..", ".####......####.", ".###........###.",
      "####........####", "####........####", "####........####", "####........####", ".###........###.",
      ".####......####.", "..####....####..", "...##########...", ".....######.....",
  };
  for (const auto* lines : {&italic_v, &closed_o}) {
    const bool open = lines == &italic_v;
    SCOPED_TRACE(open ? "italic v" : "closed o");
    ArtGlyph g = art(*lines);
    const GlyphCandidates c = read_art(g);
    EXPECT_EQ(text_of(c, 0), "0");
    bool v = false;
    for (int32_t i = 0; i < c.count; ++i)
      if (text_of(c, i) == "v") {
        v = true;
        EXPECT_EQ(c.score[i], 28);
      }
    EXPECT_EQ(v, open);
  }
  zr_classifier_run() = zr_run_classifier;
}

// An italic a whose exit stroke rises from its foot to the right reads poorly whole (104 from
// the stand-in) and well without the stroke (7): the piece takes the reading without it. With
// the stroke cut off from the foot (a mark apart) the whole reading stays.
TEST(Piece, LetterReadPoorlyWithAFootFlickIsReadWithoutIt) {
  static int32_t whole_width = 0;
  zr_classifier_run() = [](const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                           const uint32_t*, int32_t rows, int32_t width, GlyphCandidates* out, int32_t* h) {
    *out = width == whole_width ? readings({{"a", 104}}) : readings({{"a", 7}});
    *h = rows;
    return 0;
  };
  std::vector<std::string> a = {
      "......#######...###..", ".....#########.####..", "....#####...#######..", "...####......#####...",
      "..####.......#####...", "..####........####...", ".####.........####...", ".####........#####...",
      "#####........####....", "####.........####....", "####.........####....", "####.........####....",
      "####........####.....", "####........####....#", "####........####...##", "####.......#####..##.",
      ".####.....######..##.", ".#####..###########..", "..########...#####...", "...#####......##.....",
  };
  std::vector<std::string> apart = a;  // the stroke's root cleared: a mark apart
  apart[17] = ".#####..########.....";
  apart[18] = "..########...###.....";
  for (const auto* lines : {&a, &apart}) {
    const bool joined = lines == &a;
    SCOPED_TRACE(joined ? "joined" : "apart");
    ArtGlyph g = art(*lines);
    whole_width = g.width;
    GlyphClassRequest req{};
    PieceCandidate p{};
    ASSERT_EQ(zr_classify_piece(MovingAllocator::table(), nullptr, nullptr, &req, 0, g.rows, 0, nullptr, g.image(),
                                g.rows, g.width, 9, &p),
              0);
    ASSERT_EQ(p.readings.count, 1);
    EXPECT_EQ(text_of(p.readings, 0), "a");
    EXPECT_EQ(p.score, joined ? 7 : 104);
  }
  zr_classifier_run() = zr_run_classifier;
}

namespace {

// A stroke `thick` pixels wide from column `top` on its first row to column `foot` on its
// last, with `flag` extra pixels to the left of its top quarter (the flag of a one).
std::vector<std::string> stroke_art(int32_t rows, int32_t width, int32_t top, int32_t foot, int32_t thick,
                                    int32_t flag = 0) {
  std::vector<std::string> lines(size_t(rows), std::string(size_t(width), '.'));
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t x = top + (foot - top) * y / (rows - 1);
    const int32_t from = y < rows / 4 ? std::max(0, x - flag) : x;
    for (int32_t k = from; k < x + thick && k < width; ++k) lines[size_t(y)][size_t(k)] = '#';
  }
  return lines;
}

std::string texts(const GlyphCandidates& c) {
  std::string s;
  for (int32_t i = 0; i < c.count; ++i) s += (i ? " " : "") + text_of(c, i);
  return s;
}

}  // namespace

TEST(Dispatch, SlashByItsLean) {
  struct Case {
    const char* name;
    std::vector<std::string> art;
    int32_t slant, line_height;
    std::vector<std::pair<std::string, int32_t>> read;
    std::string want;
  };
  const std::vector<Case> cases = {
      // A thin slash the words would take for a one among digits (or a Z): only "/" stays.
      {"slash read /", stroke_art(27, 14, 10, 1, 3), 0, 28, {{"/", 0}, {"l", 10}, {"}", 24}, {"1", 60}}, "/"},
      {"slash read 1", stroke_art(27, 14, 10, 1, 3), 0, 28, {{"1", 12}, {"I", 30}, {"z", 40}}, "/"},
      {"slash read Z", stroke_art(27, 14, 10, 1, 3), 0, 28, {{"Z", 12}, {"/", 30}}, "Z /"},
      // Its lean counts against the segment's slant: an italic l of a slanted segment stays.
      {"italic l", stroke_art(27, 14, 8, 1, 3), 15, 28, {{"l", 5}, {"/", 20}}, "l /"},
      {"upright bar", stroke_art(27, 6, 1, 1, 3), 0, 28, {{"l", 5}, {"1", 9}}, "l 1"},
      // A one's flag and a slight lean of a worn stroke are no slash.
      {"one with flag", stroke_art(27, 12, 6, 6, 3, 5), 0, 28, {{"1", 5}, {"/", 30}}, "1 /"},
      {"slight lean", stroke_art(27, 8, 4, 1, 3), 0, 28, {{"l", 5}}, "l"},
      // A comma or apostrophe leans too but stands under half the line's height.
      {"short stroke", stroke_art(12, 8, 5, 1, 3), 0, 28, {{"1", 40}, {",", 50}}, "1 ,"},
      // A bar (Z's) in the ink is no single stroke.
      {"slash with bar", [] {
         auto a = stroke_art(27, 14, 10, 1, 3);
         a[26] = std::string(14, '#');
         return a;
       }(), 0, 28, {{"Z", 10}, {"1", 40}}, "Z 1"},
  };
  for (const Case& c : cases) {
    ArtGlyph g = art(c.art);
    const int32_t words = (g.width + 31) / 32;
    GlyphCandidates cands = readings(c.read);
    const int32_t best = cands.score[0];
    const bool changed =
        zr_slash_by_lean(g.image() + 2 * words, g.rows - 4, g.width, c.slant, c.line_height, &cands);
    EXPECT_EQ(texts(cands), c.want) << c.name;
    EXPECT_EQ(changed, c.want != texts(readings(c.read))) << c.name;
    if (changed) {
      EXPECT_EQ(cands.score[0], best) << c.name;
    }
  }
}

TEST(Dispatch, DotOnANeckReadsI) {
  // An i whose dot the binarisation joined to its stem by one pixel, read as a stroke.
  const std::vector<std::string> joined_i = {
      "...##...", "..####..", "..####..", "...##...", "...#....", "..####..", "#######.",
      ".######.", "..#####.", "..#####.", "..#####.", "...###..", "...###..", "...####.",
      "..#####.", "..#####.", "..#####.", "..#####.", ".#######", ".#######", "...####.",
  };
  // An l with a flag at its top and a t with its bar: neither narrows under its top.
  const std::vector<std::string> flagged_l = {
      "..###...", "..####..", "..###...", "..###...", "..###...", ".####...", ".####...",
      ".#####..", ".#####..", ".#####..", ".#####..", ".#####..", "..####..", "..####..",
      "..####..", "..####..", "..####..", ".######.", "########", "########", ".######.",
  };
  const std::vector<std::string> t = {
      "..##....", "..##....", "..##....", "#######.", "#######.", "..##....", "..##....",
      "..##....", "..##....", "..##....", "..##....", "..##....", "..##....", "..##....",
      "..##...#", "..##..##", "...####.", "....##..",
  };
  struct Case {
    const char* name;
    std::vector<std::string> art;
    std::vector<std::pair<std::string, int32_t>> read;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"joined i", joined_i, {{"l", 0}, {"I", 0}, {"1", 0}, {"i", 3}, {"|", 7}}, "i l I 1 |"},
      {"joined i, no i reading", joined_i, {{"l", 0}, {"I", 0}}, "l I"},
      {"joined i read o", joined_i, {{"o", 0}, {"i", 3}}, "o i"},
      {"flagged l", flagged_l, {{"l", 0}, {"I", 0}, {"i", 3}}, "l I i"},
      {"t", t, {{"l", 5}, {"t", 9}, {"i", 20}}, "l t i"},
  };
  for (const Case& c : cases) {
    ArtGlyph g = art(c.art);
    const int32_t words = (g.width + 31) / 32;
    GlyphCandidates cands = readings(c.read);
    const int32_t best = cands.score[0];
    const bool changed = zr_i_by_neck(g.image() + 2 * words, g.rows - 4, g.width, &cands);
    EXPECT_EQ(texts(cands), c.want) << c.name;
    EXPECT_EQ(changed, c.want != texts(readings(c.read))) << c.name;
    EXPECT_EQ(cands.score[0], best) << c.name;
  }
}
