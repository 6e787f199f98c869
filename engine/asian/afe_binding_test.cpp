// The Asian recognizer's binding against a scripted library put in place of the platform's:
// refusals (no library, a missing entry point), the wrappers while nothing is loaded, the
// line-by-line run (no lines, stop, failures, clamped counts) and the result accessors.
#include "engine/asian/afe_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/testing/moving_allocator.h"
#include "engine/zelcore.h"

namespace {

using zeltest::MovingAllocator;

// What the scripted library does; the entry points read it.
struct Script {
  bool opens = true;
  std::string missing;  // an entry point the library lacks
  int32_t init_result = 0;
  int32_t seg_result = 0;
  int32_t seg_mode = 0;
  int32_t lines = 3;
  int32_t line_fails_at = -1;
  int32_t count = 0;  // the result count the library claims
  std::vector<AsianResult> records;
  int32_t lang = 3;
  std::vector<std::string> calls;
  int32_t closes = 0;
};
Script g;

int32_t fake_init(const char* a, const char*, const char*, const char*) {
  g.calls.push_back(std::string("init ") + a);
  return g.init_result;
}
int32_t fake_seg(int32_t* mode, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 int32_t* count) {
  g.calls.push_back("seg");
  *mode = g.seg_mode;
  *count = g.lines;
  return g.seg_result;
}
int32_t fake_line(int32_t i) {
  g.calls.push_back("line " + std::to_string(i));
  return i == g.line_fails_at ? 7 : 0;
}
int32_t fake_post(int32_t v) { return v == 3 ? 0 : 9; }
int32_t fake_post_last(int32_t v) {
  g.calls.push_back("post_last");
  return v == 3 ? 0 : 9;
}
int32_t fake_get(int32_t capacity, int32_t* count, AsianResult* out) {
  g.calls.push_back("get");
  const size_t n = std::min<size_t>(g.records.size(), static_cast<size_t>(capacity));
  if (n) std::memcpy(out, g.records.data(), n * sizeof(AsianResult));
  *count = g.count;
  return 0;
}
int32_t fake_exit() {
  g.calls.push_back("exit");
  return 0;
}
int32_t fake_lang() { return g.lang; }

int g_library_token;
void* fake_open() { return g.opens ? &g_library_token : nullptr; }
AfeProc fake_symbol(void*, const char* name) {
  if (g.missing == name) return nullptr;
  const struct {
    const char* name;
    AfeProc fn;
  } table[] = {
      {"ov_fe_ocr_initialize", reinterpret_cast<AfeProc>(fake_init)},
      {"ov_fe_ocr_linesegment", reinterpret_cast<AfeProc>(fake_seg)},
      {"ov_fe_ocr_1line", reinterpret_cast<AfeProc>(fake_line)},
      {"ov_fe_ocr_post", reinterpret_cast<AfeProc>(fake_post)},
      {"ov_fe_ocr_post_last", reinterpret_cast<AfeProc>(fake_post_last)},
      {"ov_fe_ocr_get_result", reinterpret_cast<AfeProc>(fake_get)},
      {"ov_fe_ocr_exit", reinterpret_cast<AfeProc>(fake_exit)},
      {"ov_fe_get_lang_type", reinterpret_cast<AfeProc>(fake_lang)},
  };
  for (const auto& e : table)
    if (std::strcmp(e.name, name) == 0) return e.fn;
  return nullptr;
}
void fake_close(void*) { ++g.closes; }
const AfeLibraryOps kFake = {fake_open, fake_symbol, fake_close};

class AfeBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    g = Script{};
    MovingAllocator::reset();
    previous_ = afe_set_library_ops(&kFake);
  }
  void TearDown() override {
    afe_unload();
    afe_set_library_ops(previous_);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  }
  int32_t run(ProgressCallback progress = nullptr) {
    static const uint8_t bits[8 * 30] = {};
    return afe_recognize_lines(MovingAllocator::table(), progress, 10, 100, bits, 64, 30, 0, 0, 63, 29, 300, 0,
                               &vertical_, &lines_, 4, &count_, &results_);
  }
  const AfeLibraryOps* previous_ = nullptr;
  int32_t vertical_ = -7, lines_ = -7, count_ = -7;
  AsianResult* results_ = reinterpret_cast<AsianResult*>(&g_library_token);
};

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

TEST_F(AfeBinding, NothingLoadedDeclinesEverything) {
  g.opens = false;
  EXPECT_EQ(afe_load("a", "b", "c", ""), -1);
  EXPECT_FALSE(afe_loaded());
  int32_t mode = 0, count = 0;
  EXPECT_EQ(afe_linesegment(&mode, nullptr, 8, 8, 0, 0, 7, 7, 300, &count), 1);
  EXPECT_EQ(afe_one_line(0), 1);
  EXPECT_EQ(afe_post(3), 1);
  EXPECT_EQ(afe_post_last(3), 1);
  EXPECT_EQ(afe_get_result(1, &count, nullptr), 1);
  EXPECT_EQ(afe_get_lang_type(), 1);
  EXPECT_EQ(afe_lang_type(), -1);  // never taken for Simplified Chinese
  EXPECT_EQ(afe_unload(), 1);
  EXPECT_EQ(afe_release(), -1);
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(results_, nullptr);
  // The platform's own library is absent here as well.
  afe_set_library_ops(nullptr);
  EXPECT_EQ(afe_load("a", "b", "c", ""), -1);
  EXPECT_FALSE(afe_loaded());
}

TEST_F(AfeBinding, MissingEntryPointReleasesTheLibrary) {
  for (const char* name : {"ov_fe_get_lang_type", "ov_fe_ocr_initialize", "ov_fe_ocr_exit"}) {
    g = Script{};
    g.missing = name;
    EXPECT_EQ(afe_load("a", "b", "c", ""), -2) << name;
    EXPECT_FALSE(afe_loaded());
    EXPECT_EQ(g.closes, 1);
    EXPECT_TRUE(g.calls.empty());  // initialize never ran
    EXPECT_EQ(afe_one_line(0), 1);
  }
}

TEST_F(AfeBinding, LoadAnswersInitializeAndKeepsTheLibrary) {
  g.init_result = 3;
  EXPECT_EQ(afe_load("jap", "b", "c", ""), 3);
  EXPECT_TRUE(afe_loaded());
  g.init_result = 0;
  g.lang = 4;
  EXPECT_EQ(afe_load("kor", "b", "c", ""), 0);  // reuses the handle, initializes again
  EXPECT_EQ(afe_lang_type(), 4);
  g.lang = 9;
  EXPECT_EQ(afe_lang_type(), -1);
  EXPECT_EQ(afe_release(), 0);
  EXPECT_FALSE(afe_loaded());
  EXPECT_EQ(g.closes, 1);
  EXPECT_EQ(g.calls, (std::vector<std::string>{"init jap", "init kor", "exit"}));
}

TEST_F(AfeBinding, ExportMapsTheLoadResults) {
  struct {
    bool opens;
    const char* missing;
    int32_t init, expected;
  } cases[] = {{true, "", 0, 0},   {true, "", 2, -2},  {true, "", 3, -3}, {true, "", 7, -1},
               {true, "", -1, -1}, {false, "", 0, -4}, {true, "ov_fe_ocr_post", 0, -5}};
  for (const auto& c : cases) {
    afe_unload();
    g = Script{};
    g.opens = c.opens, g.missing = c.missing, g.init_result = c.init;
    EXPECT_EQ(zel_load_asianocr("a", "b", "c", ""), c.expected) << c.init << " " << c.missing;
    EXPECT_EQ(afe_loaded(), c.expected > -4);
  }
}

TEST_F(AfeBinding, RecognizeLinesPaths) {
  ASSERT_EQ(afe_load("a", "b", "c", ""), 0);
  // No lines: result 5, or success with zero lines.
  for (const int32_t seg : {5, 0}) {
    g.seg_result = seg;
    g.lines = 0;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(lines_, 0);
    EXPECT_EQ(count_, 0);
    EXPECT_EQ(results_, nullptr);
  }
  g = Script{};
  g.seg_result = 4;
  EXPECT_EQ(run(), -1);
  g = Script{};
  g.line_fails_at = 1;
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(results_, nullptr);

  // A stop after the first of three lines: nothing collected.
  g = Script{};
  static std::vector<int32_t> seen;
  seen.clear();
  auto stop = [](int32_t, int32_t done, int32_t) -> int32_t {
    seen.push_back(done);
    return -1;
  };
  EXPECT_EQ(run(stop), 1);
  EXPECT_EQ(seen, std::vector<int32_t>{20});  // 10 + 30 rows / 3 lines
  EXPECT_EQ(g.calls, (std::vector<std::string>{"seg", "line 0"}));
  EXPECT_EQ(results_, nullptr);

  // Vertical lines; a claimed count beyond the capacity is clamped.
  g = Script{};
  g.seg_mode = 2;
  g.records = {record(0x82A0, 2, 4095), record(0x82A2, 1, 0)};
  g.count = 1000;
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(vertical_, 1);
  EXPECT_EQ(lines_, 3);
  EXPECT_EQ(count_, 4);
  ASSERT_NE(results_, nullptr);
  g.count = -3;
  afe_results_free(MovingAllocator::table(), results_);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(count_, 0);
  afe_results_free(MovingAllocator::table(), results_);
}

TEST_F(AfeBinding, ResultAccessors) {
  AsianResult rs[2] = {record(0x82A0, 2, 0xFFFFF), record(0xB1DB, 100, 4095)};
  UCOD code = 0;
  int32_t conf = -1, count = -1;
  // No language type: no conversion.
  EXPECT_EQ(afe_result_code(&rs[0], &code), -1);
  EXPECT_EQ(afe_result_alternative(&rs[0], 0, &code, &conf), -1);

  ASSERT_EQ(afe_load("a", "b", "c", ""), 0);  // Japanese
  EXPECT_EQ(afe_result_next(afe_result_first(rs)), &rs[1]);
  EXPECT_EQ(afe_result_code(&rs[0], &code), 0);
  EXPECT_EQ(code, 0x3042);
  struct {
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
  g.lang = 4;
  EXPECT_EQ(afe_result_alternative(&rs[1], 0, &code, &conf), 0);
  EXPECT_EQ(code, 0xAE00);
  EXPECT_EQ(conf, 0);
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
