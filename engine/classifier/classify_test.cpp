#include "engine/classifier/classify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/classifier/accent_split.h"
#include "engine/classifier/classdata_testing.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/error_capture.h"
#include "engine/classifier/loaded_classifier.h"
#include "engine/testing/moving_allocator.h"

namespace {

// A binary glyph image, 1 ink.
struct Img {
  int32_t h = 0, w = 0;
  std::vector<uint8_t> px;
  Img(int32_t rows, int32_t cols) : h(rows), w(cols), px(static_cast<size_t>(rows * cols), 0) {}
  uint8_t& at(int32_t y, int32_t x) { return px[static_cast<size_t>(y * w + x)]; }
  uint8_t at(int32_t y, int32_t x) const { return px[static_cast<size_t>(y * w + x)]; }
  std::vector<uint32_t> bits() const {
    const int32_t words = (w + 31) / 32;
    std::vector<uint32_t> b(static_cast<size_t>(h * words + 1), 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (at(y, x)) b[static_cast<size_t>(y * words + x / 32)] |= 0x80000000u >> (x % 32);
    return b;
  }
  std::vector<uint8_t> grey() const {
    std::vector<uint8_t> g(px.size());
    for (size_t i = 0; i < px.size(); ++i) g[i] = px[i] ? 0 : 255;
    return g;
  }
  void fill(int32_t y0, int32_t x0, int32_t y1, int32_t x1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) at(y, x) = 1;
  }
  // `other` pasted with its top-left corner at (y0, x0).
  void paste(const Img& o, int32_t y0, int32_t x0) {
    for (int32_t y = 0; y < o.h; ++y)
      for (int32_t x = 0; x < o.w; ++x)
        if (o.at(y, x)) at(y0 + y, x0 + x) = 1;
  }
};

// An elliptic ring; `open` cuts its right side (a "c").
Img ring(int32_t h, int32_t w, bool open = false) {
  Img im(h, w);
  const double cy = (h - 1) / 2.0, cx = (w - 1) / 2.0, t = w / 5.0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double dy = (y - cy) / (h / 2.0), dx = (x - cx) / (w / 2.0);
      const double di = ((y - cy) / (h / 2.0 - t)) * ((y - cy) / (h / 2.0 - t)) +
                        ((x - cx) / (w / 2.0 - t)) * ((x - cx) / (w / 2.0 - t));
      if (dy * dy + dx * dx <= 1.0 && di > 1.0) im.at(y, x) = 1;
      if (open && x > cx && y > h / 3 && y < 2 * h / 3) im.at(y, x) = 0;
    }
  return im;
}

Img dots(int32_t h, int32_t w) {
  Img im(h, w);
  im.fill(0, 0, h, w / 3);
  im.fill(0, w - w / 3, h, w);
  return im;
}

Img bar(int32_t h, int32_t w) {
  Img im(h, w);
  im.fill(0, 0, h, w);
  return im;
}

// ö: a 4 x 12 diaeresis over a 22 x 20 ring, a blank gap of rows 4..9 between them.
Img dotted_o() {
  Img oe(32, 20);
  oe.paste(dots(4, 12), 0, 4);
  oe.paste(ring(22, 20), 10, 0);
  return oe;
}

// The grey image of dotted_o() with its gap shaded `level` over the mark's width: light
// shading is a gap blurred by the scan.
std::vector<uint8_t> shaded_gap(const Img& oe, uint8_t level) {
  std::vector<uint8_t> g = oe.grey();
  for (int32_t y = 4; y < 10; ++y)
    for (int32_t x = 4; x < 17; ++x) g[static_cast<size_t>(y * oe.w + x)] = level;
  return g;
}

// A reference glyph of a table: the image brought to the table's grid the way the
// classifier brings a live glyph there.
classdata::Glyph reference(const std::string& name, const Img& im, int32_t th, int32_t tw) {
  std::vector<uint32_t> b = im.bits();
  std::vector<uint32_t> out(static_cast<size_t>(th), 0);
  EXPECT_EQ(cls_normalise_bits(b.data(), im.h, im.w, out.data(), th, tw), 0);
  classdata::Glyph g;
  g.name = name;
  g.height = th;
  g.width = tw;
  const int32_t rb = (tw + 7) / 8;
  g.rows.assign(static_cast<size_t>(rb * th), 0);
  for (int32_t y = 0; y < th; ++y)
    for (int32_t x = 0; x < tw; ++x)
      if (out[static_cast<size_t>(y)] & (0x80000000u >> x)) g.rows[static_cast<size_t>(y * rb + x / 8)] |= 0x80 >> (x % 8);
  return g;
}

std::string text_of(const GlyphResult& r, int32_t i) {
  std::string s;
  for (const UCOD* p = r.text + r.offset[i]; *p; ++p) s += *p < 128 ? static_cast<char>(*p) : '?';
  return s;
}

bool holds(const GlyphResult& r, UCOD code) {
  for (int32_t i = 0; i < r.count; ++i)
    if (r.text[r.offset[i]] == code && r.text[r.offset[i] + 1] == 0) return true;
  return false;
}

// Builds a result from (text, score) pairs; style A is the pair's index.
GlyphResult result_of(std::vector<std::pair<std::string, int32_t>> alts) {
  GlyphResult r;
  cls_result_clear(&r);
  int32_t at = 0;
  for (const auto& a : alts) {
    const int32_t i = r.count++;
    r.offset[i] = at;
    for (char c : a.first) r.text[at++] = static_cast<UCOD>(c);
    r.text[at++] = 0;
    r.score[i] = a.second;
    r.style_a[i] = i;
    r.style_b[i] = -i;
    r.extent[i] = 10 + i;
  }
  return r;
}

class Classify : public clstest::LoadedClassifier {
 protected:
  void SetUp() override {
    classdata::File f;
    classdata::Section main;
    main.kind_flags = 0;
    main.glyphs = {reference("o", ring(24, 20), 30, 24), reference("c", ring(24, 20, true), 30, 24)};
    for (const auto& e : extra_main_) main.glyphs.push_back(reference(e.first, e.second, 30, 24));
    classdata::Section marks;
    marks.kind_flags = 4;
    marks.glyphs = {reference(":", dots(4, 12), 9, 12), reference("'", bar(4, 3), 9, 12)};
    classdata::Section wide;
    wide.kind_flags = 8;
    wide.glyphs = {reference("=", bar(12, 28), 24, 30), reference(flat_name_, bar(10, 34), 12, 24)};
    for (const auto& e : extra_wide_) wide.glyphs.push_back(reference(e.first, e.second, 12, 24));
    f.sections = {main, marks, wide};
    f.trailer = cdtest::trailer(1);
    // Mark positions: every code accepts marks anywhere, 0..32 for left, right and width.
    for (int32_t code = 0; code < 1280; ++code)
      for (int32_t k = 0; k < 6; ++k) {
        const int32_t at = 6 * code + k;
        f.trailer.tables[static_cast<size_t>(at / 1280)][static_cast<size_t>(at % 1280)] =
            static_cast<int8_t>(k % 2 ? 32 : 0);
      }
    load(f);
  }
  GlyphResult classify(const Img& im, int32_t* out_height = nullptr) {
    std::vector<uint32_t> b = im.bits();
    std::vector<uint8_t> g = im.grey();
    GlyphResult r;
    int32_t oh = 0;
    EXPECT_EQ(cls_classify_glyph(data_, &req_, 30, 24, g.data(), b.data(), im.h, im.w, &r, &oh), 0);
    if (out_height) *out_height = oh;
    return r;
  }
  GlyphResult classify_bits(const Img& im) {
    std::vector<uint32_t> b = im.bits();
    GlyphResult r;
    EXPECT_EQ(cls_classify_glyph_bits(data_, &req_, 30, 24, 0, 0, b.data(), im.h, im.w, &r), 0);
    return r;
  }
  std::string flat_name_ = "-";
  std::vector<std::pair<std::string, Img>> extra_main_, extra_wide_;
};

}  // namespace

TEST_F(Classify, TinyGlyphIsAPeriodWhenTheFilterAllowsIt) {
  GlyphResult r = classify(bar(2, 2));
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text_of(r, 0), ".");
  EXPECT_EQ(r.score[0], 32);
  EXPECT_EQ(r.extent[0], 2);
  r = classify_bits(bar(1, 2));
  EXPECT_EQ(text_of(r, 0), ".");
  // 3 x 2 is not tiny: both sides must be below 3.
  r = classify_bits(bar(3, 2));
  EXPECT_FALSE(r.count == 1 && text_of(r, 0) == ".");
  refuse('.');
  r = classify(bar(2, 2));
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.score[0], 255);
}

TEST_F(Classify, OrdinaryGlyphsReadOnTheMainGrid) {
  for (int32_t size : {24, 36, 48}) {
    const Img o = ring(size, size * 5 / 6), c = ring(size, size * 5 / 6, true);
    GlyphResult r = classify_bits(o);
    ASSERT_GT(r.count, 0) << size;
    EXPECT_EQ(text_of(r, 0), "o") << size;
    EXPECT_EQ(req_.kind, 0);
    r = classify_bits(c);
    ASSERT_GT(r.count, 0) << size;
    EXPECT_EQ(text_of(r, 0), "c") << size;
    r = classify(o);
    ASSERT_GT(r.count, 0) << size;
    EXPECT_EQ(text_of(r, 0), "o") << size;
  }
  // The final filter drops a refused reading.
  refuse('o');
  GlyphResult r = classify_bits(ring(24, 20));
  EXPECT_FALSE(holds(r, 'o'));
}

TEST_F(Classify, PitchLimitsTheWidth) {
  req_.pitch = 20;
  EXPECT_EQ(classify_bits(ring(36, 31)).count, 0);
  EXPECT_GT(classify_bits(ring(36, 30)).count, 0);
}

TEST_F(Classify, FlatGlyphsUseTheWideGridThenPieces) {
  // 28 x 12: flat, under 2.5 heights wide: the 24 x 30 table reads it.
  GlyphResult r = classify_bits(bar(12, 28));
  ASSERT_GT(r.count, 0);
  EXPECT_EQ(text_of(r, 0), "=");
  EXPECT_EQ(req_.kind, 8);
  // 25 x 10 is exactly 2.5 heights wide: straight to the pieces grid 12 x 24.
  r = classify_bits(bar(10, 25));
  ASSERT_GT(r.count, 0);
  EXPECT_EQ(text_of(r, 0), "-");
  EXPECT_FALSE(holds(r, '='));
  // A long rule reads in three pieces that all say "-"; the grey entry agrees.
  r = classify_bits(bar(10, 100));
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text_of(r, 0), "-");
  r = classify(bar(10, 100));
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text_of(r, 0), "-");
  // A blank piece ends the grey twin with a failure, the packed twin with nothing.
  Img gapped(10, 100);
  gapped.fill(0, 0, 10, 30);
  gapped.fill(0, 70, 10, 100);
  std::vector<uint32_t> b = gapped.bits();
  std::vector<uint8_t> g = gapped.grey();
  GlyphResult p;
  EXPECT_EQ(cls_classify_pieces_bits(data_, &req_, 12, 24, b.data(), 10, 100, &p), 0);
  EXPECT_EQ(p.count, 0);
  EXPECT_EQ(cls_classify_pieces(data_, &req_, 12, 24, g.data(), b.data(), 10, 100, &p), -1);
}

// A bar notched at its top left, the second piece reference beside the plain bar "-".
Img notched_bar(int32_t h, int32_t w) {
  Img im = bar(h, w);
  for (int32_t y = 0; y < h / 5; ++y)
    for (int32_t x = 0; x < w / 4; ++x) im.at(y, x) = 0;
  return im;
}

class ClassifyBars : public Classify {
 public:
  ClassifyBars() { extra_wide_.push_back({"_", notched_bar(10, 34)}); }
};

TEST_F(ClassifyBars, PiecesThatDisagreeKeepTheReadingsTheyShare) {
  // Plain pieces tie "-" and "_" with "-" first: the long bar reads "-" alone.
  GlyphResult r = classify_bits(bar(10, 100));
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text_of(r, 0), "-");
  // The last piece, deeply notched, reads only "_" while the others read "-" first: the
  // glyph reads the one reading all pieces share.
  Img im = bar(10, 100);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 67; x < 79; ++x) im.at(y, x) = 0;
  r = classify_bits(im);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text_of(r, 0), "_");
}

class ClassifyM : public Classify {
 public:
  ClassifyM() { flat_name_ = "m"; }
};

TEST_F(ClassifyM, FlatGlyphWhosePieceReadsMIsRejected) {
  GlyphResult r = classify_bits(bar(10, 100));
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.score[0], 255);
}

TEST_F(Classify, TrimmedReadingWinsTheHeightOnlyWhenBetter) {
  const Img o = ring(24, 20);
  Img padded(27, 20);
  padded.paste(o, 2, 0);
  std::vector<uint8_t> g = padded.grey();
  GlyphResult r;
  int32_t oh = 0;
  ASSERT_EQ(cls_classify_grid_trim(data_, &req_, 30, 24, g.data(), 27, 20, &r, &oh), 0);
  ASSERT_GT(r.count, 0);
  EXPECT_EQ(text_of(r, 0), "o");
  EXPECT_EQ(oh, 24);
  // Without blank rows there is one reading and the height stays.
  g = o.grey();
  ASSERT_EQ(cls_classify_grid_trim(data_, &req_, 30, 24, g.data(), 24, 20, &r, &oh), 0);
  EXPECT_EQ(oh, 24);
  // A blank image fails.
  std::vector<uint8_t> blank(24 * 20, 255);
  EXPECT_EQ(cls_classify_grid_trim(data_, &req_, 30, 24, blank.data(), 24, 20, &r, &oh), -1);
}

// Two strokes rising from the bottom corners to meet at the top, `bar` rows of a base bar
// under them (a Λ, with a bar a Δ).
Img peak(int32_t h, int32_t w, int32_t bar) {
  Img im(h, w);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t half = (w - 2) * y / (2 * (h - 1));
    im.fill(y, w / 2 - 1 - half, y + 1, w / 2 + 1 - half);
    im.fill(y, w / 2 - 1 + half, y + 1, w / 2 + 1 + half);
  }
  im.fill(h - bar, 0, h, w);
  return im;
}

class ClassifyPeaks : public Classify {
 public:
  // Λ drawn in three designs, Δ in one: Λ gathers the larger vote wherever both fit.
  ClassifyPeaks() {
    extra_main_ = {{"A", peak(20, 18, 0)}, {"A", peak(22, 18, 0)}, {"A", peak(20, 16, 0)}, {"D", peak(20, 18, 2)}};
  }
};

TEST_F(ClassifyPeaks, GreyTieGoesToThePackedReading) {
  // A thin base bar on the glyph's last row, dark or left light by the scan, costs the
  // grey comparison next to nothing: Λ and Δ tie there, and the packed twin, whose bar
  // counts whole, settles it. The reading it picks takes the best grey score.
  const Img delta = peak(20, 18, 1);
  const std::vector<uint32_t> b = delta.bits();
  for (uint8_t level : {0, 100}) {
    std::vector<uint8_t> g = delta.grey();
    for (int32_t x = 0; x < 18; ++x) g[static_cast<size_t>(19 * 18 + x)] = level;
    GlyphResult r;
    int32_t oh = 0;
    ASSERT_EQ(cls_classify_tables_grey(data_, &req_, 30, 24, g.data(), 20, 18, &r), 0);
    ASSERT_GT(r.count, 1);
    EXPECT_EQ(r.score[0], r.score[1]) << int(level);
    EXPECT_EQ(text_of(r, 0), "A") << int(level);
    ASSERT_EQ(cls_classify_glyph(data_, &req_, 30, 24, g.data(), b.data(), 20, 18, &r, &oh), 0);
    ASSERT_GT(r.count, 1);
    EXPECT_EQ(text_of(r, 0), "D") << int(level);
    EXPECT_EQ(text_of(r, 1), "A") << int(level);
    EXPECT_EQ(r.score[0], r.score[1]) << int(level);
    // The answers moved behind the twin's reading keep their own scores, best first.
    for (int32_t i = 1; i < r.count; ++i) EXPECT_LE(r.score[i - 1], r.score[i]) << int(level) << " " << i;
  }
  // Without the bar the glyph stays a Λ.
  const Img lambda = peak(20, 18, 0);
  const std::vector<uint32_t> lb = lambda.bits();
  const std::vector<uint8_t> lg = lambda.grey();
  GlyphResult r;
  int32_t oh = 0;
  ASSERT_EQ(cls_classify_glyph(data_, &req_, 30, 24, lg.data(), lb.data(), 20, 18, &r, &oh), 0);
  ASSERT_GT(r.count, 0);
  EXPECT_EQ(text_of(r, 0), "A");
}

TEST_F(Classify, AccentSplitComposesBaseAndMark) {
  req_.options = kReqAccentSplit;
  // The second diaeresis, 2 x 4 pixels, fits no marks grid as it is: it is read enlarged.
  for (const Img& mark : {dots(4, 12), dots(2, 4)}) {
    Img oe(32, 20);
    oe.paste(mark, 0, 4);
    oe.paste(ring(22, 20), 10, 0);
    GlyphResult r = classify_bits(oe);
    ASSERT_GT(r.count, 0) << mark.w;
    EXPECT_EQ(r.text[r.offset[0]], 246) << mark.w;
    EXPECT_EQ(r.extent[0], 22);
    int32_t oh = 0;
    r = classify(oe, &oh);
    EXPECT_TRUE(holds(r, 246)) << mark.w;
  }
  Img oe(32, 20);
  oe.paste(dots(4, 12), 0, 4);
  oe.paste(ring(22, 20), 10, 0);
  GlyphResult r;
  // The filter refuses every composition (ASCII only, so no look-alike stands in): the
  // base alone, demoted.
  for (int32_t code = 128; code < kUcodRange; ++code) filter_[static_cast<size_t>(code)] = 0;
  refuse(246);
  std::vector<uint32_t> b = oe.bits();
  ASSERT_EQ(cls_classify_accented_bits(data_, &req_, 30, 24, b.data(), oe.h, oe.w, &r), 0);
  ASSERT_GT(r.count, 0);
  EXPECT_EQ(text_of(r, 0), "o");
  EXPECT_GE(r.score[0], 96);
  EXPECT_EQ(r.extent[0], 22);
}

TEST_F(Classify, GreyAccentSplitTakesFaintRowsAboveTheBase) {
  // A faint (background) grey row just above the base makes the grey gap search start the
  // base there, where the bits are still blank: the split must not fail on it.
  req_.options = kReqAccentSplit;
  Img oe(32, 20);
  oe.paste(dots(4, 12), 0, 4);
  oe.paste(ring(22, 20), 10, 0);
  std::vector<uint32_t> b = oe.bits();
  std::vector<uint8_t> g = oe.grey();
  for (int32_t x = 4; x < 16; ++x) g[static_cast<size_t>(9 * 20 + x)] = 200;
  zeltest::ErrorCapture cap;
  GlyphResult r;
  int32_t oh = 0;
  ASSERT_EQ(cls_classify_accented(data_, &req_, 30, 24, g.data(), b.data(), oe.h, oe.w, &r, &oh), 0);
  EXPECT_TRUE(cap.reports().empty());
  ASSERT_EQ(cls_classify_glyph(data_, &req_, 30, 24, g.data(), b.data(), oe.h, oe.w, &r, &oh), 0);
  EXPECT_TRUE(holds(r, 246));
}

TEST_F(Classify, GreyAccentSplitSeesABlurredGap) {
  // Blur leaves every row of the gap light grey while the bits stay blank there: the grey
  // split still runs (the whole ö reads poorly on these references). A darker gap, or one
  // whose lightest row holds a black pixel, is no gap.
  req_.options = kReqAccentSplit;
  const Img oe = dotted_o();
  struct Case {
    uint8_t level;
    bool black_pixel, split;
  } cases[] = {{230, false, true}, {150, false, false}, {230, true, false}};
  for (const Case& c : cases) {
    std::vector<uint32_t> b = oe.bits();
    std::vector<uint8_t> g = shaded_gap(oe, c.level);
    // A one-pixel stroke joining mark and base: black in every row of the gap.
    for (int32_t y = 4; c.black_pixel && y < 10; ++y) {
      g[static_cast<size_t>(y * 20 + 10)] = 0;
      b[static_cast<size_t>(y)] |= 0x80000000u >> 10;
    }
    GlyphResult r;
    int32_t oh = 0;
    ASSERT_EQ(cls_classify_accented(data_, &req_, 30, 24, g.data(), b.data(), oe.h, oe.w, &r, &oh), 0);
    EXPECT_EQ(holds(r, 246), c.split) << int(c.level) << " " << c.black_pixel;
    if (!c.split) continue;
    // The whole reading stays beside the split's.
    EXPECT_TRUE(holds(r, 'o'));
    ASSERT_EQ(cls_classify_glyph(data_, &req_, 30, 24, g.data(), b.data(), oe.h, oe.w, &r, &oh), 0);
    EXPECT_EQ(r.text[r.offset[0]], 246);
  }
}

TEST_F(Classify, GreyAccentSplitSharesTheWholeReading) {
  // A blurred gap makes the split read the whole glyph first: it hands that reading out,
  // equal to the main reading, and takes a known one as it is instead of reading again.
  req_.options = kReqAccentSplit;
  const Img oe = dotted_o();
  std::vector<uint32_t> b = oe.bits();
  std::vector<uint8_t> g = shaded_gap(oe, 230);
  GlyphResult r, main;
  int32_t oh = 0, main_h = 0;
  WholeReading whole;
  ASSERT_EQ(cls_classify_accented(data_, &req_, 30, 24, g.data(), b.data(), oe.h, oe.w, &r, &oh, &whole), 0);
  ASSERT_TRUE(whole.known);
  req_.kind = kFontKindMain;
  ASSERT_EQ(cls_classify_grid_trim(data_, &req_, 30, 24, g.data(), oe.h, oe.w, &main, &main_h), 0);
  ASSERT_EQ(whole.result.count, main.count);
  for (int32_t i = 0; i < main.count; ++i) {
    EXPECT_EQ(text_of(whole.result, i), text_of(main, i));
    EXPECT_EQ(whole.result.score[i], main.score[i]);
  }
  EXPECT_EQ(whole.height, main_h);
  WholeReading given;
  given.known = true;
  cls_result_clear(&given.result);
  given.result.count = 1;
  given.result.text[0] = 'x';
  given.result.text[1] = 0;
  given.result.offset[0] = 0;
  given.result.score[0] = 200;
  given.result.style_a[0] = given.result.style_b[0] = 0;
  given.result.extent[0] = oe.h;
  given.height = oe.h;
  ASSERT_EQ(cls_classify_accented(data_, &req_, 30, 24, g.data(), b.data(), oe.h, oe.w, &r, &oh, &given), 0);
  EXPECT_TRUE(holds(r, 'x'));
  EXPECT_TRUE(holds(r, 246));
}

TEST_F(Classify, AccentSplitNeedsAGapAndAPlacedMark) {
  GlyphResult r;
  // Seven rows: never split.
  std::vector<uint32_t> b = bar(7, 7).bits();
  ASSERT_EQ(cls_classify_accented_bits(data_, &req_, 30, 24, b.data(), 7, 7, &r), 0);
  EXPECT_EQ(r.count, 0);
  // Ink only above the gap (a lone mark): nothing to split, and no failure.
  {
    zeltest::ErrorCapture cap;
    Img quote(16, 8);
    quote.fill(0, 0, 3, 8);
    b = quote.bits();
    ASSERT_EQ(cls_classify_accented_bits(data_, &req_, 30, 24, b.data(), 16, 8, &r), 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(cap.reports().empty());
  }
  // The least-ink row of the upper band is more than a quarter inked: no split.
  Img heavy(32, 20);
  heavy.fill(0, 0, 32, 6);
  b = heavy.bits();
  ASSERT_EQ(cls_classify_accented_bits(data_, &req_, 30, 24, b.data(), 32, 20, &r), 0);
  EXPECT_EQ(r.count, 0);
  // A mark narrow and far left (3 (W - m1) > 2W) is not read: the demoted base.
  Img left(32, 20);
  left.fill(0, 0, 4, 3);
  left.paste(ring(22, 20), 10, 0);
  b = left.bits();
  ASSERT_EQ(cls_classify_accented_bits(data_, &req_, 30, 24, b.data(), 32, 20, &r), 0);
  ASSERT_GT(r.count, 0);
  EXPECT_EQ(text_of(r, 0), "o");
  EXPECT_GE(r.score[0], 96);
}

// The gap row's ink is its black pixels, doubled when they make more than one run: a run
// across a word boundary is one run, and bits past the width are no ink.
TEST(AccentRows, GapInkCountsRunsAcrossWords) {
  struct Case {
    int32_t x0, x1, x2, x3;  // ink of the gap row: columns [x0, x1) and [x2, x3)
    int32_t gap_ink;
  } const cases[] = {
      {30, 34, 0, 0, 4},   // one run over the word boundary
      {28, 32, 32, 33, 5}, // a run ending at bit 0 and one going on in the next word: still one run
      {10, 12, 36, 38, 8}, // two runs, one in each word
      {0, 2, 38, 40, 8},   // the first and the last columns
  };
  for (const Case& c : cases) {
    Img g(16, 40);
    g.fill(0, 10, 2, 30);   // mark
    g.fill(2, 0, 7, 40);    // upper band, heavier than the gap row
    for (int32_t x = 0; x < 40; ++x) g.at(4, x) = 0;
    g.fill(4, c.x0, 5, c.x1);
    if (c.x3 > c.x2) g.fill(4, c.x2, 5, c.x3);
    g.fill(7, 0, 16, 40);   // base
    std::vector<uint32_t> b = g.bits();
    b[4 * 2 + 1] |= 0x00FFFFFFu;  // past column 40: not the glyph's
    int32_t e = 0, top = 0, ink = 0;
    ASSERT_EQ(cls_accent_rows(b.data(), 16, 40, &e, &top, &ink), 0);
    EXPECT_EQ(ink, c.gap_ink) << c.x0 << ".." << c.x1;
    EXPECT_EQ(top, 5) << c.x0;
  }
}

TEST_F(Classify, MarkReadingFarBehindTheBestComposesOnlyAFairReading) {
  // The dots read best as the diaeresis; with ö refused, the acute that reads them far worse
  // must not make a good ó.
  req_.options = kReqAccentSplit;
  Img oe(32, 20);
  oe.paste(dots(4, 12), 0, 4);
  oe.paste(ring(22, 20), 10, 0);
  refuse(246);
  std::vector<uint32_t> b = oe.bits();
  GlyphResult r;
  ASSERT_EQ(cls_classify_accented_bits(data_, &req_, 30, 24, b.data(), oe.h, oe.w, &r), 0);
  for (int32_t i = 0; i < r.count; ++i) {
    if (r.text[r.offset[i]] == 243) {
      EXPECT_GT(r.score[i], kClsGoodScore);
    }
  }
}

TEST(MarkScale, SmallMarksAreEnlargedUntilTheyFit) {
  struct Case {
    int32_t rows, w, k;
  };
  for (const Case& c : {Case{4, 2, 1}, Case{1, 5, 1}, Case{3, 4, 2}, Case{2, 2, 2}, Case{1, 2, 3}, Case{1, 1, 1},
                        Case{0, 3, 1}})
    EXPECT_EQ(cls_mark_scale(c.rows, c.w), c.k) << c.rows << "x" << c.w;
  // An L of three pixels, doubled.
  Img l(2, 2);
  l.at(0, 0) = l.at(1, 0) = l.at(1, 1) = 1;
  std::vector<uint32_t> b = l.bits(), big(4, 0xFFFFFFFFu);
  cls_enlarge_bits(b.data(), 2, 2, 2, big.data());
  const uint32_t c2 = 0xC0000000u, c4 = 0xF0000000u;
  EXPECT_EQ(big[0], c2);
  EXPECT_EQ(big[1], c2);
  EXPECT_EQ(big[2], c4);
  EXPECT_EQ(big[3], c4);
  std::vector<uint8_t> g = l.grey(), gbig(16, 7);
  cls_enlarge_grey(g.data(), 2, 2, 2, gbig.data());
  const std::vector<uint8_t> want = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(gbig, want);
}

TEST(AccentRows, GapAndDemotion) {
  Img im(32, 20);
  im.fill(1, 4, 4, 16);    // mark rows 1..3
  im.fill(10, 0, 32, 20);  // base from row 10
  std::vector<uint32_t> b = im.bits();
  int32_t e = 0, top = 0, g = 0;
  cls_accent_rows(b.data(), 32, 20, &e, &top, &g);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(top, 10);
  EXPECT_EQ(g, 0);
  std::vector<uint8_t> grey = im.grey();
  cls_accent_rows_grey(grey.data(), 32, 20, &e, &top, &g);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(top, 10);
  cls_accent_rows(b.data(), 7, 20, &e, &top, &g);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(g, 20);
  cls_accent_rows_grey(grey.data(), 7, 20, &e, &top, &g);
  EXPECT_EQ(g, 255 * 20 + 255);
  EXPECT_EQ(cls_demote_score(0), 96);
  EXPECT_EQ(cls_demote_score(1), 97);
  EXPECT_EQ(cls_demote_score(255), 255);
  EXPECT_EQ(cls_has_top_gap(b.data(), 32, 20), 1);
  Img full = bar(32, 20);
  b = full.bits();
  EXPECT_EQ(cls_has_top_gap(b.data(), 32, 20), 0);
}

TEST(MarkPosition, PenaltyIsTheDistanceFromTheRanges) {
  ClassifierData d{};
  std::vector<int8_t> trailer(6 * 1280, 0);
  const int8_t rec[6] = {8, 12, 20, 24, 8, 14};
  std::memcpy(trailer.data() + 6 * 246, rec, 6);
  d.trailer = trailer.data();
  int32_t p = -1;
  // W 32: left 10 in range, right 26 two past, width 16 two past.
  ASSERT_EQ(cls_mark_position_penalty(&d, 246, 10, 26, 32, &p), 0);
  EXPECT_EQ(p, 4);
  ASSERT_EQ(cls_mark_position_penalty(&d, 246, 2, 22, 32, &p), 0);
  EXPECT_EQ(p, 6 + 0 + 6);
  EXPECT_EQ(cls_mark_position_penalty(&d, 1280, 2, 22, 32, &p), -1);  // no record past 1279
  EXPECT_EQ(cls_mark_position_penalty(&d, 246, 2, 22, 0, &p), -1);
  d.trailer = nullptr;
  EXPECT_EQ(cls_mark_position_penalty(&d, 246, 2, 22, 32, &p), -1);
}

TEST(MergeResults, DuplicatesOrderAndLimits) {
  GlyphResult a = result_of({{"e", 20}, {"c", 30}});
  GlyphResult b = result_of({{"e", 10}, {"o", 25}});
  GlyphResult out;
  cls_merge_results(&a, &b, &out);
  ASSERT_EQ(out.count, 3);
  EXPECT_EQ(text_of(out, 0), "e");
  EXPECT_EQ(out.score[0], 10);
  EXPECT_EQ(out.style_b[0], 0);
  EXPECT_EQ(text_of(out, 1), "o");
  EXPECT_EQ(text_of(out, 2), "c");
  // Equal scores: the first result's copy survives (its style A marks it).
  a = result_of({{"x", 1}, {"e", 15}});
  b = result_of({{"e", 15}});
  cls_merge_results(&a, &b, &out);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.style_a[1], 1);
  // At most 8 alternatives and 64 codes of text, terminators included.
  std::vector<std::pair<std::string, int32_t>> many, long_texts;
  for (int32_t i = 0; i < 8; ++i) many.push_back({std::string(1, static_cast<char>('a' + i)), 10 + i});
  for (int32_t i = 0; i < 8; ++i) long_texts.push_back({std::string(20, static_cast<char>('A' + i)), 5 + 2 * i});
  a = result_of(many);
  b = result_of({{"z", 0}});
  cls_merge_results(&a, &b, &out);
  EXPECT_EQ(out.count, 8);
  EXPECT_EQ(text_of(out, 0), "z");
  GlyphResult longs;
  cls_result_clear(&longs);
  int32_t at = 0;
  for (int32_t i = 0; i < 3; ++i) {
    longs.offset[i] = at;
    for (int32_t k = 0; k < 20; ++k) longs.text[at++] = static_cast<UCOD>('A' + i);
    longs.text[at++] = 0;
    longs.score[i] = 5 + i;
    ++longs.count;
  }
  GlyphResult more = result_of({{std::string(20, 'Z'), 1}});
  cls_merge_results(&longs, &more, &out);
  EXPECT_EQ(out.count, 3);  // the fourth 21-code text would pass 64 codes
  int32_t used = 0;
  for (int32_t i = 0; i < out.count; ++i) used += static_cast<int32_t>(text_of(out, i).size()) + 1;
  EXPECT_LE(used, 64);
  // Scores of 255 are dropped.
  a = result_of({{"a", 255}});
  b = result_of({});
  cls_merge_results(&a, &b, &out);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.score[0], 255);
}

// Size twins of equal score take their slots small letter, capital, digit, whichever
// result or place in the data they came from; other answers keep their places and a better
// score still goes first.
TEST(MergeResults, SizeTwinsOfEqualScoreSmallFirst) {
  GlyphResult a = result_of({{"0", 20}, {"|", 20}, {"O", 20}});
  GlyphResult b = result_of({{"I", 20}, {"o", 20}, {"e", 12}});
  GlyphResult out;
  cls_merge_results(&a, &b, &out);
  std::vector<std::string> got;
  for (int32_t i = 0; i < out.count; ++i) got.push_back(text_of(out, i));
  EXPECT_EQ(got, (std::vector<std::string>{"e", "o", "|", "O", "I", "0"}));
  GlyphResult one = result_of({{"0", 20}, {"O", 20}, {"l", 20}, {"o", 20}, {".", 5}});
  ASSERT_EQ(cls_sort_result(&one), 0);
  got.clear();
  for (int32_t i = 0; i < one.count; ++i) got.push_back(text_of(one, i));
  EXPECT_EQ(got, (std::vector<std::string>{".", "o", "O", "l", "0"}));
}

// The twin's reading orders a grey tie: the first answer gives way only to one the twin
// reads clearly better, the others follow the twin where it reads one clearly better than
// the one before (names it does not read go last); answers past the tie and the scores
// keep their places.
TEST(SettleGreyTie, TwinOrdersTheTiedAnswers) {
  struct Case {
    std::vector<std::pair<std::string, int32_t>> grey, twin;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      // The first stays (the twin reads "k" better, but not by the margin); "k" rises to
      // second over "e" and "t", which the twin reads clearly worse or not at all.
      {{{"c", 0}, {"e", 0}, {"t", 0}, {"k", 0}, {"x", 60}}, {{"c", 37}, {"k", 58}, {"e", 90}},
       {"c", "k", "e", "t", "x"}},
      // A clearly better twin reading goes first; the old first follows in the twin's order.
      {{{"a", 0}, {"b", 10}, {"d", 20}}, {{"d", 5}, {"b", 40}, {"a", 90}}, {"d", "b", "a"}},
      // Twin readings within the margin leave the order as it was.
      {{{"a", 0}, {"b", 5}, {"d", 9}}, {{"a", 30}, {"d", 20}, {"b", 40}}, {"a", "b", "d"}},
      // An answer past the tie stays where it is, however the twin reads it.
      {{{"a", 0}, {"b", 10}, {"d", 40}}, {{"d", 0}, {"a", 50}, {"b", 60}}, {"a", "b", "d"}},
  };
  for (const Case& c : cases) {
    GlyphResult r = result_of(c.grey);
    const GlyphResult twin = result_of(c.twin);
    std::vector<int32_t> scores;
    for (int32_t i = 0; i < r.count; ++i) scores.push_back(r.score[i]);
    cls_settle_grey_tie(&r, &twin);
    std::vector<std::string> got;
    for (int32_t i = 0; i < r.count; ++i) got.push_back(text_of(r, i));
    EXPECT_EQ(got, c.want) << c.want[0];
    if (got[0] != c.grey[0].first) continue;
    for (int32_t i = 0; i < r.count; ++i) EXPECT_EQ(r.score[i], scores[static_cast<size_t>(i)]) << c.want[0];
  }
}

// The twin fills a thin grey reading after its own answers, without repeating them and
// never scoring better than the grey reading's last; an empty grey reading takes the
// twin's answers as they are.
TEST(FillFromTwin, AppendsWhatTheGreyReadingLacks) {
  GlyphResult r = result_of({{"y", 22}});
  GlyphResult twin = result_of({{"f", 9}, {"y", 12}, {"w", 40}});
  cls_fill_from_twin(&r, &twin);
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(text_of(r, 0), "y");
  EXPECT_EQ(r.score[0], 22);
  EXPECT_EQ(text_of(r, 1), "f");
  EXPECT_EQ(r.score[1], 22);
  EXPECT_EQ(r.style_a[1], 0);
  EXPECT_EQ(r.extent[1], 10);
  EXPECT_EQ(text_of(r, 2), "w");
  EXPECT_EQ(r.score[2], 40);
  r = result_of({});
  cls_fill_from_twin(&r, &twin);
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(text_of(r, 0), "f");
  EXPECT_EQ(r.score[0], 9);
  // Eight answers at most.
  r = result_of({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"g", 6}, {"h", 7}});
  cls_fill_from_twin(&r, &twin);
  ASSERT_EQ(r.count, 8);
  EXPECT_EQ(text_of(r, 7), "f");
  EXPECT_EQ(r.score[7], 9);
}

TEST(DropFiltered, KeepsOrderAndMeasures) {
  zeltest::MovingAllocator::reset();
  cd_set_cells(zeltest::MovingAllocator::table());
  std::vector<uint8_t> filter(kUcodRange, 0);
  filter['a'] = filter['b'] = filter['c'] = 1;
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  GlyphResult r = result_of({{"a", 10}, {"q", 12}, {"bc", 20}, {"x", 30}});
  cls_drop_filtered_alts(&r);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(text_of(r, 0), "a");
  EXPECT_EQ(text_of(r, 1), "bc");
  EXPECT_EQ(r.score[1], 20);
  EXPECT_EQ(r.style_a[1], 2);
  EXPECT_EQ(r.style_b[1], -2);
  EXPECT_EQ(r.extent[1], 12);
  r = result_of({{"q", 1}});
  cls_drop_filtered_alts(&r);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.score[0], 255);
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
}

TEST(AddVariants, ReplacesTheFirstOccurrence) {
  GlyphResult r = result_of({{"xbl", 10}, {"bl", 20}, {"y", 30}});
  const UCOD found[] = {'b', 'l', 0}, repl[] = {1099, 0};
  cls_add_variants(&r, found, repl);
  ASSERT_EQ(r.count, 5);
  EXPECT_EQ(text_of(r, 0), "xbl");
  EXPECT_EQ(r.text[r.offset[1]], 'x');
  EXPECT_EQ(r.text[r.offset[1] + 1], 1099);
  EXPECT_EQ(r.score[1], 11);
  EXPECT_EQ(r.style_a[1], 0);
  EXPECT_EQ(r.score[3], 21);
}

TEST(CropColumns, ShiftsTheBandAndFindsInkRows) {
  Img im(6, 70);
  im.fill(2, 40, 4, 45);
  std::vector<uint32_t> b = im.bits();
  std::vector<uint32_t> out(64, 0);
  int32_t first = -1, end = -1, cw = 0;
  const uint32_t* p = cls_crop_columns(38, 70, b.data(), 6, 70, out.data(), &first, &end, &cw);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(cw, 32);
  EXPECT_EQ(p[0], 0x3E000000u);
  EXPECT_EQ(cls_crop_columns(0, 30, b.data(), 6, 70, out.data(), &first, &end, &cw), nullptr);
  int32_t x0 = 0, x1 = 0;
  const uint32_t* c = cls_crop_to_ink(b.data() + 2 * 3, 2, 70, out.data(), &x0, &x1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(x0, 40);
  EXPECT_EQ(x1, 45);
  EXPECT_EQ(c[0], 0xF8000000u);
  EXPECT_EQ(cls_crop_to_ink(b.data(), 2, 70, out.data(), &x0, &x1), nullptr);  // first row blank
}
