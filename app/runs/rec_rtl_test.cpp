// The Arabic and Hebrew drivers with the two stand-in recognizers linked in: an Arabic page of
// two text zones and a graphic zone (three records and the spare, the texts copied out of the
// recognizer's arena, which is poisoned after AOCRClose), the init record's bytes, the strips
// put back together against the cut zone (a right edge on a multiple of 8, a polygon masked),
// no zones, the zone order from -1, Stop; the Hebrew line ends, merged lines, an exception in
// K_DoOcr, the 16-bit limit, the missing library's box and the DIB received.
#include "app/runs/rec_rtl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/images/page_bitmap.h"
#include "app/output/rtl_results.h"
#include "app/zones/zone_test_util.h"
#include "platform/imaging/imaging.h"

#if defined(_WIN32)
#include <windows.h>

#include "app/runs/rec_rtl_win32.h"
#include "platform/imaging/imaging_win32.h"
#else
#include "outside/hebocr/hebocr.h"
#include "outside/opaocr/opaocr.h"
#endif

namespace {

// The stand-ins: natively linked in; in the Windows builds the two libraries beside the test
// program, loaded by the drivers' own loader (the test keeps a reference of its own to the
// Hebrew one, so that its script and log outlive the driver's unloading).
namespace standin {
#if defined(_WIN32)
// The folder of this test module (a DLL of the test runner, or a program of its own).
std::string folder() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&folder), &self);
  char path[MAX_PATH];
  GetModuleFileNameA(self, path, MAX_PATH);
  std::strrchr(path, '\\')[1] = 0;
  return path;
}
HMODULE arabic_module() { return rec_arabic_load(folder().c_str()) ? GetModuleHandleA(kArabicLibrary) : nullptr; }
HMODULE hebrew_module() {
  static HMODULE m = LoadLibraryA((folder() + kHebrewLibrary).c_str());
  return m;
}
template <class F>
F entry(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}
const AocrEntries* arabic() { return rec_arabic_load(folder().c_str()); }
const KEntries* hebrew() {
  hebrew_module();
  return rec_hebrew_load(folder().c_str());
}
void hebrew_unload() { rec_hebrew_unload(); }
int32_t arabic_script(const char* t) { return entry<int32_t(RTL_CALL*)(const char*)>(arabic_module(), "opaocr_standin_script")(t); }
std::string arabic_calls() { return entry<const char*(RTL_CALL*)()>(arabic_module(), "opaocr_standin_calls")(); }
const uint8_t* init_record(int32_t* n) {
  return entry<const uint8_t*(RTL_CALL*)(int32_t*)>(arabic_module(), "opaocr_standin_init_record")(n);
}
const uint8_t* arabic_image(int32_t z, int32_t* w, int32_t* r) {
  return entry<const uint8_t*(RTL_CALL*)(int32_t, int32_t*, int32_t*)>(arabic_module(), "opaocr_standin_image")(z, w, r);
}
int32_t hebrew_script(const char* t) { return entry<int32_t(RTL_CALL*)(const char*)>(hebrew_module(), "hebocr_standin_script")(t); }
std::string hebrew_calls() { return entry<const char*(RTL_CALL*)()>(hebrew_module(), "hebocr_standin_calls")(); }
const uint8_t* hebrew_dib(int32_t z, int32_t* n) {
  return entry<const uint8_t*(RTL_CALL*)(int32_t, int32_t*)>(hebrew_module(), "hebocr_standin_dib")(z, n);
}
void* dib_handle(const KitBitmap* bm) { return kit_dib_handle(bm); }
void dib_free(void* p) { GlobalFree(static_cast<HGLOBAL>(p)); }
bool guarded(void (*call)(void*), void* context) { return rec_guarded_call(call, context); }
#else
const AocrEntries kArabic = {AOCRInit,
                             AOCRSetup,
                             AOCRAddStrip,
                             AOCRSetBlocks,
                             AOCRRecognize,
                             reinterpret_cast<void*>(AOCRGatesToTxt),
                             reinterpret_cast<void*>(AOCRGatesToRtf),
                             reinterpret_cast<void*>(AOCRGatesToHtm),
                             AOCRClose};
const KEntries kHebrew = {K_GiveBitnmap,    K_InsertDetailsOcr,  K_DoOcr,   K_GetSizeofText,       K_GetOcrText,
                          K_GetNumberOfRects, K_GiveAllRects,    K_FreeOCR, K_SetKindOfViewBitmap, K_SetFuncToViewBitmap};
const AocrEntries* arabic() { return &kArabic; }
const KEntries* hebrew() { return &kHebrew; }
void hebrew_unload() {}
int32_t arabic_script(const char* t) { return opaocr_standin_script(t); }
std::string arabic_calls() { return opaocr_standin_calls(); }
const uint8_t* init_record(int32_t* n) { return opaocr_standin_init_record(n); }
const uint8_t* arabic_image(int32_t z, int32_t* w, int32_t* r) { return opaocr_standin_image(z, w, r); }
int32_t hebrew_script(const char* t) { return hebocr_standin_script(t); }
std::string hebrew_calls() { return hebocr_standin_calls(); }
const uint8_t* hebrew_dib(int32_t z, int32_t* n) { return hebocr_standin_dib(z, n); }
void* dib_handle(const KitBitmap* bm) {
  const uint32_t n = kit_dib_size(bm);
  auto* p = new uint8_t[n];
  kit_write_dib(bm, p, n);
  return p;
}
void dib_free(void* p) { delete[] static_cast<uint8_t*>(p); }
bool guarded(void (*call)(void*), void* context) {
  try {
    call(context);
    return true;
  } catch (...) {
    return false;
  }
}
#endif
}  // namespace standin

struct World {
  PageBitmap* page = nullptr;
  std::vector<std::string> log;
  int32_t stop_at = -1;  // Stop is pressed once the progress reaches this value
  bool stopped = false;
  bool hebrew_missing = false;
  int32_t dibs_live = 0;
};
World& W() {
  static World w;
  return w;
}

RtlHost host(int32_t language) {
  RtlHost h{};
  h.language = language;
  h.resolution = 300;
  h.short_folder = "C:\\GLYPHO~1";
  h.page = [] { return W().page; };
  h.arabic = standin::arabic;
  h.hebrew_load = []() -> const KEntries* { return W().hebrew_missing ? nullptr : standin::hebrew(); };
  h.hebrew_unload = [] { standin::hebrew_unload(), W().log.push_back("unload"); };
  h.dib_handle = [](const KitBitmap* bm) -> void* {
    void* p = standin::dib_handle(bm);
    if (p) ++W().dibs_live;
    return p;
  };
  h.dib_free = [](void* p) { standin::dib_free(p), --W().dibs_live; };
  h.guarded = standin::guarded;
  h.progress_open = [](int32_t range) { W().log.push_back("open " + std::to_string(range)); };
  h.progress_set = [](int32_t v) {
    if (W().stop_at >= 0 && v >= W().stop_at) W().stopped = true;
  };
  h.progress_stopped = [] { return W().stopped; };
  h.progress_close = [] { return W().log.push_back("close"), 0; };
  h.stop_job = [] { W().log.push_back("stop job"); };
  h.warning = [](const char* t) { W().log.push_back(std::string("box ") + t); };
  h.set_error = [](int32_t e) { W().log.push_back("error " + std::to_string(e)); };
  return h;
}

std::string hex(const std::string& s) {
  std::string out;
  char b[3];
  for (unsigned char c : s) std::snprintf(b, sizeof b, "%02x", c), out += b;
  return out;
}

bool black(PageBitmap* bm, int32_t x, int32_t y) {
  const uint8_t* r = pbm_row(bm, y);
  return r && x >= 0 && x < pbm_bytes_per_row(bm) * 8 && (r[x >> 3] & (0x80 >> (x & 7)));
}

class RtlDrivers : public ztest::ZoneFixture {
 protected:
  void SetUp() override {
    ztest::ZoneFixture::SetUp();
    W() = World{};
    W().page = pbm_create(300, 400, 300, 0);
    ASSERT_NE(W().page, nullptr);
    // A pattern: every pixel whose x + y is a multiple of 3 is black.
    for (int32_t y = 0; y < 300; ++y) {
      uint8_t* r = pbm_row(W().page, y);
      for (int32_t x = 0; x < 400; ++x)
        if ((x + y) % 3 == 0) r[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    standin::arabic_script("");
    standin::hebrew_script("");
  }
  void TearDown() override {
    pbm_destroy(W().page);
    ztest::ZoneFixture::TearDown();
  }
  // A rectangle zone with its order number (after the table's checks: -1 is not an editor's order).
  static int32_t rect(int16_t l, int16_t t, int16_t r, int16_t b, int32_t type, int16_t order) {
    const int32_t i = add({l, t, r, b}, type);
    set_order(i, order);
    return i;
  }
  static void set_order(int32_t i, int16_t order) {
    ZoneEntry e = ze_read(g_zone_table, i);
    e.order = order;
    ze_write(g_zone_table, i, e);
  }
};

TEST_F(RtlDrivers, ArabicPageOfTwoTextZonesAndAGraphic) {
  const std::string alef_lam = "\xC7\xE1", beh_seen = "\xC8\r\n\xD3";
  ASSERT_EQ(standin::arabic_script(("zone " + hex(alef_lam) + "\nzone " + hex(beh_seen) + "\n").c_str()), 0);
  rect(10, 10, 100, 40, 0, 1);
  rect(10, 50, 100, 90, 1, 2);  // graphic
  rect(10, 100, 100, 140, 0, 3);
  std::vector<uint8_t> block;
  const RtlHost h = host(58);
  EXPECT_EQ(rec_arabic_run(h, block), 0);
  const uint32_t bytes = static_cast<uint32_t>(block.size());
  ASSERT_EQ(arb_count(block.data(), bytes), 3);
  ASSERT_GE(bytes, 36u + 32u * 3u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 100, block.begin() + 132), std::vector<uint8_t>(32, 0));  // the spare
  const ArabicZone a = arb_read(block.data(), bytes, 0), g = arb_read(block.data(), bytes, 1),
                   b = arb_read(block.data(), bytes, 2);
  EXPECT_EQ(a.kind, kArabicKindText);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + a.text, a.length), alef_lam);
  EXPECT_EQ(g.kind, kArabicKindOther);
  EXPECT_EQ(g.length, 0);
  EXPECT_EQ((std::vector<int32_t>{g.zone, g.left, g.top, g.right, g.bottom}), (std::vector<int32_t>{1, 10, 50, 100, 90}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + b.text, b.length), beh_seen);
  EXPECT_EQ(W().log, (std::vector<std::string>{"open 60", "close"}));
  const std::string calls = standin::arabic_calls();
  EXPECT_EQ(calls.substr(calls.size() - 6), ";close");
  // The zone texts on the 16-bit text routes, a line end after each.
  const std::vector<uint16_t> t = arb_text_words(block.data(), bytes);
  EXPECT_EQ(std::vector<uint16_t>(t.begin() + 2, t.end()), (std::vector<uint16_t>{0xC7, 0xE1, 10, 0xC8, 10, 0xD3, 10}));
}

TEST_F(RtlDrivers, ArabicTextsLiveInTheRecognizerUntilCloseOnly) {
  ASSERT_EQ(standin::arabic_script("zone c7e1\n"), 0);
  // The stand-in's own text after the page has closed: any read of it fails.
  const AocrEntries* e = standin::arabic();
  ASSERT_NE(e, nullptr);
  AocrInitRecord r{};
  e->init(&r);
  char* text = nullptr;
  int32_t length = 0, spare = 0;
  ASSERT_EQ(e->recognize(&text, &length, &spare), 0);
  EXPECT_EQ(std::string(text, length), "\xC7\xE1");
  e->close();
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_DEATH({ std::printf("%c", *static_cast<volatile char*>(text)); }, "use-after-poison");
#else
  EXPECT_NE(std::string(text, length), "\xC7\xE1");  // overwritten
#endif
}

TEST_F(RtlDrivers, ArabicInitRecordBytes) {
  rect(10, 10, 100, 40, 0, 1);
  std::vector<uint8_t> block;
  ASSERT_EQ(rec_arabic_run(host(58), block), 0);
  int32_t size = 0;
  const uint8_t* p = standin::init_record(&size);
  ASSERT_GE(size, 168);
  const uint8_t head[24] = {168, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(p, head, 24), 0);
  double half;
  std::memcpy(&half, p + 24, 8);
  EXPECT_EQ(half, 0.5);
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 32), "C:\\GLYPHO~1");
  EXPECT_EQ(std::vector<uint8_t>(p + 160, p + 164), (std::vector<uint8_t>{'~', 0, 0, 0}));
  AocrInitRecord r;
  std::memcpy(&r, p, sizeof r);
  EXPECT_NE(r.progress, nullptr);
}

TEST_F(RtlDrivers, ArabicStripsPutBackTogetherEqualTheCutZone) {
  // A rectangle whose right edge lies on a multiple of 8, and an L-shaped polygon.
  const struct {
    std::vector<int16_t> outline;
  } zones[] = {{{13, 20, 64, 50}}, {{10, 100, 110, 150, 60, 200}}};
  for (const auto& z : zones) add(z.outline, 0);
  std::vector<uint8_t> block;
  ASSERT_EQ(rec_arabic_run(host(58), block), 0);
  for (int32_t i = 0; i < 2; ++i) {
    int32_t l, t, r, b;
    PageBitmap* cut = rec_cut_zone_image(g_zone_table, i, W().page, 300, &l, &t, &r, &b);
    ASSERT_NE(cut, nullptr);
    PageBitmap* copy = pbm_copy_with_margins(cut, 288, 288);
    int32_t width = 0, rows = 0;
    const uint8_t* img = standin::arabic_image(i, &width, &rows);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(width % 32, 0);
    EXPECT_EQ(rows % 32, 0);
    ASSERT_GE(rows, pbm_rows(copy));
    // Top rows of the reassembly are the white rows that filled the last strip.
    const int32_t pad = rows - pbm_rows(copy);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const bool got = img[y * (width / 8) + (x >> 3)] & (0x80 >> (x & 7));
        const bool want = y >= pad && black(copy, x, y - pad);
        ASSERT_EQ(got, want) << "zone " << i << " x " << x << " y " << y;
      }
    // The cut itself: inside the outline the page's pixels, outside white.
    const int32_t xs = l / 8 * 8;
    for (int32_t y = t; y <= b; ++y)
      for (int32_t x = xs; x < xs + pbm_width(cut); ++x) {
        const bool inside = i == 0 ? x >= l - 1 && x <= r : (x >= l - 1 && (y < 150 ? x <= 110 : x <= 60));
        ASSERT_EQ(black(cut, x - xs, y - t), inside && black(W().page, x, y)) << i << " " << x << " " << y;
      }
    EXPECT_TRUE(black(cut, 64 - xs, 23 - t) || i == 1);  // the column on the multiple of 8 kept
    pbm_destroy(copy);
    pbm_destroy(cut);
  }
}

TEST_F(RtlDrivers, ArabicNoZonesZoneOrderAndStop) {
  std::vector<uint8_t> block;
  EXPECT_EQ(rec_arabic_run(host(58), block), 0);
  EXPECT_EQ(W().log, (std::vector<std::string>{"stop job"}));
  EXPECT_EQ(rec_arabic_run(host(1), block), -1);  // not Arabic
  // Bounds beyond 10000 pixels (a wide page at a high resolution) are kept as they are.
  const int32_t wide = add({12000, 20, 12100, 30}, 0);
  int32_t l = 0, t = 0, r = 0, b = 0;
  ASSERT_TRUE(rec_zone_bounds(g_zone_table, wide, &l, &t, &r, &b));
  EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{12000, 20, 12100, 30}));
  zt_remove(g_zone_table, wide);

  W().log.clear();
  rect(10, 10, 50, 20, 0, 2);
  rect(10, 30, 50, 40, 0, 0);
  rect(10, 50, 50, 60, 0, 1);
  set_order(1, -1);
  EXPECT_EQ(rec_zone_order(g_zone_table, false), (std::vector<int32_t>{1, 2, 0}));
  block.clear();
  ASSERT_EQ(rec_arabic_run(host(58), block), 0);
  std::vector<int32_t> order;
  for (int32_t s = 0; s < 3; ++s) order.push_back(arb_read(block.data(), uint32_t(block.size()), s).zone);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 0}));

  // Stop after the first zone: its slot is written, the job stops, the page closes.
  W() .stop_at = 20;
  W().log.clear();
  ASSERT_EQ(standin::arabic_script("zone 41\nzone 42\nzone 43\n"), 0);
  block.clear();
  rec_arabic_run(host(58), block);
  EXPECT_EQ(arb_read(block.data(), uint32_t(block.size()), 0).length, 1);
  EXPECT_EQ(arb_read(block.data(), uint32_t(block.size()), 1).length, 0);
  EXPECT_EQ(W().log, (std::vector<std::string>{"open 60", "stop job", "close"}));
  EXPECT_NE(std::string(standin::arabic_calls()).find("close"), std::string::npos);
}

TEST_F(RtlDrivers, ArabicFailuresOfTheRecognizer) {
  rect(10, 10, 50, 20, 0, 1);
  std::vector<uint8_t> block;
  ASSERT_EQ(standin::arabic_script("init 5\n"), 0);
  EXPECT_EQ(rec_arabic_run(host(58), block), -1);
  EXPECT_EQ(rec_arabic_init(host(58)), -3);
  RtlHost none = host(58);
  none.arabic = []() -> const AocrEntries* { return nullptr; };
  EXPECT_EQ(rec_arabic_init(none), -2);
  // A failing recognition leaves the zone's slot empty.
  ASSERT_EQ(standin::arabic_script("recognize 2\nzone 41\n"), 0);
  ASSERT_EQ(rec_arabic_run(host(58), block), 0);
  EXPECT_EQ(arb_read(block.data(), uint32_t(block.size()), 0).length, 0);
}

TEST_F(RtlDrivers, HebrewLineEndsExceptionsAndTheDib) {
  // Zone 1: letter CR LF letter. Zone 2: K_DoOcr raises. Zone 3: K_GetSizeofText raises.
  // Zone 4: alef CR CR LF bet (merged lines drop that line feed).
  ASSERT_EQ(standin::hebrew_script("zone e00d0ae1\nzone raise_doocr\nzone raise_size\nzone e00d0d0ae1\n"), 0);
  rect(10, 10, 100, 40, 0, 1);
  rect(10, 50, 100, 90, 0, 2);
  rect(10, 100, 100, 140, 2, 3);  // a table zone
  rect(10, 150, 100, 190, 0, 4);
  rect(10, 200, 100, 240, 1, 5);  // a graphic zone is not read
  RtlHost h = host(79);
  std::vector<uint16_t> result;
  EXPECT_EQ(rec_hebrew_run(h, result), 5);
  ASSERT_GE(result.size(), 2u);
  EXPECT_EQ(std::vector<uint16_t>(result.begin() + 2, result.begin() + 2 + result[0]),
            (std::vector<uint16_t>{0xE0, 10, 0xE1, 10, 10, 10, 0xE0, 10, 0xE1, 10}));
  EXPECT_GE(result[1], result[0]);
  EXPECT_EQ(W().dibs_live, 0);
  const std::string calls = standin::hebrew_calls();
  EXPECT_NE(calls.find("details 1"), std::string::npos);  // the table zone
  EXPECT_NE(calls.find("kind 2"), std::string::npos);
  EXPECT_EQ(W().log, (std::vector<std::string>{"open 80", "unload", "close"}));

  // The DIB of zone 1: 1 bit, the zone with margins of 20, black pixels as 0 bits.
  int32_t size = 0;
  const uint8_t* dib = standin::hebrew_dib(0, &size);
  ASSERT_NE(dib, nullptr);
  KitBitmap kit{};
  ASSERT_EQ(kit_read_dib(dib, uint32_t(size), &kit), 1);
  PageBitmap* cut = rec_cut_zone_image(g_zone_table, 0, W().page, 300, nullptr, nullptr, nullptr, nullptr);
  PageBitmap* copy = pbm_copy_with_margins(cut, 20, 20);
  EXPECT_EQ(kit.width, pbm_width(copy));
  EXPECT_EQ(kit.height, pbm_rows(copy));
  int32_t differ = 0;
  for (int32_t y = 0; y < kit.height; ++y)
    for (int32_t x = 0; x < kit.width; ++x) {
      const uint8_t* row = kit.data + y * kit.bytes_per_line;
      const bool bit = row[x >> 3] & (0x80 >> (x & 7));
      const uint8_t* rgb = kit.palette[bit ? 1 : 0];
      differ += (rgb[0] == 0) != black(copy, x, y);
    }
  EXPECT_EQ(differ, 0);
  kit_free(&kit);
  pbm_destroy(copy);
  pbm_destroy(cut);

  // Stop during the second zone: its text is not taken, its DIB is freed, the job stops.
  ASSERT_EQ(standin::hebrew_script("zone e0\nzone e1\n"), 0);
  W().stop_at = 20;
  W().log.clear();
  result.clear();
  EXPECT_EQ(rec_hebrew_run(h, result), 3);
  EXPECT_EQ(std::vector<uint16_t>(result.begin() + 2, result.begin() + 2 + result[0]), (std::vector<uint16_t>{0xE0, 10}));
  EXPECT_EQ(W().dibs_live, 0);
  EXPECT_EQ(W().log, (std::vector<std::string>{"open 80", "stop job", "unload", "close"}));

  // Merged lines: the line feed after two carriage returns goes too.
  std::vector<uint16_t> merged;
  ASSERT_TRUE(rec_hebrew_append(merged, "\xE0\r\r\n\xE1\r\n\xE2", 9, true));
  EXPECT_EQ(std::vector<uint16_t>(merged.begin() + 2, merged.begin() + 2 + merged[0]),
            (std::vector<uint16_t>{0xE0, 0xE1, 10, 0xE2, 10}));
}

TEST_F(RtlDrivers, HebrewMissingLibraryNoZonesAndTheCountLimit) {
  W().hebrew_missing = true;
  std::vector<uint16_t> result;
  EXPECT_EQ(rec_hebrew_run(host(79), result), -1);
  EXPECT_EQ(W().log, (std::vector<std::string>{std::string("box ") + kHebrewLoadFailed}));
  W().hebrew_missing = false;
  W().log.clear();
  rect(10, 10, 100, 40, 1, 1);  // a graphic zone only
  EXPECT_EQ(rec_hebrew_run(host(79), result), 0);
  EXPECT_EQ(W().log, (std::vector<std::string>{"stop job", "unload"}));

  // A text that would pass 65535 characters is refused and stops the page with an error.
  std::vector<uint16_t> big;
  const std::string line(40000, 'a');
  ASSERT_TRUE(rec_hebrew_append(big, line.c_str(), 40000, false));
  EXPECT_FALSE(rec_hebrew_append(big, line.c_str(), 40000, false));
  EXPECT_EQ(big[0], 40001);
  ASSERT_EQ(standin::hebrew_script(("zone " + hex(std::string(35000, 'a')) + "\nzone " + hex(std::string(35000, 'b')) +
                                   "\nzone 41\n").c_str()), 0);
  rect(10, 50, 100, 90, 0, 2);
  rect(10, 100, 100, 140, 0, 3);
  rect(10, 150, 100, 190, 0, 4);
  W().log.clear();
  EXPECT_EQ(rec_hebrew_run(host(79), result), 4);
  EXPECT_EQ(result[0], 35001);
  EXPECT_EQ(W().log, (std::vector<std::string>{"open 60", "error 28", "stop job", "unload", "close"}));
}

#if defined(_WIN32)
// The libraries load by full path only: a library of the same name in the current folder is
// never taken, and an exception raised inside K_DoOcr is caught by the guard.
TEST_F(RtlDrivers, LibrariesLoadFromTheirFolderOnlyAndTheGuardCatches) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string empty = std::string(temp) + "rtl_empty\\", planted = std::string(temp) + "rtl_planted\\";
  CreateDirectoryA(empty.c_str(), nullptr);
  CreateDirectoryA(planted.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA((standin::folder() + kHebrewLibrary).c_str(), (planted + kHebrewLibrary).c_str(), FALSE));
  char was[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, was);
  SetCurrentDirectoryA(planted.c_str());
  EXPECT_EQ(rec_hebrew_load(empty.c_str()), nullptr);
  EXPECT_EQ(rec_hebrew_load(""), nullptr);
  EXPECT_NE(rec_hebrew_load(standin::folder().c_str()), nullptr);
  rec_hebrew_unload();
  SetCurrentDirectoryA(was);
  DeleteFileA((planted + kHebrewLibrary).c_str());
  RemoveDirectoryA(planted.c_str());
  RemoveDirectoryA(empty.c_str());

  int32_t reached = 0;
  EXPECT_FALSE(rec_guarded_call([](void* r) {
    *static_cast<int32_t*>(r) = 1;
    RaiseException(0xE0000001u, 0, 0, nullptr);
    *static_cast<int32_t*>(r) = 2;
  }, &reached));
  EXPECT_EQ(reached, 1);
  EXPECT_TRUE(rec_guarded_call([](void* r) { *static_cast<int32_t*>(r) = 3; }, &reached));
  EXPECT_EQ(reached, 3);
}
#endif

}  // namespace
