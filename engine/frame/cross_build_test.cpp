// The engine's data files across the three builds (native, 32-bit and 64-bit Windows): each
// build writes the same files from the same inputs, and reads them to the same results.
//
// Method: tools/test-all gives the three test runs one empty folder (GLYPHORA_INTEROP_DIR).
// Each build publishes there, under its own name, the files it wrote and what it read from
// them; a later build compares its own with every earlier build's, byte for byte, and reads
// the earlier builds' files itself. Where the builds write identical bytes, each build reading
// its own file is each build reading the others'. Run alone (no folder), a build checks only
// its own round trip.
//
//   classifier data  the writer's bytes for a small fixture; the generated Latin data (made by
//                    the native generator) read and used to classify a fixed set of glyph
//                    images: every alternative, score and extent
//   bank files       a populated glyph bank saved, loaded and saved again
//   decision data    joins here once the decision stage reads its files (write its bytes and
//                    what a load gives, as the two tests above do)
//   a whole page     joins here once recognition reads pages: the result stream of one page
//                    image from zelcore.dll in both Windows builds and from the native engine
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/classifier/classdata_testing.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_params.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"

namespace {

namespace fs = std::filesystem;

const char* build_name() {
#if defined(_WIN64)
  return "win64";
#elif defined(_WIN32)
  return "win32";
#else
  return "native";
#endif
}

std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder of this test run's three builds, or empty when the run has none.
fs::path interop_root() {
  const char* d = std::getenv("GLYPHORA_INTEROP_DIR");
  return d && *d ? fs::path(d) : fs::path();
}

// Publishes this build's bytes under `name` and answers what earlier builds published there.
std::vector<std::pair<std::string, std::vector<uint8_t>>> exchange(const std::string& name,
                                                                   const std::vector<uint8_t>& ours) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> peers;
  const fs::path root = interop_root();
  if (root.empty()) return peers;
  std::error_code ec;
  fs::create_directories(root / build_name(), ec);
  EXPECT_FALSE(ec) << "cannot make " << (root / build_name()).string();
  {
    std::ofstream out(root / build_name() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(ours.data()), static_cast<std::streamsize>(ours.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << name;
  }
  for (const char* peer : {"native", "win32", "win64"}) {
    if (std::strcmp(peer, build_name()) == 0 || !fs::exists(root / peer / name)) continue;
    peers.emplace_back(peer, read_bytes(root / peer / name));
  }
  return peers;
}

void note_peers(size_t n) {
  if (interop_root().empty())
    std::printf("  (GLYPHORA_INTEROP_DIR unset: no other build to compare with)\n");
  else if (n == 0)
    std::printf("  (first build of this run: published for the others)\n");
}

}  // namespace

// The Latin data as this build ships it: zelcore.dll's resource in the Windows builds
// (cross_build_win32.cpp), the generator's file natively.
std::vector<uint8_t> shipped_latin_data();
#if !defined(_WIN32)
std::vector<uint8_t> shipped_latin_data() { return read_bytes(GLYPHORA_LATIN_OCR); }
#endif

namespace {

void put32(std::vector<uint8_t>* out, int32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
}

// --- bank files ---------------------------------------------------------------------------

class CrossBuildBank : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::MovingAllocator::reset();
    banktest::start(zeltest::MovingAllocator::table());
  }
  void TearDown() override {
    for (GlyphBankSet* s : sets_) bank_set_destroy(zeltest::MovingAllocator::table(), s);
    EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), 0);
    bank_host_install(nullptr);
  }
  GlyphBankSet* make_set() {
    GlyphBankSet* s = bank_set_create(zeltest::MovingAllocator::table());
    EXPECT_NE(s, nullptr);
    sets_.push_back(s);
    return s;
  }
  // Loads `bytes` into a new bank and saves it again: the bytes this build writes back.
  std::vector<uint8_t> reload(const std::vector<uint8_t>& bytes) {
    banktest::MemFiles::files()["in.bnk"] = bytes;
    GlyphBankSet* s = make_set();
    EXPECT_EQ(bank_set_load(s, "in.bnk"), 0);
    EXPECT_EQ(bank_set_save(s, "out.bnk"), 0);
    return banktest::MemFiles::files()["out.bnk"];
  }
  zeltest::ErrorCapture errors_;
  std::vector<GlyphBankSet*> sets_;
};

TEST_F(CrossBuildBank, SavedBankIsTheSameFileInEveryBuild) {
  GlyphBankSet* a = make_set();
  ASSERT_EQ(banktest::add_entry(a->banks, 0, 14, 9, {u"a", u"o"}, 1), 0);
  ASSERT_EQ(banktest::add_entry(a->banks, 0, 20, 40, {u"fi"}, 2), 1);
  ASSERT_EQ(banktest::add_entry(a->banks, 0, 6, 3, {}, 3), 2);
  ASSERT_EQ(banktest::build_index(a->banks, 0), 0);
  // The one field a build may not write alike: the bank's creation time.
  bank_put_u32(bank_param_lock(a->banks, 0), 12345);
  bank_param_unlock(a->banks, 0);
  ASSERT_EQ(bank_set_save(a, "shapes.bnk"), 0);
  const std::vector<uint8_t> ours = banktest::MemFiles::files()["shapes.bnk"];
  ASSERT_GT(ours.size(), 12u);
  EXPECT_EQ(reload(ours), ours) << "this build reads back what it wrote";

  const auto peers = exchange("shapes.bnk", ours);
  for (const auto& p : peers) {
    SCOPED_TRACE(std::string("written by ") + p.first);
    EXPECT_EQ(p.second, ours) << "the builds write different bank files";
    EXPECT_EQ(reload(p.second), p.second) << "this build reads the other's file differently";
  }
  note_peers(peers.size());
  EXPECT_TRUE(errors_.reports().empty());
}

// --- classifier data ----------------------------------------------------------------------

// A glyph image drawn with integer arithmetic only, so that every build draws the same one.
struct Img {
  int32_t h, w;
  std::vector<uint8_t> px;  // 1 ink
  Img(int32_t rows, int32_t cols) : h(rows), w(cols), px(static_cast<size_t>(rows * cols), 0) {}
  void set(int32_t y, int32_t x) {
    if (y >= 0 && y < h && x >= 0 && x < w) px[static_cast<size_t>(y * w + x)] = 1;
  }
  std::vector<uint32_t> bits() const {
    const int32_t words = (w + 31) / 32;
    std::vector<uint32_t> b(static_cast<size_t>(h * words + 1), 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (px[static_cast<size_t>(y * w + x)]) b[static_cast<size_t>(y * words + x / 32)] |= 0x80000000u >> (x % 32);
    return b;
  }
  std::vector<uint8_t> grey() const {
    std::vector<uint8_t> g(px.size());
    for (size_t i = 0; i < px.size(); ++i) g[i] = px[i] ? static_cast<uint8_t>(20 + i % 60) : static_cast<uint8_t>(230 - i % 40);
    return g;
  }
};

// Ring (cut open on the right when `open`), bar, two posts, a diagonal stroke, and a cross:
// shapes the Latin data reads as o, c, l, n- or u-like, slashes and x, at many sizes.
Img shape(int32_t kind, int32_t h, int32_t w) {
  Img im(h, w);
  const int64_t rh = h / 2, rw = w / 2, th = h / 2 - h / 6, tw = w / 2 - w / 5;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t dy = 2 * y - (h - 1), dx = 2 * x - (w - 1);
      const bool outer = dy * dy * rw * rw + dx * dx * rh * rh <= 4 * rh * rh * rw * rw;
      const bool inner = dy * dy * tw * tw + dx * dx * th * th <= 4 * th * th * tw * tw;
      switch (kind) {
        case 0: if (outer && !inner) im.set(y, x); break;
        case 1: if (outer && !inner && !(2 * x > w && 3 * y > h && 3 * y < 2 * h)) im.set(y, x); break;
        case 2: if (x >= w / 3 && x < w - w / 3) im.set(y, x); break;
        case 3: if (x < w / 4 || x >= w - w / 4 || y < h / 6) im.set(y, x); break;
        case 4: if (std::abs(x * h - (h - 1 - y) * w) <= h * (w / 6 + 1)) im.set(y, x); break;
        default: if (std::abs(x * h - y * w) <= h * (w / 6 + 1) || std::abs(x * h - (h - 1 - y) * w) <= h * (w / 6 + 1)) im.set(y, x);
      }
    }
  return im;
}

// Every answer of the classifier for every image, grey and bits, as bytes.
std::vector<uint8_t> readings(ClassifierData* data) {
  std::vector<uint8_t> out;
  for (int32_t kind = 0; kind < 6; ++kind)
    for (int32_t h : {9, 16, 23, 30, 41, 58})
      for (int32_t w : {h * 2 / 3, h, h * 3 / 2}) {
        const Img im = shape(kind, h, w);
        const std::vector<uint32_t> b = im.bits();
        const std::vector<uint8_t> g = im.grey();
        for (int grey = 0; grey < 2; ++grey) {
          GlyphClassRequest q = cls_isolated_glyph_request();
          GlyphResult r;
          std::memset(&r, 0, sizeof(r));
          int32_t oh = 0;
          const int32_t rc = grey ? cls_classify_glyph(data, &q, 30, 24, g.data(), b.data(), h, w, &r, &oh)
                                  : cls_classify_glyph_bits(data, &q, 30, 24, 0, 0, b.data(), h, w, &r);
          put32(&out, rc);
          put32(&out, oh);
          put32(&out, r.count);
          for (int32_t i = 0; i < r.count && i < kResultAlts; ++i) {
            for (const UCOD* t = r.text + r.offset[i]; *t; ++t) put32(&out, *t);
            put32(&out, -1);
            put32(&out, r.score[i]);
            put32(&out, r.style_a[i]);
            put32(&out, r.style_b[i]);
            put32(&out, r.extent[i]);
          }
        }
      }
  return out;
}

class CrossBuildClassifier : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::MovingAllocator::reset();
    cd_set_cells(zeltest::MovingAllocator::table());
  }
  void TearDown() override {
    cs_set_char_filter(nullptr);
    EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), 0);
    cd_set_cells(nullptr);
  }
};

TEST_F(CrossBuildClassifier, WriterMakesTheSameFileInEveryBuild) {
  classdata::File f;
  classdata::Section main;
  main.glyphs = {cdtest::glyph("o", {".###.", "#...#", "#...#", ".###."}),
                 cdtest::glyph("l", {"..#..", "..#..", "..#..", "..#.."}, 3)};
  classdata::Section pairs;
  pairs.pairs = true;
  pairs.glyphs = {cdtest::glyph("7", {"###", "..#"}), cdtest::glyph("7", {"###", "###"})};
  classdata::Section marks;
  marks.kind_flags = 4;
  marks.glyphs = {cdtest::glyph(":", {"#", ".", "#"}), cdtest::glyph("'", {"#", "#", "."})};
  f.sections = {main, pairs, marks};
  f.trailer = cdtest::trailer(1, 0, 3);
  const std::vector<uint8_t> ours = cdtest::bytes_of(f);
  ClassifierData* d = cdtest::MemoryHost::load(ours);
  ASSERT_NE(d, nullptr) << "this build reads what it wrote";
  cd_free(d);
  const auto peers = exchange("small.ocr", ours);
  for (const auto& p : peers) EXPECT_EQ(p.second, ours) << "written by " << p.first;
  note_peers(peers.size());
}

TEST_F(CrossBuildClassifier, LatinDataReadsEveryGlyphAlikeInEveryBuild) {
  const std::vector<uint8_t> file = shipped_latin_data();
  ASSERT_GT(file.size(), 1000u) << "no Latin data";
  ClassifierData* d = cdtest::MemoryHost::load(file);
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> filter(kUcodRange, 1);
  ASSERT_EQ(cd_apply_char_filter(d, filter.data()), 0);
  ASSERT_EQ(cd_lock(d), 0);
  const std::vector<uint8_t> ours = readings(d);
  EXPECT_EQ(readings(d), ours) << "the same data and images read twice alike";
  cd_unlock(d);
  cd_free(d);

  const auto peers = exchange("latin.readings", ours);
  for (const auto& p : peers) {
    ASSERT_EQ(p.second.size(), ours.size()) << "read by " << p.first;
    size_t at = 0;
    while (at < ours.size() && p.second[at] == ours[at]) ++at;
    EXPECT_EQ(at, ours.size()) << "read by " << p.first << ": first difference at byte " << at;
  }
  note_peers(peers.size());
}

}  // namespace
