// Whole recognition runs through the engine's exports with the generated Latin data: a
// page is given as a host grey buffer with hand-drawn zones, do_ocr reads it, and the
// result stream's characters are compared with the text (white space left out). The
// decision stage is the copying double, so the stream carries the zone reader's own texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>  // getpid: scratch files of concurrent test runs apart

#include "engine/classifier/classdata.h"
#include "engine/frame/drivers.h"
#include "engine/base/host.h"
#include "engine/frame/params.h"
#include "engine/frame/result_stream.h"
#include "engine/frame/seams_doubles.h"
#include "engine/base/shim.h"
#include "engine/decision/dec_state.h"
#include "engine/testing/error_capture.h"
#include "engine/zonereader/zr_render_testing.h"
#include "engine/zonereader/zr_zones.h"
#include "testing/missing.h"

namespace {

using zrtest::edit_distance;
using zrtest::letters_of;

int32_t g_progress_calls = 0, g_stop_at = -1, g_last_done = 0, g_last_total = 0;
int32_t ZEL_CALL progress(int32_t kind, int32_t done, int32_t total) {
  EXPECT_EQ(kind, 1);
  g_last_done = done;
  g_last_total = total;
  return g_progress_calls++ == g_stop_at ? -1 : 0;
}

// A grey page (0 black, 255 white) with its zones (boxes x0, y0, x1, y1); a colour page
// has kind 2 (blue, green, red) or 3 (red, green, blue) and three bytes a pixel.
struct Page {
  int32_t cols = 0, rows = 0, kind = 1;
  std::vector<uint8_t> px;
  std::vector<std::vector<int32_t>> zones;
};

class ZoneRun : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::install_run_doubles();
    const RunSeams doubles = run_seams();
    RunSeams& s = run_seams();
    s = run_seams_defaults();
    s.dec_control = doubles.dec_control;  // the decision stage copies the zone reader's texts
    ins = eng_create(shim_host_table());
    ASSERT_NE(ins, nullptr);
    g_eng.instance = ins;
    data = zrtest::load_classifier_file(GLYPHORA_LATIN_OCR);
    if (!data) GLYPH_MISSING() << "no classifier data at " << GLYPHORA_LATIN_OCR;
    g_progress_calls = 0;
    g_stop_at = -1;
  }
  void TearDown() override {
    zel7_free_coords();
    g_eng.instance = nullptr;
    if (ins) eng_destroy(ins);
    if (data) {
      EXPECT_EQ(cd_free(data), 0);
    }
    heap_block_free(&block);
    run_seams_reset();
    zr_zone_services_reset();
  }
  // Runs do_ocr on the page; the stream's text (characters only) or "?" on failure.
  int32_t run(Page& p, std::u16string* text, int32_t* words = nullptr) {
    const int32_t stride = p.kind == 1 ? p.cols : 3 * p.cols;
    EXPECT_EQ(set_param(ins, 5, p.kind, p.px.data(), p.cols, p.rows, stride, 38, 300, 53, data, 54, &decision, 65,
                        progress, 0),
              0);
    EXPECT_EQ(set_param(ins, 37, 1, 128, 0), 0);
    for (const auto& z : p.zones) {
      int16_t zi = -1;
      EXPECT_EQ(set_param(ins, 100, 0, 0, &zi, 0), 0);
      EXPECT_EQ(set_param(ins, 102, zi, z[1], z[0], z[2], 102, zi, z[3], z[2], z[0], 0), 0);
    }
    const int32_t r = eng_do_ocr(ins, &kHeapBlockOps, &block, false);
    if (r != 0) return r;
    const uint16_t* w = reinterpret_cast<const uint16_t*>(block.data);
    EXPECT_EQ(zel7_prep_coords(), 0);
    int32_t separators = 0;
    for (int32_t i = 0; i < w[0]; ++i) {
      const uint16_t v = w[2 + i];
      if (v == kTagSeparator) ++separators;
      if (v >= 0x8000) continue;
      UCOD t[16] = {};
      if (zel7_read_one(v, t) >= 0)
        for (int32_t k = 0; t[k]; ++k) *text += char16_t(t[k]);
    }
    zel7_free_coords();
    if (words) *words = separators;
    return 0;
  }
  EngineInstance* ins = nullptr;
  ClassifierData* data = nullptr;
  DecisionContext decision{};  // a decision context of no language
  HeapBlock block{nullptr, 0, 0, false};
};

// Two rendered lines of 12 pt text in one hand-drawn zone.
Page rendered_page(const std::vector<std::string>& lines, int32_t* ok) {
  zrtest::LineRenderer r;
  Page p;
  *ok = 0;
  if (!r.open(zrtest::line_test_faces(false).front())) return p;
  std::vector<zrtest::RenderedLine> ls(lines.size());
  int32_t width = 0, height = 40;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!r.render(lines[i], zrtest::LineRenderer::pixels(12), 0, &ls[i])) return p;
    width = std::max(width, ls[i].image.width());
    height += ls[i].image.rows + 30;
  }
  p.cols = (width + 80 + 31) / 32 * 32;
  p.rows = height;
  p.px.assign(size_t(p.cols) * p.rows, 255);
  int32_t y = 20;
  for (const auto& l : ls) {
    for (int32_t yy = 0; yy < l.image.rows; ++yy)
      for (int32_t x = 0; x < l.image.width(); ++x)
        if (l.image.get(x, yy)) p.px[size_t(y + yy) * p.cols + 40 + x] = 0;
    y += l.image.rows + 30;
  }
  p.zones = {{10, 10, p.cols - 10, p.rows - 10}};
  *ok = 1;
  return p;
}

}  // namespace

TEST_F(ZoneRun, RenderedPageGivesWordsInReadingOrder) {
  const std::vector<std::string> lines = {"The quick brown fox jumps", "over the lazy dog"};
  int32_t ok = 0;
  Page p = rendered_page(lines, &ok);
  if (!ok) GLYPH_MISSING() << "no face to render";
  std::u16string got;
  int32_t separators = 0;
  ASSERT_EQ(run(p, &got, &separators), 0);
  const std::u16string want = letters_of(lines[0] + lines[1]);
  const int32_t e = edit_distance(got, want);
  std::printf("rendered page: %zu characters read, %d edits, %d word separators\n", got.size(), e, separators);
  EXPECT_LE(e, int32_t(want.size()) / 4);
  EXPECT_GE(separators, 5);  // seven words in two lines: five separators inside the lines
  EXPECT_LE(separators, 8);
  EXPECT_GT(g_progress_calls, 2);
  EXPECT_EQ(g_last_done, g_last_total);
}

TEST_F(ZoneRun, StopFromProgressEndsTheRunCleanly) {
  int32_t ok = 0;
  Page p = rendered_page({"Stop here", "and here"}, &ok);
  if (!ok) GLYPH_MISSING() << "no face to render";
  for (int32_t stop : {0, 1, 2}) {
    g_progress_calls = 0;
    g_stop_at = stop;
    std::u16string got;
    EXPECT_EQ(run(p, &got), -2) << stop;
    EXPECT_EQ(g_progress_calls, stop + 1);
    eng_destroy(ins);
    ins = eng_create(shim_host_table());
    ASSERT_NE(ins, nullptr);
    g_eng.instance = ins;
  }
}

namespace {

// Zone-service doubles that pass to the real services but fail while the second zone is
// read: the ink measure counts the zones (it is the first service each zone asks), the
// others look at the count. Each fails at a later step of the zone's reading.
int32_t g_zone_now = 0;
const char* g_fail_step = "";
bool failing(const char* step) { return g_zone_now == 2 && std::strcmp(g_fail_step, step) == 0; }
int32_t counting_ink(const AllocatorTable* at, const PageImage* page, const ZoneRecord* zone, RecordPool* edges,
                     int32_t* area, int32_t* black, int32_t* outline_black) {
  ++g_zone_now;
  if (failing("ink")) return -1;
  return zr_zone_services_defaults().zone_ink(at, page, zone, edges, area, black, outline_black);
}
int32_t failing_specks(const AllocatorTable* at, const PageImage* page, const PageImage* speck_free,
                       const ZoneRecord* zone, RecordPool* edges, int32_t* extent, int32_t* specks) {
  if (failing("lines")) return -1;
  return zr_zone_services_defaults().zone_ink_outside_mask(at, page, speck_free, zone, edges, extent, specks);
}
int32_t failing_pitch(const AllocatorTable* at, RecordPool* boxes, int32_t mean_width, int32_t* pitch,
                      int32_t* error) {
  if (failing("words")) return -1;
  return zr_zone_services_defaults().line_pitch(at, boxes, mean_width, pitch, error);
}

}  // namespace

// Three zones, one line each; the second fails at one step of its reading (its ink before
// layout, its lines after layout made them, its words after its characters were read). The
// run still succeeds: the failure is reported with the step's code and the first and third
// zones' text comes back without anything of the second.
TEST_F(ZoneRun, FailingZoneIsReportedAndSkipped) {
  const std::vector<std::string> lines = {"Quick brown foxes", "Jumping over lazy dogs quickly", "Pack my box"};
  int32_t ok = 0;
  Page p = rendered_page(lines, &ok);
  if (!ok) GLYPH_MISSING() << "no face to render";
  // One zone round each line's rows of ink (an accent's blank rows stay inside).
  p.zones.clear();
  int32_t top = -1, last = -100;
  for (int32_t y = 0; y <= p.rows; ++y) {
    const bool ink = y < p.rows && std::count(p.px.begin() + std::ptrdiff_t(size_t(y) * p.cols),
                                              p.px.begin() + std::ptrdiff_t(size_t(y + 1) * p.cols), 0) > 0;
    if (ink && top < 0) top = y;
    if (ink) last = y;
    if (top >= 0 && (y == p.rows || (!ink && y - last > 10))) {
      p.zones.push_back({10, top - 8, p.cols - 10, last + 9});
      top = -1;
    }
  }
  ASSERT_EQ(p.zones.size(), 3u);
  const struct {
    const char* step;
    std::vector<int32_t> codes;  // the reports of the zone reader (module 0x1AA0)
  } cases[] = {
      {"", {}},
      {"ink", {kZoneErrInk}},
      {"lines", {kZoneErrInk, kZoneErrLineRead}},
      {"words", {kZoneErrWords}},
  };
  ZrZoneServices& zs = zr_zone_services();
  zs.zone_ink = counting_ink;
  zs.zone_ink_outside_mask = failing_specks;
  zs.line_pitch = failing_pitch;
  for (const auto& c : cases) {
    g_zone_now = 0;
    g_fail_step = c.step;
    zeltest::ErrorCapture errors;
    std::u16string got;
    EXPECT_EQ(run(p, &got), 0) << c.step;
    EXPECT_EQ(g_zone_now, 3) << c.step;
    std::vector<int32_t> codes;
    for (const auto& e : errors.reports()) {
      EXPECT_EQ(e.module, kZoneErrModule) << c.step;
      codes.push_back(e.code);
    }
    EXPECT_EQ(codes, c.codes) << c.step;
    const std::u16string want = letters_of(*c.step ? lines[0] + lines[2] : lines[0] + lines[1] + lines[2]);
    // The second line alone is longer than the edits allowed.
    EXPECT_LE(edit_distance(got, want), int32_t(want.size()) / 5) << c.step;
    eng_destroy(ins);
    ins = eng_create(shim_host_table());
    ASSERT_NE(ins, nullptr);
    g_eng.instance = ins;
  }
}

namespace {

// A bilevel corpus page as a grey page (0 black, 255 white) with one hand zone round its
// ink, and its text; false when the page cannot be had.
bool corpus_page(const std::string& corpus, const char* name, Page* p, std::string* truth) {
  const std::string pbm = testing::TempDir() + "zr_run_page." + std::to_string(getpid()) + ".pbm";
  if (std::system(("tifftopnm '" + corpus + "/" + name + ".tif' > '" + pbm + "' 2>/dev/null").c_str()) != 0)
    return false;
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  in >> magic >> p->cols >> p->rows;
  in.get();
  if (magic != "P4") return false;
  const int32_t bpr = (p->cols + 7) / 8;
  std::vector<uint8_t> bits(size_t(bpr) * p->rows);
  in.read(reinterpret_cast<char*>(bits.data()), std::streamsize(bits.size()));
  p->px.assign(size_t(p->cols) * p->rows, 255);
  int32_t x0 = p->cols, x1 = 0, y0 = p->rows, y1 = 0;
  for (int32_t y = 0; y < p->rows; ++y)
    for (int32_t x = 0; x < p->cols; ++x)
      if ((bits[size_t(y) * bpr + x / 8] >> (7 - x % 8)) & 1) {
        p->px[size_t(y) * p->cols + x] = 0;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y + 1);
      }
  p->zones = {{std::max(0, x0 - 8), std::max(0, y0 - 8), std::min(p->cols, x1 + 8), std::min(p->rows, y1 + 8)}};
  std::ifstream gt(corpus + "/" + name + ".txt");
  truth->assign((std::istreambuf_iterator<char>(gt)), std::istreambuf_iterator<char>());
  return true;
}

// The page lightly blurred (3 x 3 kernel of weights 1 4 1 by rows and by columns, borders kept), as grey or as colour of
// the given kind: a warm tint whose luminance is the grey level.
Page blurred(const Page& p, int32_t kind) {
  Page b = p;
  b.kind = kind;
  std::vector<uint8_t> grey = p.px;
  static const int32_t w[3] = {1, 4, 1};
  for (int32_t y = 1; y + 1 < p.rows; ++y)
    for (int32_t x = 1; x + 1 < p.cols; ++x) {
      int32_t s = 0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) s += w[dy + 1] * w[dx + 1] * p.px[size_t(y + dy) * p.cols + size_t(x + dx)];
      grey[size_t(y) * p.cols + size_t(x)] = uint8_t(s / 36);
    }
  if (kind == 1) {
    b.px = grey;
    return b;
  }
  b.px.assign(size_t(3) * grey.size(), 0);
  for (size_t i = 0; i < grey.size(); ++i) {
    const int32_t v = grey[i];  // 0 ink, 255 paper
    const uint8_t red = uint8_t(std::min(255, v + 12)), green = uint8_t(v), blue = uint8_t(std::max(0, v - 31));
    const uint8_t px[3] = {kind == 2 ? blue : red, green, kind == 2 ? red : blue};
    std::copy(px, px + 3, b.px.begin() + std::ptrdiff_t(3 * i));
  }
  return b;
}

}  // namespace

// Corpus pages, one hand zone round the text of the page (one column each); the same pages
// lightly blurred as grey and as colour read as well as their bilevel originals.
TEST_F(ZoneRun, CorpusPagesWithHandZones) {
  const char* dir = std::getenv("GLYPHORA_CORPUS_DIR");
  const std::string corpus = dir ? dir : "/work/shared/corpus";
  int32_t pages = 0;
  for (const char* name : {"p01", "p03"}) {
    Page p;
    std::string truth;
    if (!corpus_page(corpus, name, &p, &truth)) continue;
    const std::u16string want = letters_of(truth);
    double bilevel = 0;
    std::u16string colour;
    for (const int32_t kind : {0, 1, 2, 3}) {
      Page v = kind == 0 ? p : blurred(p, kind);
      std::u16string got;
      ASSERT_EQ(run(v, &got), 0) << name << " kind " << kind;
      const double acc = 1.0 - double(edit_distance(got, want)) / double(std::max<size_t>(want.size(), 1));
      std::printf("%s through do_ocr (%s): %zu characters read, %zu of ground truth, character accuracy %.3f\n",
                  name, kind == 0 ? "bilevel" : kind == 1 ? "grey" : kind == 2 ? "blue-green-red" : "red-green-blue",
                  got.size(), want.size(), acc);
      if (kind == 0) {
        EXPECT_GT(acc, 0.8) << name;
        bilevel = acc;
      } else {
        EXPECT_GE(acc, bilevel - 0.01) << name << " kind " << kind;
      }
      // Both byte orders of a colour page are one page.
      if (kind == 2) colour = got;
      if (kind == 3) {
        EXPECT_EQ(got, colour) << name;
      }
      eng_destroy(ins);
      ins = eng_create(shim_host_table());
      ASSERT_NE(ins, nullptr);
      g_eng.instance = ins;
    }
    ++pages;
  }
  if (pages == 0) GLYPH_MISSING() << "no corpus pages at " << corpus;
}
