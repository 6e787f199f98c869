// Saves that fail midway leave the user's earlier file byte for byte as it was, and nothing
// beside it: a page image, a bilevel page, a layout and a copied output, each larger than a
// file-size limit, over a small earlier file. Natively the test sets the limit itself (the
// signal of a write past it ignored, so the write fails as on a full volume). The Windows
// build runs under the limit wine-run sets for the program alone (GLYPHORA_FSIZE_LIMIT_KB),
// one case a run (save_limit_check.sh): where the emulator lets the limit's signal end the
// program midway, the script checks the earlier file it leaves (in GLYPHORA_SAVE_LIMIT_DIR).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "app/images/bilevel_save.h"
#include "app/images/page_bitmap.h"
#include "app/zones/zone_file.h"
#include "app/zones/zone_test_util.h"
#include "platform/files/file_replace.h"
#include "platform/files/file_test_util.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/imaging_write.h"

namespace {

constexpr long kLimitBytes = 4096;  // every new file below is larger, every earlier one smaller
const std::string kEarlier = "the earlier file\n";

using filetest::read_all;
std::string folder() {
  const char* given = std::getenv("GLYPHORA_SAVE_LIMIT_DIR");
  return given ? std::string(given) + "/" : filetest::temp_folder();
}

class SaveLimit : public ztest::ZoneFixture {
 protected:
  void SetUp() override {
    ZoneFixture::SetUp();
#ifdef _WIN32
    if (!std::getenv("GLYPHORA_FSIZE_LIMIT_KB")) GTEST_SKIP() << "run without a file-size limit";
#else
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
#endif
    ZoneFixture::TearDown();
  }
  // A small earlier file at `name` in the temporary folder, then the limit.
  std::string earlier(const char* name) {
    const std::string path = folder() + name;
    {
      std::ofstream(path, std::ios::binary) << kEarlier;
    }
    EXPECT_EQ(read_all(path), kEarlier);
#ifndef _WIN32
    rlimit small = old_;
    small.rlim_cur = kLimitBytes;
    setrlimit(RLIMIT_FSIZE, &small);
#endif
    return path;
  }
  // The earlier file as it was, and no temporary file of the replacement left beside it.
  static void kept(const std::string& path) {
    EXPECT_EQ(read_all(path), kEarlier) << path;
    EXPECT_FALSE(filetest::temporary_left(path)) << path;
    // Driven from outside (save_limit_check.sh), the file stays for the driver to compare.
    if (!std::getenv("GLYPHORA_SAVE_LIMIT_DIR")) std::remove(path.c_str());
  }
#ifndef _WIN32
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
#endif
};

TEST_F(SaveLimit, APageImageThatCannotBeWrittenWholeKeepsTheEarlierFile) {
  KitBitmap bm{};
  ASSERT_GE(kit_create(&bm, 120, 60, 24, kKitTopDown), 0);  // 21600 bytes of pixels, uncompressed
  const std::string path = earlier("glyphora_limit_page.tif");
  EXPECT_EQ(kit_save_file(path.c_str(), &bm, kKitSaveTiff, 24, 0, nullptr), kKitWriteFailed);
  kit_free(&bm);
  kept(path);
}

TEST_F(SaveLimit, ABilevelPageThatCannotBeWrittenWholeKeepsTheEarlierFile) {
  PageBitmap* bm = pbm_create(300, 800, 100, 0);  // 10000 bytes uncompressed
  ASSERT_NE(bm, nullptr);
  std::vector<uint8_t> row(100);
  for (int32_t r = 0; r < 100; ++r) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 37 + r * 11);
    pbm_put_row(bm, r, row.data());
  }
  const std::string path = earlier("glyphora_limit_bilevel.tif");
  EXPECT_EQ(isave_write_bilevel(bm, path.c_str(), kSaveTiffNone, 300), -1);
  pbm_destroy(bm);
  kept(path);
}

TEST_F(SaveLimit, ALayoutThatCannotBeWrittenWholeKeepsTheEarlierFile) {
  for (int k = 0; k < 250; ++k) add({int16_t(20 + 3 * k), 0, int16_t(21 + 3 * k), 2});
  const std::string path = earlier("glyphora_limit_layout.wdw");
  EXPECT_EQ(zf_save_text(path.c_str()), -1);
  kept(path);
}

TEST_F(SaveLimit, AnOutputCopyThatCannotBeWrittenWholeKeepsTheEarlierFile) {
  const char* source = std::getenv("GLYPHORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
#ifdef _WIN32
  const std::string sample = std::string("Z:") + source + "/samples/page.tif";
#else
  const std::string sample = std::string(source) + "/samples/page.tif";
#endif
  ASSERT_GT(read_all(sample).size(), size_t(kLimitBytes));
  const std::string path = earlier("glyphora_limit_output.txt");
  EXPECT_FALSE(file_replace_copy(sample, path));
  kept(path);
}

}  // namespace
