#include "app/images/bilevel_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/images/raster_test_util.h"
#include "testing/missing.h"

namespace {

using namespace rtest;

PageBitmap* g_bm = nullptr;
int32_t g_format = kSaveDefault;
PageBitmap* current() { return g_bm; }
int32_t res() { return 200; }

class BilevelSave : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = make_page(1000, 80, 3);
    g_bm = pbm_create(200, page_.width, page_.rows, 0);
    for (int32_t r = 0; r < page_.rows; ++r) pbm_put_row(g_bm, r, page_.row(r));
    g_format = kSaveDefault;
    BilevelSaveHost host{current, &g_format, res, nullptr, nullptr};
    isave_set_host(&host);
  }
  void TearDown() override {
    pbm_destroy(g_bm);
    isave_set_host(nullptr);
    std::remove(file_.c_str());
  }
  Page page_;
  std::string file_ = temp_path("save");
};

TEST_F(BilevelSave, EachOfferedCodeReadsBack) {
  for (int32_t code : {kSaveTiffPackBits, kSaveTiffNone, kSavePcx, kSaveTiffG4}) {
    ASSERT_EQ(isave_save_bilevel(file_.c_str(), code), 0);
    ReadResult r = read_page(file_);
    ASSERT_EQ(r.open, 0) << code;
    EXPECT_TRUE(r.page == page_) << code;
    EXPECT_EQ(r.resolution, 200);
  }
}

TEST_F(BilevelSave, CodeZeroTakesTheSettings) {
  ASSERT_EQ(isave_save_bilevel(file_.c_str(), 0), 0);
  Bytes f = read_file(file_);
  ASSERT_GT(f.size(), 246u);
  EXPECT_EQ(f[0], 'I');
  g_format = kSavePcx;
  ASSERT_EQ(isave_save_bilevel(file_.c_str(), 0), 0);
  EXPECT_EQ(read_file(file_)[0], 0x0A);
  g_format = 258;  // a code that is not offered falls back to the default
  ASSERT_EQ(isave_save_bilevel(file_.c_str(), 0), 0);
  EXPECT_EQ(read_file(file_)[0], 'I');
}

TEST_F(BilevelSave, Refusals) {
  EXPECT_EQ(isave_save_bilevel(nullptr, 0), -4);  // no dialog here: as cancelled
  EXPECT_EQ(isave_save_bilevel("no/such/dir/x.tif", 0), -1);
  EXPECT_EQ(isave_save_bilevel(std::string(200, 'a').c_str(), 0), -1);
  pbm_destroy(g_bm);
  g_bm = nullptr;
  EXPECT_EQ(isave_save_bilevel(file_.c_str(), 0), -2);
}

#if !defined(_WIN32)
// A full disk: a small tmpfs when this runs as root, else /dev/full as a stream.
TEST_F(BilevelSave, FullDiskFailsAndLeavesNoFile) {
  Page big = make_page(2480, 300, 7);  // noisy enough to pass 64 KiB in every code
  PageBitmap* bm = pbm_create(300, big.width, big.rows, 0);
  for (int32_t r = 0; r < big.rows; ++r) pbm_put_row(bm, r, big.row(r));
  const std::string dir = "img_full_" + std::to_string(getpid());
  bool mounted = false;
  if (geteuid() == 0 && mkdir(dir.c_str(), 0700) == 0)
    mounted = std::system(("mount -t tmpfs -o size=64k tmpfs " + dir + " 2>/dev/null").c_str()) == 0;
  if (mounted) {
    // Fill it to the brim except for a few KiB.
    const std::string filler = dir + "/filler";
    write_file(filler, Bytes(56 * 1024, 1));
    for (int32_t code : {kSaveTiffNone, kSaveTiffPackBits, kSaveTiffG4, kSavePcx}) {
      const std::string p = dir + "/page.tif";
      EXPECT_EQ(isave_write_bilevel(bm, p.c_str(), code, 300), -1) << code;
      FILE* f = std::fopen(p.c_str(), "rb");
      EXPECT_EQ(f, nullptr) << code;
      if (f) std::fclose(f);
    }
    std::system(("umount " + dir).c_str());
  }
  rmdir(dir.c_str());
  // The writer alone on a stream that reports a full disk.
  // Only the device itself: opening the name for writing where it is missing would make a file.
  struct stat device;
  FILE* full = stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode) ? std::fopen("/dev/full", "wb") : nullptr;
  if (full) {
    std::vector<uint8_t> buffer(2000);
    RasterWriter* w = ras_writer_create(kRasTiff, kRasNone, {nullptr, nullptr}, buffer.data(), 2000, big.width,
                                        big.rows, 300, 300, full, alloc_fn, free_fn);
    if (w) {
      int32_t worst = 0;
      for (int32_t r = 0; r < big.rows; ++r) worst = std::min(worst, ras_writer_put_row(w, big.row(r), r));
      EXPECT_TRUE(worst < 0 || ras_writer_close(w) < 0);
      if (worst < 0) ras_writer_close(w);
    }
    std::fclose(full);
  }
  pbm_destroy(bm);
  if (!mounted) GLYPH_MISSING() << "no tmpfs (not root): only the failing stream was tried";
}
#endif

}  // namespace
