// The whole text-zone reader on rendered lines with the generated Latin classifier data
// and the glyph banks: character accuracy of the glyphs it reports (bank readings in
// order) against the text, on lines with ordinary spacing and with letters pulled
// together until they touch, beside the single-glyph reading of every component.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/glyphgen/render.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/classify.h"
#include "engine/frame/host.h"
#include "engine/testing/counting_host.h"
#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/bank_host.h"
#include "engine/zonereader/bank_set.h"
#include "engine/zonereader/bank_testing.h"
#include "engine/zonereader/zr_classify.h"
#include "engine/zonereader/zr_line_bits.h"
#include "engine/zonereader/zr_line_comp.h"
#include "engine/zonereader/zr_piece_pass.h"
#include "engine/zonereader/zr_render_testing.h"
#include "engine/zonereader/zr_text_zone.h"

using zrtest::LineRenderer;
using zrtest::RenderedLine;

namespace {

FILE* g_file = nullptr;
int32_t ZEL_CALL open_fn(int32_t, int32_t, const char*) {
  g_file = std::fopen(GLYPHORA_LATIN_OCR, "rb");
  return g_file ? 1 : 0;
}
int32_t ZEL_CALL close_fn(int32_t) {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  return 0;
}
int32_t ZEL_CALL read_fn(int32_t, void* buf, int32_t n) {
  return int32_t(std::fread(buf, 1, size_t(n), g_file));
}

ClassifierData* latin() {
  static ClassifierData* data = nullptr;
  static std::vector<uint8_t> filter;
  if (data) return data;
  eng_set_host_callbacks(zeltest::CountingHost::table());
  cd_set_cells(eng_cell_table());
  data = cd_load("latin", open_fn, close_fn, read_fn);
  if (!data) return nullptr;
  filter.assign(kUcodRange, 0);
  for (uint16_t c : glyphgen::latin_repertoire()) filter[c] = 1;
  cd_apply_char_filter(data, filter.data());
  cd_lock(data);
  cls_install_classify_services();
  return data;
}

int32_t distance(const std::u16string& a, const std::u16string& b) {
  std::vector<int32_t> d(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) d[j] = int32_t(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int32_t prev = d[0];
    d[0] = int32_t(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int32_t t = d[j];
      d[j] = std::min({d[j] + 1, d[j - 1] + 1, prev + (a[i - 1] == b[j - 1] ? 0 : 1)});
      prev = t;
    }
  }
  return d[b.size()];
}

struct Reading {
  GlyphBankSet* set;
  std::vector<std::pair<int32_t, std::u16string>> glyphs;  // x0, first reading
};

int32_t collect(void* ctx, int32_t x0, int32_t, int32_t, int32_t, int16_t cls, int32_t, int32_t) {
  Reading* r = static_cast<Reading*>(ctx);
  UCOD text[16] = {};
  std::u16string s;
  if (cls >= 0 && bank_class_sure_text(r->set, cls, 255, 0, text, 16) == 0)
    for (int32_t k = 0; text[k]; ++k) s += char16_t(text[k]);
  r->glyphs.push_back({x0, s});
  return 0;
}

class ZoneReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!latin()) GTEST_SKIP() << "no classifier data at " << GLYPHORA_LATIN_OCR;
    zeltest::MovingAllocator::reset();
    banktest::start(zeltest::MovingAllocator::table());
    set = bank_set_create(zeltest::MovingAllocator::table());
    ASSERT_NE(set, nullptr);
    bank_set_current(set);
    ASSERT_EQ(bank_open_page(set), 0);
    zr_install_piece_passes();
    params = RecognitionParams{};
    params.classifier_data = latin();
    params.banks = set;
    params.resolution = 300;
    params.spacing_mode = 1;
    params.score_limit = 255;
  }
  void TearDown() override {
    if (!set) return;
    EXPECT_EQ(bank_close_page(set), 0);
    EXPECT_EQ(bank_set_destroy(zeltest::MovingAllocator::table(), set), 0);
    bank_host_install(nullptr);
    zr_cut_stages_reset();
  }
  // The zone reader's glyphs of a line, in order.
  std::u16string read(RenderedLine& l) {
    Reading r{set, {}};
    EXPECT_EQ(zr_read_text_zone(zeltest::MovingAllocator::table(), collect, &r, &params, nullptr, l.image.bits.data(),
                                l.image.rows, l.image.words, 0, l.image.width()),
              0);
    std::u16string s;
    for (const auto& g : r.glyphs) s += g.second;
    return s;
  }
  // Every component read alone by the classifier.
  std::u16string single(RenderedLine& l) {
    const AllocatorTable* at = zeltest::MovingAllocator::table();
    RecordPool* comps = pool_create(at, 8, int16_t(zr_component_record_size(l.image.rows)));
    EXPECT_EQ(zr_find_components(at, 0, l.image.bits.data(), l.image.rows, l.image.words, 0, l.image.width(), comps),
              0);
    GlyphClassRequest req;
    int32_t cls;
    zr_line_request(&params, &req, &cls);
    std::u16string s;
    for (int16_t i = pool_first(comps); i != -1; i = pool_next(comps, i)) {
      const LineComponent* c = zr_component(comps, i);
      std::vector<int16_t> first(size_t(l.image.rows), c->first_col), end(size_t(l.image.rows), c->end_col);
      std::vector<uint32_t> glyph(size_t(l.image.rows * ((c->end_col - c->first_col + 31) / 32)) + 1);
      int32_t w = 0;
      zr_extract_row_spans(first.data(), end.data(), l.image.bits.data(), l.image.rows, l.image.words, glyph.data(),
                           &w);
      GlyphCandidates g;
      int16_t bank = -1;
      int32_t r0 = 0, r1 = 0;
      if (zr_classify_glyph(at, nullptr, params.classifier_data, &req, 0, l.image.rows, 0, nullptr, glyph.data(),
                            l.image.rows, w, w, &bank, &g, &r0, &r1) == 0 &&
          g.count > 0)
        for (int32_t u = g.start[0]; g.text[u]; ++u) s += char16_t(g.text[u]);
    }
    pool_destroy(comps);
    return s;
  }
  GlyphBankSet* set = nullptr;
  RecognitionParams params;
};

std::u16string letters(const std::string& t) {
  std::u16string s;
  for (char c : t)
    if (c != ' ') s += char16_t(c);
  return s;
}

}  // namespace

TEST_F(ZoneReader, ReadsRenderedLinesAndCutsTouchingLetters) {
  const std::vector<std::string> texts = {"The quick brown fox leaps over lazy dogs", "minimum burn rnm fly warm ray"};
  LineRenderer r;
  int32_t chars = 0, errors_plain = 0, errors_touch = 0, errors_single = 0, chars_touch = 0;
  std::string worst;
  for (const std::string& face : zrtest::line_test_faces(false)) {
    if (!r.open(face)) continue;
    for (int32_t pt : {10, 12}) {
      const int32_t px = LineRenderer::pixels(pt);
      for (const std::string& t : texts) {
        RenderedLine plain, touch;
        if (!r.render(t, px, 0, &plain) || !r.render(t, px, -px / 14, &touch)) continue;
        const std::u16string want = letters(t);
        const int32_t e = distance(read(plain), want);
        errors_plain += e;
        chars += int32_t(want.size());
        errors_touch += distance(read(touch), want);
        errors_single += distance(single(touch), want);
        chars_touch += int32_t(want.size());
      }
    }
  }
  const double acc_plain = 1.0 - double(errors_plain) / std::max(chars, 1);
  const double acc_touch = 1.0 - double(errors_touch) / std::max(chars_touch, 1);
  const double acc_single = 1.0 - double(errors_single) / std::max(chars_touch, 1);
  std::printf("character accuracy: ordinary lines %.3f (%d chars); touching letters: zone reader %.3f, components "
              "read alone %.3f\n",
              acc_plain, chars, acc_touch, acc_single);
  EXPECT_GT(acc_touch, acc_single);
  EXPECT_GT(acc_plain, 0.8);
}
