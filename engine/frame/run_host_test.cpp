// A host's road through the exports with the caller's global memory block, under Wine:
// a bilevel page, two zones, language data handles, do_ocr and do_ocr_separ, the readers.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/frame/drivers.h"
#include "engine/frame/params.h"
#include "engine/frame/result_stream.h"
#include "engine/frame/seams_doubles.h"
#include "engine/base/shim.h"
#include "engine/testing/error_capture.h"

extern "C" {
int32_t ZEL_CALL do_ocr(EngineInstance* ins, HGLOBAL block);
int32_t ZEL_CALL do_ocr_separ(EngineInstance* ins, HGLOBAL block);
}

namespace {

using zeltest::FakeChar;
using zeltest::FakeLine;

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::install_run_doubles();
    ins = eng_create(shim_host_table());
    ASSERT_NE(ins, nullptr);
    g_eng.instance = ins;
    std::memset(page, 0, sizeof page);
    int16_t z0 = -1, z1 = -1;
    // bilevel page 64 x 32, 8 bytes per row; language data by handle (ids 53, 54)
    ASSERT_EQ(set_param(ins, 2, page, 64, 32, 8, 38, 300, 53, &data, 54, &decision, 100, 0, 0, &z0, 100, 0, 1, &z1, 0), 0);
    ASSERT_EQ(set_param(ins, 102, z0, 0, 0, 64, 102, z0, 16, 64, 0, 102, z1, 16, 0, 64, 102, z1, 32, 64, 0, 0), 0);
    auto& d = zeltest::run_doubles();
    d.zone_lines = {{FakeLine{{{FakeChar{u"H", 1, 2, 5, 10, 4}, FakeChar{u"i", 6, 2, 8, 10, 5}}}}},
                    {FakeLine{{{FakeChar{u"fl", 2, 18, 12, 28, 6}}}}}};
    d.alternatives[4] = {{u"H", 3}, {u"N", 120}};
    d.splits[6] = {{30, 31}, {0, 5}, {4, 10}, {0, 0}, {10, 10}, 0};
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(block, nullptr);
  }
  void TearDown() override {
    zel7_free_coords();
    GlobalFree(block);
    g_eng.instance = nullptr;
    eng_destroy(ins);
    run_seams_reset();
  }
  std::vector<uint16_t> block_words() {
    const uint16_t* w = static_cast<const uint16_t*>(GlobalLock(block));
    std::vector<uint16_t> v(w, w + 2 + w[0]);
    GlobalUnlock(block);
    return v;
  }
  EngineInstance* ins = nullptr;
  uint8_t page[8 * 32];
  int data = 0, decision = 0;
  HGLOBAL block = nullptr;
  zeltest::ErrorCapture errors;
};

TEST_F(Host, DoOcrFillsTheGlobalBlock) {
  ASSERT_EQ(do_ocr(ins, block), 0);
  const auto w = block_words();
  // zone 0: head (11 + 6 edge words), H i, line end; zone 1: head, fl, line end
  ASSERT_EQ(w[0], 2 * 17 + 3 + 2);
  EXPECT_EQ(GlobalSize(block), 2u * w[0] + 6);
  EXPECT_EQ(w[2], 0x9600);
  EXPECT_EQ(std::vector<uint16_t>(w.begin() + 2 + 17, w.begin() + 2 + 20), (std::vector<uint16_t>{0, 1, 0x8100}));
  EXPECT_EQ(w[2 + 20], 0x9601);
  EXPECT_EQ(std::vector<uint16_t>(w.end() - 2, w.end()), (std::vector<uint16_t>{2, 0x8100}));
  ASSERT_EQ(zel7_prep_coords(), 0);
  UCOD text[16];
  EXPECT_EQ(zel7_read_one(1, text), 5);
  EXPECT_EQ(text[0], 'i');
  int16_t box[4];
  EXPECT_EQ(zel7_read_coordinates(0, box), 4);
  EXPECT_EQ(std::vector<int16_t>(box, box + 4), (std::vector<int16_t>{1, 2, 5, 10}));
  EXPECT_EQ(zel7_read_nbr_alternatives(0), 2);
  UCOD alt[64];
  uint8_t score;
  EXPECT_EQ(zel7_read_alternative(0, 1, alt, &score), 4);
  EXPECT_EQ(alt[0], 'N');
  EXPECT_EQ(score, 120);
  EXPECT_EQ(zel6_read_one(2, text), 6);
  EXPECT_EQ(text[1], 'l');
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(Host, DoOcrSeparSplitsTheTwoCharacterClass) {
  ASSERT_EQ(do_ocr_separ(ins, block), 0);
  const auto w = block_words();
  EXPECT_EQ(std::vector<uint16_t>(w.end() - 3, w.end()), (std::vector<uint16_t>{3, 4, 0x8100}));
  ASSERT_EQ(zel6_prep_coords(), 0);
  UCOD text[16];
  EXPECT_EQ(zel7_read_one(3, text), 30);
  EXPECT_EQ(text[0], 'f');
  EXPECT_EQ(zel7_read_one(4, text), 31);
  EXPECT_EQ(text[0], 'l');
}

TEST_F(Host, LockedOrFixedBlockIsRefusedUntouched) {
  ASSERT_NE(GlobalReAlloc(block, 6, GMEM_MOVEABLE), nullptr);
  uint8_t* p = static_cast<uint8_t*>(GlobalLock(block));  // the caller still holds a lock
  std::memset(p, 0xEE, 6);
  EXPECT_EQ(do_ocr(ins, block), -1);
  EXPECT_TRUE(errors.has_code(kRunCallerBlock));
  EXPECT_EQ(p[0], 0xEE);
  GlobalUnlock(block);
  zel7_free_coords();  // the host ends the refused run's results
  // A fixed block is used only when it grows in place under its own handle.
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 6);
  std::memset(fixed, 0xEE, 6);
  errors.clear();
  const int32_t r = do_ocr(ins, fixed);
  if (r == 0) {
    const uint16_t* w = static_cast<const uint16_t*>(fixed);
    EXPECT_GE(GlobalSize(fixed), 2u * w[0] + 6);
    EXPECT_EQ(w[2], 0x9600);
  } else {
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(errors.has_code(kRunCallerBlock));
    EXPECT_EQ(static_cast<uint8_t*>(fixed)[0], 0xEE);
  }
  GlobalFree(fixed);
  EXPECT_EQ(ins->output_cell, kEmptyCell);
}

}  // namespace
