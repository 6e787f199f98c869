// The Asian recognizer's binding against the scripted stand-in recognizer (in the Windows builds
// the real ov_fe.dll): refusals (no library, a missing entry point), the wrappers while nothing
// is loaded, the line-by-line run (no lines, stop, failures, clamped counts) and the result
// accessors.
#include "engine/asian/afe_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/testing/moving_allocator.h"
#include "engine/zelcore.h"
#include "outside/ov_fe/ov_fe_testing.h"

namespace {

using zeltest::MovingAllocator;

// Fixture that puts the scripted recognizer's function table in place of the current one for each
// test and restores it afterwards. The binding's load state outlives a single test, so TearDown
// unloads while the scripted table is still installed. It then expects no live blocks, which means
// that a test must free each result block it receives.
class AfeBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    previous_ = afe_set_library_ops(ovfe::ops());
    ASSERT_EQ(ovfe::script(""), 0);
  }
  void TearDown() override {
    afe_unload();
    afe_set_library_ops(previous_);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  }
  // Loads the stand-in with a script.
  void load(const char* script) {
    // The script has to be set before loading, because loading already calls initialize, whose
    // answer is scripted. Setting a script also empties the call log, so later checks see only the
    // calls made since.
    ASSERT_EQ(ovfe::script(script), 0) << script;
    ASSERT_EQ(afe_load("jap.dic", "b", "c", ""), 0);
  }
  int32_t run(ProgressCallback progress = nullptr) {
    // The image is 64 x 30 pixels at 8 bytes a row, and the region covers all of it. Progress
    // starts at 10 of 100, and the result capacity is 4.
    return afe_recognize_lines(MovingAllocator::table(), progress, 10, 100, bits_, 64, 30, 0, 0, 63, 29, 300, 0,
                               &vertical_, &lines_, 4, &count_, &results_);
  }
  const AfeLibraryOps* previous_ = nullptr;
  uint8_t bits_[8 * 30] = {};
  int32_t vertical_ = -7, lines_ = -7, count_ = -7;
  // Starts as a non-null pointer, and the counts as -7, so that a test can tell an output that was
  // written from one left alone.
  AsianResult* results_ = reinterpret_cast<AsianResult*>(&bits_);
};

// Builds a record with values that show how the accessors narrow them: `left` does not fit 16
// bits, and attr 6 has bit 0 clear and bits 1 and 2 set.
AsianResult record(uint16_t code, int8_t alts, int32_t confidence) {
  AsianResult r{};
  r.left = 0x10005, r.top = 6, r.right = 20, r.bottom = 30;
  r.attr = 6;
  r.alt_count = alts;
  r.codes[0] = code;
  r.codes[1] = 0x82A2;
  r.confidence[0] = confidence;
  r.confidence[1] = 8192;
  return r;
}

// With no library to load, the plain wrappers answer 1, while load, release and the line run
// answer -1. The exported loader turns the failed load into -4, and the empty log shows that
// nothing reached the recognizer.
TEST_F(AfeBinding, NothingLoadedDeclinesEverything) {
  afe_set_library_ops(ovfe::ops_absent());
  EXPECT_EQ(afe_load("a", "b", "c", ""), -1);
  EXPECT_FALSE(afe_loaded());
  int32_t mode = 0, count = 0;
  EXPECT_EQ(afe_linesegment(&mode, nullptr, 8, 8, 0, 0, 7, 7, 300, &count), 1);
  EXPECT_EQ(afe_one_line(0), 1);
  EXPECT_EQ(afe_post(3), 1);
  EXPECT_EQ(afe_post_last(3), 1);
  EXPECT_EQ(afe_get_result(1, &count, nullptr), 1);
  EXPECT_EQ(afe_get_lang_type(), 1);
  EXPECT_EQ(afe_lang_type(), 1);  // the declining wrapper's answer
  EXPECT_EQ(afe_unload(), 1);
  EXPECT_EQ(afe_release(), -1);
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(results_, nullptr);
  EXPECT_EQ(zel_load_asianocr("a", "b", "c", ""), -4);
  EXPECT_EQ(ovfe::calls(), "");
}

TEST_F(AfeBinding, MissingEntryPointReleasesTheLibrary) {
  afe_set_library_ops(ovfe::ops_without_lang_type());
  // A library lacking one entry point gives -2, distinct from the -1 for no library, and the
  // export reports it as -5.
  EXPECT_EQ(afe_load("a", "b", "c", ""), -2);
  EXPECT_FALSE(afe_loaded());
  EXPECT_EQ(afe_one_line(0), 1);
  EXPECT_EQ(zel_load_asianocr("a", "b", "c", ""), -5);
  EXPECT_FALSE(afe_loaded());
  EXPECT_EQ(ovfe::calls(), "");  // initialize never ran
}

TEST_F(AfeBinding, LoadAnswersInitializeAndKeepsTheLibrary) {
  ASSERT_EQ(ovfe::script("init 3"), 0);
  // The answer of initialize is passed through, and a nonzero one does not unload the library.
  EXPECT_EQ(afe_load("jap", "b", "c", ""), 3);
  EXPECT_TRUE(afe_loaded());
  ASSERT_EQ(ovfe::script("lang 4"), 0);
  EXPECT_EQ(afe_load("kor", "b", "c", ""), 0);  // reuses the handle, initializes again
  EXPECT_EQ(afe_lang_type(), 4);
  // An answer outside the known language types becomes -1.
  ASSERT_EQ(ovfe::script("lang 9"), 0);
  EXPECT_EQ(afe_lang_type(), -1);
  EXPECT_EQ(afe_release(), 0);
  EXPECT_FALSE(afe_loaded());
  EXPECT_EQ(ovfe::calls(), "exit");
  ASSERT_EQ(ovfe::script("exit 4"), 0);
  ASSERT_EQ(afe_load("a", "b", "c", ""), 0);
  EXPECT_EQ(afe_release(), -1);  // a failing exit still releases
  EXPECT_FALSE(afe_loaded());
}

TEST_F(AfeBinding, ExportMapsTheLoadResults) {
  const struct {
    const char* script;
    int32_t expected;
  } cases[] = {{"init 0", 0}, {"init 2", -2}, {"init 3", -3}, {"init 7", -1}, {"init -1", -1}, {"init -2", -1}};
  for (const auto& c : cases) {
    // Unloading first gives every case a fresh load, so the log must hold exactly one initialize
    // call. Answers 2 and 3 are negated and the other nonzero ones become -1; the library stays
    // loaded in each case.
    afe_unload();
    ASSERT_EQ(ovfe::script(c.script), 0);
    EXPECT_EQ(zel_load_asianocr("jap.dic", "b", "c", ""), c.expected) << c.script;
    EXPECT_TRUE(afe_loaded()) << c.script;
    EXPECT_EQ(ovfe::calls(), "init jap.dic");
  }
}

TEST_F(AfeBinding, RecognizeLinesPaths) {
  // No lines: answer 5, or success with zero lines.
  for (const char* script : {"segment 5", "segment 0 lines 0"}) {
    load(script);
    EXPECT_EQ(run(), 0) << script;
    EXPECT_EQ(lines_, 0);
    EXPECT_EQ(count_, 0);
    EXPECT_EQ(results_, nullptr);
  }
  // Failures of each step; none leaves a result block.
  for (const char* script : {"segment 4", "fail line 1\nchar 2 0 0 1 1 0x82A0:1", "fail post 0\nchar 0 0 0 1 1 1:1",
                             "fail post_last\nchar 0 0 0 1 1 1:1", "fail get_result\nchar 0 0 0 1 1 1:1"}) {
    load(script);
    EXPECT_EQ(run(), -1) << script;
    EXPECT_EQ(results_, nullptr) << script;
  }
  // The region and the line mode reach the recognizer.
  load("segment 0 lines 1");
  // Four set pixels at the start of row 2 show up as ink=4 in the log, proof that the image itself
  // was handed over.
  bits_[8 * 2] = 0xF0;
  ASSERT_EQ(run(), 0);
  afe_results_free(MovingAllocator::table(), results_);
  // The order matters: post follows each line, post_last runs once after the last line, and only
  // then are the results fetched, with the capacity of 4.
  EXPECT_EQ(ovfe::calls(), "init jap.dic;seg 64 30 0 0 63 29 300 0 ink=4;line 0;post 3;post_last 3;get 4");
}

TEST_F(AfeBinding, StopAfterTheFirstOfThreeLinesCollectsNothing) {
  load("char 0 0 0 5 5 0x82A0:4096\nchar 1 0 9 5 15 0x82A2:4096\nchar 2 0 19 5 25 0x82A4:4096");
  // Static because the callbacks capture nothing and could not reach a local vector otherwise. It
  // is cleared since its contents outlast one run of the test.
  static std::vector<int32_t> seen;
  seen.clear();
  auto stop = [](int32_t, int32_t done, int32_t) -> int32_t {
    seen.push_back(done);
    return -1;
  };
  // A stop answers 1, apart from success (0) and failure (-1). The log ends after the first line's
  // post: no post_last and no get.
  EXPECT_EQ(run(stop), 1);
  EXPECT_EQ(seen, std::vector<int32_t>{20});  // 10 + 30 rows / 3 lines
  EXPECT_EQ(ovfe::calls(), "init jap.dic;seg 64 30 0 0 63 29 300 0 ink=0;line 0;post 3");
  EXPECT_EQ(results_, nullptr);
  // Without a stop the progress runs over the three lines.
  auto go_on = [](int32_t, int32_t done, int32_t total) -> int32_t {
    seen.push_back(done * 1000 + total);
    return 0;
  };
  seen.clear();
  ASSERT_EQ(run(go_on), 0);
  // Each entry packs done and total: 20100 is 20 of 100. Three lines share 30 steps, so progress
  // goes 10 + 10, + 20, + 30.
  EXPECT_EQ(seen, (std::vector<int32_t>{20100, 30100, 40100}));
  EXPECT_EQ(count_, 3);
  afe_results_free(MovingAllocator::table(), results_);
}

TEST_F(AfeBinding, VerticalLinesAndClaimedCountsAreClamped) {
  // The recognizer claims 1000 records but writes two; the count must stop at the capacity. Mode 2
  // is reported as vertical.
  load("segment 0 mode 2\ncount 1000\nchar 0 1 2 3 4 0x82A0:4095 0x82A2:8192\nchar 1 5 6 7 8 0x82A2:0");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(vertical_, 1);
  EXPECT_EQ(lines_, 2);
  EXPECT_EQ(count_, 4);  // the capacity
  ASSERT_NE(results_, nullptr);
  // The records as the recognizer wrote them.
  int32_t n = 0;
  EXPECT_EQ(afe_result_alt_count(results_, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(afe_result_attr_bit1(results_), 1);
  int16_t x0, x1, y0, y1;
  afe_result_box(afe_result_next(afe_result_first(results_)), &x0, &x1, &y0, &y1);
  // Packs the four edges into one number. The script gives a box as left, top, right, bottom, so 5
  // 6 7 8 reads back as 5678.
  EXPECT_EQ(x0 * 1000 + y0 * 100 + x1 * 10 + y1, 5678);
  afe_results_free(MovingAllocator::table(), results_);
  // A negative claim becomes 0, and the run still succeeds.
  load("count -3\nchar 0 1 2 3 4 0x82A0:1");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(count_, 0);
  afe_results_free(MovingAllocator::table(), results_);
}

TEST_F(AfeBinding, ResultAccessors) {
  // Confidences come back divided by 4096: 0xFFFFF gives 255, 8192 gives 2 and 4095 gives 0.
  AsianResult rs[2] = {record(0x82A0, 2, 0xFFFFF), record(0xB1DB, 100, 4095)};
  UCOD code = 0;
  int32_t conf = -1, count = -1;
  load("lang 3");
  EXPECT_EQ(afe_result_next(afe_result_first(rs)), &rs[1]);
  EXPECT_EQ(afe_result_code(&rs[0], &code), 0);
  // Language type 3 reads the code as Shift-JIS: 0x82A0 is the hiragana U+3042.
  EXPECT_EQ(code, 0x3042);
  struct {
    // Index 2 equals the record's candidate count and -1 lies below the range, so both are
    // refused.
    int32_t k, rc, code, conf;
  } cases[] = {{0, 0, 0x3042, 255}, {1, 0, 0x3044, 2}, {2, -1, -1, -1}, {-1, -1, -1, -1}};
  for (const auto& c : cases) {
    code = 0xFFFF, conf = -1;
    EXPECT_EQ(afe_result_alternative(&rs[0], c.k, &code, &conf), c.rc) << c.k;
    if (c.rc != 0) continue;
    EXPECT_EQ(code, c.code) << c.k;
    EXPECT_EQ(conf, c.conf) << c.k;
  }
  // A candidate count past the five slots is clamped.
  EXPECT_EQ(afe_result_alt_count(&rs[1], &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(afe_result_alternative(&rs[1], 5, &code, &conf), -1);
  // The language type is asked for at conversion time, so a new script changes the result without
  // another load: 0xB1DB is now read as Korean and gives U+AE00.
  ASSERT_EQ(ovfe::script("lang 4"), 0);
  EXPECT_EQ(afe_result_alternative(&rs[1], 0, &code, &conf), 0);
  EXPECT_EQ(code, 0xAE00);
  EXPECT_EQ(conf, 0);
  ASSERT_EQ(ovfe::script("lang 0"), 0);  // not a language type: no conversion
  EXPECT_EQ(afe_result_code(&rs[0], &code), -1);
  EXPECT_EQ(afe_result_alternative(&rs[0], 0, &code, &conf), -1);
  // A negative candidate count is raised to 0 but is not an error.
  rs[1].alt_count = -2;
  EXPECT_EQ(afe_result_alt_count(&rs[1], &count), 0);
  EXPECT_EQ(count, 0);

  int16_t x0, x1, y0, y1;
  EXPECT_EQ(afe_result_box(&rs[0], &x0, &x1, &y0, &y1), 0);
  EXPECT_EQ(x0, 5);  // low 16 bits
  EXPECT_EQ(x1, 20);
  EXPECT_EQ(y0, 6);
  EXPECT_EQ(y1, 30);
  EXPECT_EQ(afe_result_attr_bit0(&rs[0]), 0);
  EXPECT_EQ(afe_result_attr_bit1(&rs[0]), 1);
  EXPECT_EQ(afe_result_attr_bit2(&rs[0]), 1);
}

}  // namespace
