#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/frame/drivers.h"
#include "engine/frame/params.h"
#include "engine/frame/result_stream.h"
#include "engine/frame/seams_doubles.h"
#include "engine/base/shim.h"
#include "engine/frame/split_pass.h"
#include "engine/testing/error_capture.h"

namespace {

using zeltest::ErrorCapture;
using zeltest::FakeChar;
using zeltest::FakeLine;
using zeltest::run_doubles;

int32_t g_stop_after = -1;
int32_t ZEL_CALL progress(int32_t, int32_t, int32_t) { return g_stop_after-- == 0 ? -1 : 0; }

// Two text zones on a 64 x 32 grey page; the first holds "ab c", the second "fi" (one
// class for two characters).
class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::install_run_doubles();
    g_stop_after = -1;
    ins = eng_create(shim_host_table());
    ASSERT_NE(ins, nullptr);
    g_eng.instance = ins;
    std::memset(grey, 255, sizeof grey);
    int16_t z0 = -1, z1 = -1;
    ASSERT_EQ(set_param(ins, 5, 1, grey, 64, 32, 64, 38, 200, 53, &data, 54, &decision, 65, progress,
                        100, 0, 1, &z1, 100, 0, 0, &z0, 0),  // the first zone added is second in reading order
              0);
    ASSERT_EQ(set_param(ins, 102, z1, 16, 0, 64, 102, z1, 32, 64, 0, 102, z0, 0, 0, 64, 102, z0, 16, 64, 0, 0), 0);
    auto& d = run_doubles();
    d.zone_lines = {{FakeLine{{{FakeChar{u"a", 1, 2, 5, 10, 7}, FakeChar{u"b", 6, 2, 9, 10, 8}},
                               {FakeChar{u"c", 20, 2, 25, 10, 9}}}}},
                    {FakeLine{{{FakeChar{u"fi", 2, 18, 12, 28, 11}}}}}};
    d.alternatives[7] = {{u"a", 10}, {u"o", 80}};
    d.splits[11] = {{21, 22}, {0, 5}, {4, 10}, {0, 0}, {10, 10}, 0};
  }
  void TearDown() override {
    zel7_free_coords();
    g_eng.instance = nullptr;
    eng_destroy(ins);
    heap_block_free(&block);
    run_seams_reset();
  }
  std::vector<uint16_t> block_words() {
    const uint16_t* w = reinterpret_cast<const uint16_t*>(block.data);
    return std::vector<uint16_t>(w, w + 2 + w[0]);
  }
  std::u16string text_of(int32_t item) {
    UCOD t[16] = {};
    if (zel7_read_one(item, t) < 0) return u"?";
    return std::u16string(reinterpret_cast<const char16_t*>(t));
  }
  EngineInstance* ins = nullptr;
  uint8_t grey[64 * 32];
  int data = 0, decision = 0;  // stand-ins for loaded classifier and decision data
  HeapBlock block{nullptr, 0, 0, false};
  ErrorCapture errors;
};

std::vector<uint16_t> zone_words(uint16_t order, std::vector<uint16_t> box) {
  std::vector<uint16_t> v = {static_cast<uint16_t>(0x9600 | order), 0x9B00, 0xA204};
  for (auto b : box) v.push_back(b | 0x8000);
  v.push_back(0xA306);
  const uint16_t e[] = {box[0], box[2], box[1], box[2], box[0], box[3]};
  for (auto x : e) v.push_back(x | 0x8000);
  v.insert(v.end(), {0xA402, 0x8000, 0x8200});
  return v;
}

TEST_F(Run, DoOcrWritesStreamAndReadersAnswer) {
  ASSERT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, false), 0);
  std::vector<uint16_t> want = zone_words(0, {0, 0, 64, 16});
  want.insert(want.end(), {0, 1, 0x9501, 2, 0x8100});
  const auto z1 = zone_words(1, {0, 16, 64, 32});
  want.insert(want.end(), z1.begin(), z1.end());
  want.insert(want.end(), {3, 0x8100});
  auto got = block_words();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], want.size());
  EXPECT_EQ(std::vector<uint16_t>(got.begin() + 2, got.end()), want);
  EXPECT_EQ(block.size, 2 * want.size() + 6);
  EXPECT_EQ(ins->result_location, nullptr);
  EXPECT_EQ(ins->output_cell, kEmptyCell);
  // the page went through binarisation and despeckle once, with the instance's settings
  auto& d = run_doubles();
  EXPECT_EQ(d.bin_calls, 1);
  EXPECT_EQ(d.bin_args, (std::vector<int32_t>{0, 128, 0, 0, 0, 1, 32, 64}));
  EXPECT_EQ(d.banks_open, 0);
  EXPECT_EQ(d.data_locks, 0);
  const std::vector<int32_t> commands = {1, 7, 2, 1, 7, 10, 9, 14, 13, 6, 4, 5, 8, 3, 2};
  EXPECT_EQ(d.commands, commands);
  // readers: only between prep and free
  EXPECT_EQ(text_of(0), u"?");
  ASSERT_EQ(zel7_prep_coords(), 0);
  EXPECT_EQ(text_of(0), u"a");
  EXPECT_EQ(text_of(2), u"c");
  EXPECT_EQ(text_of(3), u"fi");
  int16_t box[4];
  EXPECT_EQ(zel7_read_coordinates(2, box), 9);
  EXPECT_EQ(std::vector<int16_t>(box, box + 4), (std::vector<int16_t>{20, 2, 25, 10}));
  EXPECT_EQ(zel7_read_nbr_alternatives(0), 2);
  UCOD alt[64];
  uint8_t score = 0;
  EXPECT_EQ(zel7_read_alternative(0, 1, alt, &score), 7);
  EXPECT_EQ(alt[0], 'o');
  EXPECT_EQ(score, 80);
  EXPECT_EQ(zel7_read_alternative(0, 2, alt, &score), -1);
  EXPECT_EQ(zel7_read_one(99, alt), -1);
  EXPECT_EQ(zel7_free_coords(), 0);
  EXPECT_EQ(text_of(0), u"?");
  // a second run on the same page reuses the prepared image and the despeckled copy
  ASSERT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, false), 0);
  EXPECT_EQ(d.bin_calls, 1);
  EXPECT_EQ(d.despeckle_calls, 1);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(Run, SeparSplitsTwoCharacterClass) {
  ASSERT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, true), 0);
  const auto got = block_words();
  // the item "fi" (index 3) stands as its two parts 4 and 5; word 0 grew by one
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(std::vector<uint16_t>(got.end() - 3, got.end()), (std::vector<uint16_t>{4, 5, 0x8100}));
  ASSERT_EQ(zel7_prep_coords(), 0);
  EXPECT_EQ(text_of(4), u"f");
  EXPECT_EQ(text_of(5), u"i");
  int16_t box[4];
  EXPECT_EQ(zel7_read_coordinates(5, box), 22);
  EXPECT_EQ(std::vector<int16_t>(box, box + 4), (std::vector<int16_t>{7, 18, 12, 28}));
  int16_t gap = 0;
  EXPECT_EQ(res_char_attr(ins, 5, &gap), 22);
  EXPECT_EQ(gap, 7 - 6);
  // run mode 2: no split pass
  zel7_free_coords();
  ASSERT_EQ(set_param(ins, 56, 2, 0), 0);
  ASSERT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, true), 0);
  EXPECT_EQ(block_words().back(), 0x8100);
  EXPECT_EQ(block_words()[block_words().size() - 2], 3);
}

TEST_F(Run, StopFromProgressEndsWithEmptyBlock) {
  g_stop_after = 0;
  ASSERT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, false), -2);
  ASSERT_GE(block.size, 2u);
  EXPECT_EQ(block_words()[0], 0);
  EXPECT_TRUE(errors.reports().empty()) << "a stop is not an error";
  EXPECT_EQ(run_doubles().banks_open, 0);
  // stopped by the decision stage: the same
  run_doubles().decision_page_result = -2;
  ASSERT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, false), -2);
  EXPECT_EQ(block_words()[0], 0);
  EXPECT_TRUE(errors.reports().empty());
  EXPECT_EQ(ins->output_cell, kEmptyCell);
}

TEST_F(Run, MissingDataAndNullInstance) {
  block.data = static_cast<uint8_t*>(std::malloc(6));
  block.size = 6;
  std::memset(block.data, 0xEE, 6);
  EXPECT_EQ(eng_do_ocr(nullptr, &kHeapBlockOps, &block, false), -1);
  EXPECT_EQ(block.data[0], 0xEE);  // untouched
  struct Case {
    const char* name;
    int32_t code;
    void (*prepare)(EngineInstance*);
  } cases[] = {
      {"no classifier data", 2, [](EngineInstance* i) { i->classifier_data = nullptr; }},
      {"no decision data", 3, [](EngineInstance* i) { i->decision_data = nullptr; }},
      {"no page", 1, [](EngineInstance* i) { i->buffer = nullptr; }},
  };
  const EngineInstance saved = *ins;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    ins->classifier_data = saved.classifier_data;
    ins->decision_data = saved.decision_data;
    ins->buffer = saved.buffer;
    c.prepare(ins);
    EXPECT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, false), -2);
    EXPECT_EQ(block_words()[0], 0);
    EXPECT_TRUE(errors.has_code(c.code));
  }
}

TEST_F(Run, BlockThatCannotGrowIsRefused) {
  block.data = static_cast<uint8_t*>(std::malloc(6));
  block.size = 6;
  block.fixed = true;
  std::memset(block.data, 0xEE, 6);
  EXPECT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, false), -1);
  EXPECT_TRUE(errors.has_code(kRunCallerBlock));
  EXPECT_EQ(block.data[0], 0xEE) << "nothing written into a block too small";
  EXPECT_EQ(ins->output_cell, kEmptyCell);
}

TEST_F(Run, ZelGetImage) {
  uint8_t* image = nullptr;
  int32_t w = 0, h = 0, bpr = 0;
  ASSERT_EQ(zel_get_image(ins, &image, &w, &h, &bpr), 0);
  EXPECT_NE(image, nullptr);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(bpr, 8);
  EXPECT_EQ(zel_get_image(nullptr, &image, &w, &h, &bpr), -1);
}

// Zones given in page pixels before an enlarged page is prepared must stay on the page, and go
// back to page pixels when the page is replaced.
TEST_F(Run, ZonesFollowTheScaleOfThePreparedPage) {
  auto box = [&](uint16_t n) {
    int16_t v[6];
    int32_t type = 0;
    EXPECT_EQ(set_param(ins, 97, n, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &type, 0), 0);
    return std::vector<int16_t>(v, v + 4);
  };
  const auto before0 = box(0), before1 = box(1);
  run_doubles().bin_scale = 4;
  uint8_t* image = nullptr;
  int32_t w = 0, h = 0, bpr = 0;
  ASSERT_EQ(zel_get_image(ins, &image, &w, &h, &bpr), 0);
  ASSERT_EQ(ins->scale, 4);
  EXPECT_EQ(box(0), before0);
  EXPECT_EQ(box(1), before1);
  ASSERT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, false), 0);
  EXPECT_EQ(box(0), before0);
  // a new page: back to scale 1, zones unchanged in page pixels
  ASSERT_EQ(set_param(ins, 5, 1, grey, 64, 32, 64, 0), 0);
  EXPECT_EQ(ins->scale, 1);
  EXPECT_EQ(box(0), before0);
  EXPECT_EQ(box(1), before1);
}

}  // namespace
