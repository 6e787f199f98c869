// The one-band field path and the field windows on rendered text with the generated Latin
// data and the glyph banks: a band of digits split by a separator stroke, black on white
// and inverted, is read with a break at the separator and gives both page images back as
// they came; a window of one tall character is read at half size with its box in page
// coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/glyphgen/render.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/classify.h"
#include "engine/base/host.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"
#include "engine/testing/counting_host.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_host.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/zr_cut.h"
#include "engine/zonereader/zr_render_testing.h"
#include "engine/zonereader/zr_zone_testing.h"
#include "engine/zonereader/zr_zones.h"
#include "testing/missing.h"

namespace {

ClassifierData* latin() {
  static bool host = false;
  if (!host) eng_set_host_callbacks(zeltest::CountingHost::table());
  host = true;
  return zrtest::latin_classifier(GLYPHORA_LATIN_OCR);
}

// A 1-bit page (bytes per row a multiple of 4).
struct Bits {
  int32_t cols = 0, rows = 0, bpr = 0;
  std::vector<uint8_t> bits;
  Bits(int32_t c, int32_t r) : cols(c), rows(r), bpr((c + 31) / 32 * 4), bits(size_t(bpr) * size_t(r), 0) {}
  void set(int32_t x, int32_t y) { bits[size_t(y) * bpr + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); }
  void paint(const zrtest::RenderedLine& l, int32_t x0, int32_t y0) {
    for (int32_t y = 0; y < l.image.rows; ++y)
      for (int32_t x = 0; x < l.image.width(); ++x)
        if (l.image.get(x, y)) set(x0 + x, y0 + y);
  }
  PageImage image() { return PageImage{bits.data(), rows, cols, bpr, 300}; }
};

class BandReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!latin()) GLYPH_MISSING() << "no classifier data at " << GLYPHORA_LATIN_OCR;
    zeltest::MovingAllocator::reset();
    at = zeltest::MovingAllocator::table();
    set = banktest::open_page_set(at);
    ASSERT_NE(set, nullptr);
    rp = RecognitionParams{};
    rp.classifier_data = latin();
    rp.banks = set;
    rp.resolution = 300;
    rp.spacing_mode = 1;
    rp.score_limit = 255;
    LayoutInstanceValues v = lay_default_instance_values();
    lay_params_for_recognition(&v, &lp);
    ctx = LayoutContext{at, &rp, &lp, 0, 0};
    zones = zl_create_zone_list(at);
    edges = zl_create_edge_list(at);
    cells = zl_create_cell_list(at);
    lines = zl_create_line_list(at);
  }
  void TearDown() override {
    for (RecordPool* p : {zones, edges, cells, lines, words, chars})
      if (p) pool_destroy(p);
    if (!set) return;
    EXPECT_TRUE(banktest::close_page_set(at, set));
    zr_cut_stages_reset();
  }
  const AllocatorTable* at = nullptr;
  GlyphBankSet* set = nullptr;
  RecognitionParams rp{};
  LayoutParams lp{};
  LayoutContext ctx{};
  RecordPool *zones = nullptr, *edges = nullptr, *cells = nullptr, *lines = nullptr;
  RecordPool *words = nullptr, *chars = nullptr;
  zeltest::ErrorCapture errors;
};

}  // namespace

TEST_F(BandReader, OneBandFieldBreaksAtTheSeparatorAndLeavesBothPagesAsTheyCame) {
  zrtest::LineRenderer r;
  zrtest::RenderedLine left, right;
  const int32_t px = zrtest::LineRenderer::pixels(12);
  if (!r.open(zrtest::line_test_faces(false).front()) || !r.render("3175", px, 0, &left) ||
      !r.render("2486", px, 0, &right))
    GLYPH_MISSING() << "no face to render";
  const int32_t rows = 180, top = 70;  // separators are strokes of at least 119 rows
  Bits page(left.image.width() + right.image.width() + 160, rows);
  page.paint(left, 40, top);
  const int32_t sep = 40 + left.image.width() + 40;  // a comb tooth: a stroke through the band
  for (int32_t y = 10; y < rows - 10; ++y)
    for (int32_t x = sep; x < sep + 3; ++x) page.set(x, y);
  page.paint(right, sep + 40, top);
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "white on black" : "black on white");
    Bits p = page;
    if (inverted)
      for (uint8_t& b : p.bits) b = uint8_t(~b);
    Bits clean = p;  // the speck-free twin
    const std::vector<uint8_t> page_in = p.bits, clean_in = clean.bits;
    PageImage pi = p.image(), ci = clean.image();
    rp.field_mode = 1;
    int32_t first = 0;
    const int32_t r = zr_read_zones(&ctx, nullptr, &pi, &ci, nullptr, zones, edges, cells, lines, nullptr, &words,
                                    &chars, &first);
    for (const auto& e : errors.reports()) ADD_FAILURE() << "report " << e.module << " " << e.code;
    ASSERT_EQ(r, 0);
    EXPECT_EQ(p.bits, page_in);
    EXPECT_EQ(clean.bits, clean_in);
    std::u16string text;
    int32_t breaks_at = -1, n = 0;
    for (int16_t i = pool_first(chars); i >= 0; i = pool_next(chars, i), ++n) {
      const CharRecord* c = static_cast<CharRecord*>(pool_item(chars, i));
      for (int32_t k = 0; c->text[k]; ++k) text += char16_t(c->text[k]);
      if (c->brk) breaks_at = n;
      if (inverted) {
        EXPECT_EQ(c->style & 4, 4);
      }
    }
    EXPECT_EQ(text, u"31752486");
    EXPECT_EQ(breaks_at, 4);
    pool_destroy(words);
    pool_destroy(chars);
    words = chars = nullptr;
  }
}

TEST_F(BandReader, TallFieldWindowIsReadAtHalfSizeWithItsBoxInPageCoordinates) {
  zrtest::LineRenderer r;
  zrtest::RenderedLine glyph;
  if (!r.open(zrtest::line_test_faces(false).front()) || !r.render("8", 170, 0, &glyph))
    GLYPH_MISSING() << "no face to render";
  Bits page(glyph.image.width() + 100, 260);
  page.paint(glyph, 50, 30);
  ASSERT_GT(glyph.image.rows + 30, 200);
  const int32_t c0 = 40, c1 = 50 + glyph.image.width() + 10, r0 = 20, r1 = 220;  // 200 rows: half size
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0, count = 0;
  UCOD codes[4] = {};
  uint8_t scores[4] = {};
  ASSERT_EQ(zr_read_word_image(at, &rp, nullptr, 0, 0, page.bits.data(), nullptr, page.bpr, c0, c1, r0, r1, &x0, &x1,
                               &y0, &y1, 4, &count, codes, scores),
            0);
  ASSERT_GE(count, 1);
  EXPECT_EQ(codes[0], u'8');
  // The ink of the window in page coordinates, within the halving's rounding.
  int32_t ix0 = page.cols, ix1 = 0, iy0 = page.rows, iy1 = 0;
  for (int32_t y = r0; y < r1; ++y)
    for (int32_t x = c0; x < c1; ++x)
      if ((page.bits[size_t(y) * page.bpr + size_t(x / 8)] >> (7 - x % 8)) & 1) {
        ix0 = std::min(ix0, x), ix1 = std::max(ix1, x + 1);
        iy0 = std::min(iy0, y), iy1 = std::max(iy1, y + 1);
      }
  EXPECT_NEAR(x0, ix0, 2);
  EXPECT_NEAR(x1, ix1, 2);
  EXPECT_NEAR(y0, iy0, 2);
  EXPECT_NEAR(y1, iy1, 2);
}

// Two hand-made lines "ab" over "cd" in one zone, and right of them a component made of an
// "o" over an "x" joined by a stroke, marked as reaching into the next line. Read alone it
// is no single sure character, so its lower half joins the next line and is read there.
TEST_F(BandReader, ComponentReachingIntoTheNextLineIsSplitWhenUnsure) {
  zrtest::LineRenderer r;
  zrtest::RenderedLine ab, cd, o, x;
  const int32_t px = zrtest::LineRenderer::pixels(12);
  if (!r.open(zrtest::line_test_faces(false).front()) || !r.render("ab", px, 0, &ab) || !r.render("cd", px, 0, &cd) ||
      !r.render("o", px, 0, &o) || !r.render("x", px, 0, &x))
    GLYPH_MISSING() << "no face to render";
  const int32_t h = std::max(ab.image.rows, cd.image.rows), top1 = 20, top2 = top1 + h + 20, tx = 200;
  Bits page(320, top2 + h + 20);
  page.paint(ab, 40, top1);
  page.paint(cd, 40, top2);
  page.paint(o, tx, top1);
  page.paint(x, tx, top2);
  for (int32_t y = top1 + h / 2; y < top2 + h / 2; ++y)
    for (int32_t k = 0; k < 2; ++k) page.set(tx + o.image.width() / 2 + k, y);
  PageImage pi = page.image();
  int16_t z = -1;
  ASSERT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
  ASSERT_EQ(zl_add_edge(zones, edges, uint16_t(z), 0, 0, uint16_t(page.cols)), 0);
  ASSERT_EQ(zl_add_edge(zones, edges, uint16_t(z), uint16_t(page.rows), uint16_t(page.cols), 0), 0);
  ASSERT_EQ(zl_zone_sort_edges(at, zl_zone(zones, z), edges), 0);
  RecordPool* comps = pool_create(at, 16, int16_t(sizeof(ComponentBox)));
  const int16_t l1 = zrtest::add_line(lines, -1, h), l2 = zrtest::add_line(lines, l1, h);
  zrtest::add_component(lines, l1, comps, 40, 40 + ab.image.width(), top1, top1 + ab.image.rows);
  const int16_t t = zrtest::add_component(lines, l1, comps, tx, tx + std::max(o.image.width(), x.image.width()), top1,
                                          top2 + x.image.rows, 1);
  ASSERT_GE(t, 0);
  zrtest::add_component(lines, l2, comps, 40, 40 + cd.image.width(), top2, top2 + cd.image.rows);
  ZoneRecord* zr = zl_zone(zones, z);
  zr->first_child = l1;
  zr->child_count = 2;
  chars = pool_create(at, 1024, int16_t(sizeof(CharRecord)));
  ASSERT_EQ(zr_read_zone_lines(&ctx, nullptr, &pi, &pi, nullptr, z, zones, edges, cells, lines, comps, chars), 0);
  const ComponentBox* upper = static_cast<ComponentBox*>(pool_item(comps, t));
  EXPECT_EQ(upper->mark, 0);
  EXPECT_EQ(upper->y1, (top1 + top2 + x.image.rows) / 2);
  // The lower half was read on the second line, right of "cd".
  bool lower_read = false;
  for (int16_t i = static_cast<LineRecord*>(pool_item(lines, l2))->first; i >= 0;) {
    const CharRecord* c = static_cast<CharRecord*>(pool_item(chars, i));
    lower_read = lower_read || (c->x0 >= tx - 2 && c->y0 >= upper->y1 - 2);
    i = c->next_char;
  }
  EXPECT_TRUE(lower_read);
  pool_destroy(comps);
}
