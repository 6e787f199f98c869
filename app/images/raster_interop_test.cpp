// Independent readers and writers agree with ours: files made by libtiff's and netpbm's
// tools read the same in our reader as in libtiff, and our files read the same in them.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>

#include "app/images/raster_test_util.h"
#include "testing/missing.h"

namespace {

using namespace rtest;

// The shell looks the tool up on PATH, and an exit status of 0 means it was found. The name goes
// into the command unquoted, so it has to be a plain word.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns 0 only when the shell reports success: for commands joined by && every one must succeed,
// while a pipe counts its last command alone. The redirect lands on the last command of the line.
int run(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()); }

// No bits are converted: a P4 body has 1 for black and rows padded to whole bytes, which is how a
// Page holds them, so the bytes are appended as they are.
void write_pbm(const std::string& path, const Page& p) {
  std::string head = "P4\n" + std::to_string(p.width) + " " + std::to_string(p.rows) + "\n";
  Bytes b(head.begin(), head.end());
  b.insert(b.end(), p.bits.begin(), p.bits.end());
  write_file(path, b);
}

// A PBM (P4) file as a page; netpbm's 1 is black like ours.
Page read_pbm(const std::string& path) {
  Bytes b = read_file(path);
  Page p;
  size_t i = 0;
  // Skips white space and comments up to the end of their line, then takes bytes up to the next
  // white space. That closing byte stays unread, which the step to the raster data below depends
  // on.
  auto token = [&]() {
    while (i < b.size() && (isspace(b[i]) || b[i] == '#')) {
      if (b[i] == '#') while (i < b.size() && b[i] != '\n') ++i;
      else ++i;
    }
    std::string t;
    while (i < b.size() && !isspace(b[i])) t += char(b[i++]);
    return t;
  };
  // A page left empty by an early return makes the caller's comparison fail, so no separate error
  // is needed.
  if (token() != "P4") return p;
  p.width = std::stoi(token());
  p.rows = std::stoi(token());
  // Exactly one white space byte divides the header from the pixels. Skipping more would eat pixel
  // bytes that happen to have the value of a space or newline.
  ++i;
  p.bits.assign(b.begin() + long(i), b.end());
  // A short file is filled up with white and a long one trimmed, so the comparison with another
  // page works on the expected number of bytes.
  p.bits.resize(size_t(p.bpr()) * size_t(p.rows));
  return p;
}

// The page as libtiff decodes it (directory `dir`), 1 black.
Page libtiff_page(const std::string& path, int dir = 0) {
  Page p;
  // The handler is global to libtiff, so warnings stay off for the rest of the process.
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return p;
  if (TIFFSetDirectory(t, uint16_t(dir))) {
    uint32_t w = 0, h = 0;
    uint16_t photometric = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
    p.width = int32_t(w);
    p.rows = int32_t(h);
    p.bits.assign(size_t(p.bpr()) * h, 0);
    Bytes line(size_t(TIFFScanlineSize(t)) + 8);
    for (uint32_t r = 0; r < h; ++r) {
      // The page is cut at the first row that fails, so a partly decoded file cannot equal the
      // full page.
      if (TIFFReadScanline(t, line.data(), r, 0) < 0) { p.rows = int32_t(r); break; }
      // With photometric 1 a set bit is white, so the row is flipped to the 1 black convention of
      // Page.
      for (int32_t i = 0; i < p.bpr(); ++i) p.row(int32_t(r))[i] = photometric == 1 ? uint8_t(~line[size_t(i)]) : line[size_t(i)];
      // Clears the bits after the last pixel, which the flip may have set and which would spoil a
      // bytewise comparison. For width 1203 the remainder is 3 and the mask 0xE0 keeps the top
      // three bits.
      if (p.width % 8) p.row(int32_t(r))[p.bpr() - 1] &= uint8_t(0xFF << (8 - p.width % 8));
    }
  }
  TIFFClose(t);
  return p;
}

// Fixture that needs the netpbm and libtiff tools and removes the files its tests made.
class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("pnmtotiff") || !have("tiffcp")) GLYPH_MISSING() << "netpbm or libtiff tools missing";
  }
  void TearDown() override {
    for (auto& p : made_) std::remove(p.c_str());
  }
  // The name is noted before the file exists, so the file is removed even when a test stops
  // halfway. Asking twice for one name is allowed: the second removal fails and its result is
  // ignored.
  std::string path(const std::string& name) {
    made_.push_back(temp_path(name));
    return made_.back();
  }
  std::vector<std::string> made_;
};

// Checks in two steps: libtiff must first find the original page in the tool's file, and only then
// is our reader compared with libtiff. A failure of the first step therefore points at the tool
// and not at our reader.
TEST_F(Interop, ToolTiffsReadAsLibtiffReadsThem) {
  Page page = make_page(1203, 157, 21);
  const std::string pbm = path("src.pbm");
  write_pbm(pbm, page);
  const std::string a = path("a.tif"), b = path("b.tif");
  // Every command ends with its result in b, with a as the stage between when tiffcp has to change
  // strips, byte order or bit order. The strip sizes leave a short last strip: 157 rows by 7 make
  // 22 full strips and one of 3 rows.
  struct Case { const char* what; std::string make; } cases[] = {
      {"none", "pnmtotiff -none " + pbm + " > " + b},
      {"packbits", "pnmtotiff -packbits " + pbm + " > " + b},
      {"g4", "pnmtotiff -g4 " + pbm + " > " + b},
      {"minisblack g4", "pnmtotiff -g4 -minisblack " + pbm + " > " + b},
      {"none strips", "pnmtotiff -none " + pbm + " > " + a + " && tiffcp -c none -r 7 " + a + " " + b},
      {"packbits strips", "pnmtotiff -none " + pbm + " > " + a + " && tiffcp -c packbits -r 5 " + a + " " + b},
      {"g4 strips", "pnmtotiff -none " + pbm + " > " + a + " && tiffcp -c g4 -r 16 " + a + " " + b},
      {"g4 big-endian", "pnmtotiff -g4 " + pbm + " > " + a + " && tiffcp -B " + a + " " + b},
      {"packbits big-endian", "pnmtotiff -packbits " + pbm + " > " + a + " && tiffcp -B -r 3 " + a + " " + b},
      {"g4 fill order 2", "pnmtotiff -g4 " + pbm + " > " + a + " && tiffcp -f lsb2msb " + a + " " + b},
      {"none fill order 2", "pnmtotiff -none " + pbm + " > " + a + " && tiffcp -f lsb2msb -r 9 " + a + " " + b},
      {"one row per strip", "pnmtotiff -none " + pbm + " > " + a + " && tiffcp -c packbits -r 1 " + a + " " + b},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.make), 0) << c.what;
    Page theirs = libtiff_page(b);
    ASSERT_TRUE(theirs == page) << c.what;
    ReadResult ours = read_page(b);
    ASSERT_EQ(ours.open, 0) << c.what;
    EXPECT_TRUE(ours.page == theirs) << c.what;
  }
  // Several pages: the second one by selection; a thumbnail first is passed over.
  Page other = make_page(300, 40, 5);
  // The two pages differ in size and content, so a wrong choice of directory cannot pass
  // unnoticed. Here a is written again, as G4, and the refusals below convert from it.
  const std::string pbm2 = path("two.pbm"), c2 = path("c.tif"), multi = path("m.tif");
  write_pbm(pbm2, other);
  ASSERT_EQ(run("pnmtotiff -g4 " + pbm2 + " > " + c2 + " && pnmtotiff -g4 " + pbm + " > " + a + " && tiffcp " +
                c2 + " " + a + " " + multi),
            0);
  EXPECT_TRUE(read_page(multi).page == other);
  EXPECT_TRUE(read_page(multi, 1).page == page);
  // Sets tag 254 of the first directory to 1, which marks it as a reduced image. The default
  // choice then moves on to the second page, while asking for page 0 by number still gives the
  // first.
  ASSERT_EQ(run("tiffset -d 0 -s 254 1 " + multi), 0);
  EXPECT_TRUE(read_page(multi).page == page);
  EXPECT_TRUE(read_page(multi, 0).page == other);
  // Group 3 and LZW are refused, 8-bit images too.
  for (const std::string& opt : {std::string("-c g3:1d"), std::string("-c g3:2d"), std::string("-c lzw")}) {
    ASSERT_EQ(run("tiffcp " + opt + " " + a + " " + b), 0);
    EXPECT_EQ(read_page(b).open, -830) << opt;
  }
  // A grey ramp of 8 bits per pixel is stored without compression, so it is the depth that is
  // refused, with -805 instead of the -830 for a compression.
  ASSERT_EQ(run("pgmramp -lr 64 8 | pnmtotiff -none > " + b), 0);
  EXPECT_EQ(read_page(b).open, -805);
}

TEST_F(Interop, OurTiffsReadInLibtiff) {
  // Both widths end inside a byte: 13 pixels leave three unused bits and 2550 leave two, so stray
  // padding bits from the writer would show in the comparison.
  for (int32_t width : {13, 2550}) {
    Page page = make_page(width, 90, uint32_t(width));
    for (int32_t comp : {kRasNone, kRasPackBits, kRasG4}) {
      const std::string f = path("ours.tif");
      ASSERT_EQ(write_page(f, page, kRasTiff, comp), 0);
      EXPECT_TRUE(libtiff_page(f) == page) << width << "/" << comp;
      const std::string pbm = path("ours.pbm");
      ASSERT_EQ(run("tifftopnm " + f + " > " + pbm), 0);
      EXPECT_TRUE(read_pbm(pbm) == page) << width << "/" << comp;
    }
  }
}

// Widths 8, 9, 77 and 640 take 1, 2, 10 and 80 bytes, so formats that round rows up to 2 or 4
// bytes are tried with and without padding.
TEST_F(Interop, PcxBmpSunBothWays) {
  if (!have("ppmtopcx") || !have("ppmtobmp") || !have("pnmtorast")) GLYPH_MISSING() << "netpbm (ppmtopcx, ppmtobmp, pnmtorast)";
  for (int32_t width : {8, 9, 77, 640}) {
    Page page = make_page(width, 33, uint32_t(width) + 7);
    const std::string pbm = path("p.pbm"), f = path("f"), back = path("back.pbm");
    write_pbm(pbm, page);
    for (const std::string& tool : {std::string("ppmtopcx"), std::string("ppmtobmp -bpp=1"),
                                    std::string("ppmtobmp -os2 -bpp=1"), std::string("pnmtorast -standard")}) {
      ASSERT_EQ(run(tool + " " + pbm + " > " + f), 0) << tool;
      ReadResult r = read_page(f);
      ASSERT_EQ(r.open, 0) << tool << " " << width;
      // The Sun raster writer of netpbm drops pixels of widths not a multiple of 8 on
      // some versions: compare with its own reader there.
      Page want = page;
      // True when the command begins with pnmtorast, options aside.
      if (tool.rfind("pnmtorast", 0) == 0) {
        ASSERT_EQ(run("rasttopnm " + f + " > " + back), 0);
        want = read_pbm(back);
      }
      EXPECT_TRUE(r.page == want) << tool << " " << width;
    }
    // Run-length Sun raster (type 2) is refused.
    ASSERT_EQ(run("pnmtorast " + pbm + " > " + f), 0);
    EXPECT_EQ(read_page(f).open, -805);
    // Ours in netpbm.
    ASSERT_EQ(write_page(f, page, kRasPcx, kRasPcxRle), 0);
    // The threshold step turns the grey values into plain black and white without dithering, so
    // the page comes back bit for bit.
    ASSERT_EQ(run("pcxtoppm " + f + " | ppmtopgm | pgmtopbm -threshold > " + back), 0);
    EXPECT_TRUE(read_pbm(back) == page) << "pcx " << width;
    ASSERT_EQ(write_page(f, page, kRasSun, kRasNone), 0);
    ASSERT_EQ(run("rasttopnm " + f + " > " + back), 0);
    EXPECT_TRUE(read_pbm(back) == page) << "sun " << width;
  }
}

// Runs real scanned pages through three comparisons: our reader against libtiff, then our G4 copy
// of the page read by libtiff and by our own reader.
TEST_F(Interop, CorpusPagesRoundTrip) {
  const char* src = std::getenv("GLYPHORA_SOURCE_DIR");
  const std::string dir = std::string(src ? src : ".") + "/../shared/corpus";
  std::vector<std::string> pages;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // Takes names of seven characters such as p01.tif: a p, two characters and the ending.
      if (n.size() == 7 && n[0] == 'p' && n.substr(3) == ".tif") pages.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  if (pages.empty()) GLYPH_MISSING() << "no corpus at " << dir;
  // The order in which a directory is listed is not fixed, so sorting keeps the first failure the
  // same from run to run.
  std::sort(pages.begin(), pages.end());
  for (const auto& p : pages) {
    Page theirs = libtiff_page(p);
    ReadResult ours = read_page(p);
    ASSERT_EQ(ours.open, 0) << p;
    ASSERT_TRUE(ours.page == theirs) << p;
    const std::string f = path("corpus.tif");
    // The copy keeps the resolution that was read and goes to the same temporary name for each
    // page, replacing the previous one.
    ASSERT_EQ(write_page(f, ours.page, kRasTiff, kRasG4, ours.resolution), 0);
    EXPECT_TRUE(libtiff_page(f) == theirs) << p;
    EXPECT_TRUE(read_page(f).page == theirs) << p;
  }
}

}  // namespace
