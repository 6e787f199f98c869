// The Asian recognition driver over small grey pages, with the scripted stand-in recognizer (in
// the Windows builds the real ov_fe.dll) and the frame's run doubles for binarisation, despeckle
// and a copying decision stage: reading order with a graphic zone skipped, boxes moved to the
// byte that holds a zone's left edge, the inversion rule, candidates in the character records,
// the field-mode band (one line, the quarter turn of vertical lines), failures and a stop.
#include "engine/frame/afe_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/frame/data_load.h"
#include "engine/frame/drivers.h"
#include "engine/frame/params.h"
#include "engine/frame/seams_doubles.h"
#include "engine/base/shim.h"
#include "engine/frame/dec_rerecognize.h"
#include "engine/decision/dec_state.h"
#include "engine/frame/decision_file.h"
#include "engine/pagerun/dec_control.h"
#include "engine/testing/error_capture.h"
#include "outside/ov_fe/ov_fe_testing.h"

namespace {

using zeltest::ErrorCapture;
using zeltest::ErrorReport;

constexpr int32_t kW = 96, kH = 48;

int32_t g_stop_at = -1;  // the progress call that answers stop
int32_t g_progress_calls = 0;
int32_t ZEL_CALL progress(int32_t, int32_t, int32_t) { return g_progress_calls++ == g_stop_at ? -1 : 0; }

class AsianDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::install_run_doubles();
    g_stop_at = -1;
    g_progress_calls = 0;
    previous_ops_ = afe_set_library_ops(ovfe::ops());
    ins = eng_create(shim_host_table());
    ASSERT_NE(ins, nullptr);
    g_eng.instance = ins;
    g_eng.asian_bound = 1;
    std::memset(grey, 255, sizeof grey);
    ASSERT_EQ(set_param(ins, 5, 1, grey, kW, kH, kW, 38, 300, 54, &decision, 65, progress, 56, 1, 0), 0);
  }
  void TearDown() override {
    zel7_free_coords();
    g_eng.asian_bound = 0;
    g_eng.instance = nullptr;
    eng_destroy(ins);
    heap_block_free(&block);
    run_seams_reset();
    afe_unload();
    afe_set_library_ops(previous_ops_);
  }
  void load(const char* script) {
    ASSERT_EQ(ovfe::script(script), 0) << script;
    ASSERT_EQ(afe_load("jap.dic", "jap.cls", "jap.pp", ""), 0);
  }
  int16_t zone(int32_t type, int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int16_t z = -1;
    EXPECT_EQ(set_param(ins, 100, type, order, &z, 0), 0);
    EXPECT_EQ(set_param(ins, 102, z, y0, x0, x1, 102, z, y1, x1, x0, 0), 0);
    return z;
  }
  void paint(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) grey[y * kW + x] = 0;
  }
  std::vector<uint16_t> stream() {
    const uint16_t* w = reinterpret_cast<const uint16_t*>(block.data);
    return block.data ? std::vector<uint16_t>(w + 2, w + 2 + w[0]) : std::vector<uint16_t>{};
  }
  std::vector<uint16_t> char_items() {
    std::vector<uint16_t> items;
    for (uint16_t w : stream())
      if (w < 0x8000) items.push_back(w);
    return items;
  }
  // Text and box of item n: "code@x0,y0,x1,y1".
  std::string item(int32_t n) {
    UCOD t[16] = {};
    int16_t b[4] = {};
    if (zel7_read_one(n, t) < 0 || zel7_read_coordinates(n, b) < 0) return "?";
    char s[64];
    std::snprintf(s, sizeof s, "%04X@%d,%d,%d,%d", t[0], b[0], b[1], b[2], b[3]);
    return s;
  }
  std::vector<std::string> seg_calls() {
    std::vector<std::string> out;
    std::string log = ovfe::calls();
    for (size_t p = 0; p < log.size();) {
      size_t q = log.find(';', p);
      if (q == std::string::npos) q = log.size();
      if (log.compare(p, 4, "seg ") == 0) out.push_back(log.substr(p, q - p));
      p = q + 1;
    }
    return out;
  }
  int32_t run() { return eng_do_ocr(ins, &kHeapBlockOps, &block, false); }

  EngineInstance* ins = nullptr;
  uint8_t grey[kW * kH];
  int decision = 0;  // stands for loaded decision data
  HeapBlock block{nullptr, 0, 0, false};
  ErrorCapture errors;
  const AfeLibraryOps* previous_ops_ = nullptr;
};

TEST_F(AsianDriver, ReadsTextZonesInOrderSkipsGraphicsAndMovesBoxesToTheZoneByte) {
  // Indices 0, 1, 2 with orders 2, 1 (graphic), 0: the third zone is read first.
  zone(0, 2, 13, 4, 60, 20);
  zone(1, 1, 0, 20, 96, 30);
  zone(0, 0, 40, 30, 90, 46);
  load("char 0 1 2 9 12 0x82A0:8192\n"                    // first zone read: x0 40, y0 30
       "region\nchar 0 2 1 9 10 0x82A2:4096 attr 4\nchar 0 12 1 19 10 0x82A4:4096\n"
       "char 1 2 11 9 15 0x82A6:4096");
  ASSERT_EQ(run(), 0);
  const auto segs = seg_calls();
  ASSERT_EQ(segs.size(), 2u);  // the graphic zone never reached the recognizer
  EXPECT_EQ(segs[0].substr(0, 26), "seg 64 16 0 0 63 15 300 0 ");
  EXPECT_EQ(segs[1].substr(0, 26), "seg 64 16 0 0 63 15 300 0 ");
  ASSERT_EQ(zel7_prep_coords(), 0);
  EXPECT_EQ(char_items(), (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(item(0), "3042@41,32,49,42");  // zone x0 40 is a byte start
  EXPECT_EQ(item(1), "3044@10,5,17,14");   // zone x0 13: moved by 8, not 13
  EXPECT_EQ(item(2), "3046@20,5,27,14");
  EXPECT_EQ(item(3), "3048@10,15,17,19");
  // Decision data are loaded: the stage hears the language type, then runs on the stream.
  EXPECT_EQ(zeltest::run_doubles().commands, (std::vector<int32_t>{20, 4, 5, 8, 3}));
  EXPECT_EQ(ins->asian_language_type, 3);
  // Two lines in the second zone; the break mark after the first character ends a word.
  const auto s = stream();
  size_t line_ends = 0;
  for (uint16_t w : s) line_ends += w == 0x8100;
  EXPECT_GE(line_ends, 2u);
}

TEST_F(AsianDriver, InvertsAMostlyBlackZoneBeforeReading) {
  zone(0, 0, 8, 8, 40, 40);     // 32 x 32, all black but a 4 x 4 hole
  paint(8, 8, 40, 40);
  for (int32_t y = 20; y < 24; ++y)
    for (int32_t x = 20; x < 24; ++x) grey[y * kW + x] = 255;
  zone(0, 1, 48, 8, 80, 40);    // white with a 4 x 4 blot: read as it is
  paint(60, 20, 64, 24);
  load("segment 5");
  ASSERT_EQ(run(), 0);
  const auto segs = seg_calls();
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_NE(segs[0].find("ink=16"), std::string::npos) << segs[0];
  EXPECT_NE(segs[1].find("ink=16"), std::string::npos) << segs[1];
}

TEST_F(AsianDriver, CharacterRecordsKeepTheCandidates) {
  zone(0, 0, 0, 0, 64, 16);
  load("char 0 1 1 8 8 0x82A0:409600 0x82A2:8192 0x82A4:4095\nchar 0 10 1 18 8 0x82A6:1048575");
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(zel7_prep_coords(), 0);
  EXPECT_EQ(zel7_read_nbr_alternatives(0), 3);
  const struct {
    int32_t k, rc;
    UCOD code;
    uint8_t score;
  } cases[] = {{0, 0, 0x3042, 100}, {1, 0, 0x3044, 2}, {2, 0, 0x3046, 0}, {3, -1, 0, 0}};
  for (const auto& c : cases) {
    UCOD text[16] = {0xFFFF, 0xFFFF};
    uint8_t score = 77;
    ASSERT_EQ(zel7_read_alternative(0, c.k, text, &score), c.rc) << c.k;
    if (c.rc != 0) continue;
    EXPECT_EQ(text[0], c.code) << c.k;
    EXPECT_EQ(text[1], 0) << c.k;
    EXPECT_EQ(score, c.score) << c.k;
  }
  EXPECT_EQ(zel7_read_nbr_alternatives(1), 1);
  UCOD text[16] = {};
  uint8_t score = 0;
  ASSERT_EQ(zel7_read_alternative(1, 0, text, &score), 0);
  EXPECT_EQ(score, 255);
  EXPECT_EQ(res_char_asian_alt_count(nullptr, 0), -1);
}

TEST_F(AsianDriver, APageWithoutZonesGivesAnEmptyStream) {
  load("");
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(stream().empty());
  EXPECT_TRUE(seg_calls().empty());
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(AsianDriver, FieldModeBandKeepsOneLine) {
  ASSERT_EQ(set_param(ins, 81, 1, 0), 0);
  zone(0, 0, 0, 0, 40, 20);  // replaced by the page band
  load("char 0 1 1 8 8 0x82A0:4096\nchar 0 10 1 18 8 0x82A2:4096\nchar 1 1 20 8 28 0x82A4:4096");
  ASSERT_EQ(run(), 0);
  const auto segs = seg_calls();
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0].substr(0, 26), "seg 96 48 0 0 95 47 300 0 ");  // the whole page
  ASSERT_EQ(zel7_prep_coords(), 0);
  EXPECT_EQ(char_items(), (std::vector<uint16_t>{0, 1}));  // the second line was dropped
}

TEST_F(AsianDriver, VerticalLinesTurnTheBandAndMarkTheZone) {
  ASSERT_EQ(set_param(ins, 81, 1, 51, 2, 0), 0);
  load("segment 0 mode 2\nchar 0 1 1 8 8 0x82A0:4096");
  ASSERT_EQ(run(), 0);
  const auto segs = seg_calls();
  ASSERT_EQ(segs.size(), 1u);
  // 48 rows turned: 64-bit rows (8 bytes), 96 of them; the line mode 2 went in.
  EXPECT_EQ(segs[0].substr(0, 25), "seg 64 96 0 0 63 95 300 2");
  const auto s = stream();
  bool vertical = false;
  for (uint16_t w : s) vertical = vertical || w == 0x8102;
  EXPECT_TRUE(vertical);
}

TEST_F(AsianDriver, RecognizerFailureLeavesTheZoneOutAndThePageReadOn) {
  // The recognizer fails on the first zone read (order 0) and reads the second: the failure is
  // reported, the failing zone is left out and the page keeps the other zone's text.
  zone(0, 0, 0, 0, 64, 16);
  zone(0, 1, 0, 24, 64, 40);
  load("segment 4\nregion\nchar 0 1 1 8 8 0x82A0:4096");
  EXPECT_EQ(run(), 0);
  for (const ErrorReport& r : {ErrorReport{0x1AA0, 0xC0, 1025}, ErrorReport{0x1AA0, 0xC0, 178},
                               ErrorReport{0x1AA0, 0xC0, 177}})
    EXPECT_NE(std::find(errors.reports().begin(), errors.reports().end(), r), errors.reports().end()) << r.code;
  EXPECT_FALSE(errors.has_code(8));  // the run did not fail
  ASSERT_EQ(zel7_prep_coords(), 0);
  EXPECT_EQ(char_items(), (std::vector<uint16_t>{0}));
  EXPECT_EQ(item(0), "3042@1,25,8,32");
  zel7_free_coords();
}

TEST_F(AsianDriver, StopIsNoFailure) {
  zone(0, 0, 0, 0, 64, 16);
  load("char 0 1 1 8 8 0x82A0:4096\nchar 1 1 9 8 15 0x82A2:4096");
  g_stop_at = 2;  // (1,0,0), (1,0,total), then the first line: stop
  EXPECT_EQ(run(), -2);
  EXPECT_TRUE(errors.reports().empty());
  EXPECT_EQ(ovfe::calls().find("get"), std::string::npos);
  EXPECT_EQ(ins->list_states[kListChars], kListNone);
}

TEST_F(AsianDriver, RefusesWithoutALanguageTypeOrResultPlace) {
  load("lang 7");
  EXPECT_EQ(run(), -2);
  EXPECT_TRUE(errors.has_code(2));
  errors.clear();
  EXPECT_EQ(eng_recognize_asian(nullptr), -1);
  EXPECT_TRUE(errors.has_code(0));
}

// ---- re-recognition of full-width runs by the decision stage ------------------------------

TEST(FullWidth, CodesAndConversion) {
  for (UCOD c : {65313, 65338, 65345, 65370, 65296, 65305, 12290, 8451, 65312, 65505})
    EXPECT_TRUE(dec_is_fullwidth_code(c)) << c;
  for (UCOD c : {65, 0x4E00, 65371, 12289, 65280, 65283})
    EXPECT_FALSE(dec_is_fullwidth_code(c)) << c;
  const UCOD cases[][2] = {{33, 65281}, {65, 65313}, {49, 65297}, {126, 65374}, {163, 65505},
                           {165, 65509}, {171, 12298}, {187, 12299}, {32, 32},    {0x4E00, 0x4E00}};
  for (const auto& c : cases) EXPECT_EQ(dec_to_fullwidth(c[0]), c[1]) << c[0];
}

// A Traditional Chinese page through the real decision stage: the engine's clone reads the runs
// again (its zone reader is the run doubles' fixed lists).
class AsianRerecognition : public AsianDriver {
 protected:
  void SetUp() override {
    AsianDriver::SetUp();
#if defined(GLYPHORA_DECISION_CTL)
    real = zeltest::load_decision_file(ins, 1, GLYPHORA_DECISION_CTL);
#endif
    ASSERT_NE(real, nullptr);
    ASSERT_EQ(set_param(ins, 54, real, 53, &data, 0), 0);
    run_seams().dec_control = dec_control;
    errors.clear();
  }
  void TearDown() override {
    set_param(ins, 54, &decision, 0);
    eng_unload_decision_data(real);
    AsianDriver::TearDown();
  }
  std::u16string text(int32_t n) {
    UCOD t[16] = {};
    if (zel7_read_one(n, t) < 0) return u"?";
    return std::u16string(t, t + std::char_traits<char16_t>::length(reinterpret_cast<char16_t*>(t)));
  }
  DecisionContext* real = nullptr;
  ClassifierData data{};
};

TEST_F(AsianRerecognition, AFullWidthRunIsReadAgainAndMergedIntoTheOuterRun) {
  zone(0, 0, 0, 0, 96, 16);
  // one, Ａ, １, the ideographic full stop, one
  load("lang 2\nchar 0 1 1 8 12 0xA440:4096\nchar 0 10 1 17 12 0xA2CF:4096\nchar 0 19 1 26 12 0xA2B0:4096\n"
       "char 0 28 1 35 12 0xA143:4096\nchar 0 37 1 44 12 0xA440:4096");
  zeltest::run_doubles().zone_lines = {
      {zeltest::FakeLine{{{zeltest::FakeChar{u"A", 10, 1, 17, 12, 0}, zeltest::FakeChar{u"1", 19, 1, 26, 12, 1}}}}}};
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(zeltest::run_doubles().zone_reads, 1);  // the clone read one zone
  ASSERT_EQ(zel7_prep_coords(), 0);
  // The run's two characters were replaced by new records with full-width texts.
  EXPECT_EQ(char_items(), (std::vector<uint16_t>{0, 5, 6, 3, 4}));
  EXPECT_EQ(text(5), u"\uFF21");
  EXPECT_EQ(text(6), u"\uFF11");
  EXPECT_EQ(text(3), u"\u3002");
  EXPECT_EQ(item(5), "FF21@10,1,17,12");
  // The outer run kept its place: the stream reached the host's block, nothing was reported.
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(AsianRerecognition, PagesWithoutRunsPassUnchanged) {
  zone(0, 0, 0, 0, 96, 16);
  zone(0, 1, 0, 16, 96, 32);
  // A single Ａ between two ideographs; a vertical zone with two full-width letters.
  load("lang 2\nchar 0 1 1 8 12 0xA440:4096\nchar 0 10 1 17 12 0xA2CF:4096\nchar 0 19 1 26 12 0xA440:4096\n"
       "region\nsegment 0 mode 2\nchar 0 1 1 8 12 0xA2CF:4096\nchar 0 10 1 17 12 0xA2D0:4096");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(zeltest::run_doubles().zone_reads, 0);
  ASSERT_EQ(zel7_prep_coords(), 0);
  EXPECT_EQ(char_items(), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(text(1), u"\uFF21");
}

TEST_F(AsianRerecognition, AFailedCloneRunFailsThePage) {
  ins->classifier_data = nullptr;  // the clone cannot recognise without classifier data
  zone(0, 0, 0, 0, 96, 16);
  load("lang 2\nchar 0 10 1 17 12 0xA2CF:4096\nchar 0 19 1 26 12 0xA2B0:4096");
  EXPECT_EQ(run(), -2);
  EXPECT_TRUE(errors.has_code(0xA314));
  EXPECT_TRUE(errors.has_code(11));  // the driver's decision-stage failure
}

}  // namespace
