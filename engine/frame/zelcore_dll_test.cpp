// zelcore.dll as a host sees it: imported by ordinal (1, 2, 4, 14, 63, through an import
// library that binds by number) and by name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/zelcore.h"

namespace {

struct Report {
  int32_t module, severity, code;
  bool operator==(const Report& o) const { return module == o.module && severity == o.severity && code == o.code; }
};
std::vector<Report> g_reports;
int32_t ZEL_CALL on_error(int32_t module, int32_t severity, int32_t code) {
  g_reports.push_back({module, severity, code});
  return 0;
}

HMODULE dll() { return GetModuleHandleA("zelcore.dll"); }

// Runs first (gtest keeps file order): nothing has touched the engine yet.
TEST(ZelcoreDll, VersionBeforeInit) { EXPECT_EQ(get_zel_version(), 2049); }

TEST(ZelcoreDll, ExportTableByOrdinal) {
  HMODULE m = dll();
  ASSERT_NE(m, nullptr);
  for (int ord = 1; ord <= 63; ++ord) {
    FARPROC f = GetProcAddress(m, MAKEINTRESOURCEA(ord));
    if (ord <= 38 || ord == 63)
      EXPECT_NE(f, nullptr) << "ordinal " << ord;
    else
      EXPECT_EQ(f, nullptr) << "ordinal " << ord << " is an empty slot";
  }
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(36)), GetProcAddress(m, MAKEINTRESOURCEA(7)));
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(37)), GetProcAddress(m, MAKEINTRESOURCEA(8)));
  const std::vector<std::pair<const char*, int>> names = {
      {"zel6_init", 1},          {"set_param", 2},
      {"LearnDlgProc", 3},       {"zel6_upset", 4},
      {"allblock", 5},           {"allbunlo", 6},
      {"do_ocr", 7},             {"do_ocr_separ", 8},
      {"do_zones", 9},           {"zel6_free_coords", 10},
      {"zel6_prep_coords", 11},  {"zel6_read_coordinates", 12},
      {"ZelaEditDico", 13},      {"set_external_func", 14},
      {"zel6_read_one", 15},     {"zel7_free_coords", 16},
      {"zel7_init", 17},         {"zel7_prep_coords", 18},
      {"zel7_read_alternative", 19}, {"zel7_read_coordinates", 20},
      {"zel7_read_nbr_alternatives", 21}, {"zel7_read_one", 22},
      {"zel7_upset", 23},        {"zel_get_image", 24},
      {"zel_load_asianocr", 25}, {"zel_load_decision", 26},
      {"zel_load_decision_s", 27}, {"zel_load_ocr", 28},
      {"zel_load_shapes", 29},   {"zel_new_shapes", 30},
      {"zel_reset_language", 31}, {"zel_rotate_zones", 32},
      {"zel_save_shapes", 33},   {"zel_unload_decision", 34},
      {"zel_unload_ocr", 35},    {"my_do_ocr", 36},
      {"my_do_ocr_separ", 37},   {"set_zel_language", 38},
      {"get_zel_version", 63},
  };
  for (const auto& n : names) {
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, n.first)),
              reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(n.second))))
        << n.first;
  }
}

TEST(ZelcoreDll, OneInstanceForTwoInitsAndCleanShutdown) {
  g_reports.clear();
  EngineInstance* a = zel6_init(nullptr, "C:\\data", nullptr, on_error, nullptr);  // ordinal 1
  ASSERT_NE(a, nullptr);
  EngineInstance* b = zel7_init(nullptr, "C:\\other\\", nullptr, on_error, nullptr);  // by name
  EXPECT_EQ(a, b);
  EXPECT_LT(set_param(nullptr, 0), 0) << "ordinal 2 refuses a null instance";
  set_external_func(a, 4, '~');  // ordinal 14: answers without harm, built or not
  EXPECT_EQ(ZelaEditDico(), 0);
  EXPECT_EQ(zel6_upset(a), 0);  // ordinal 4
  EXPECT_EQ(zel7_upset(nullptr), 0) << "nothing left to end";
  EngineInstance* c = zel7_init(nullptr, "", nullptr, on_error, nullptr);
  ASSERT_NE(c, nullptr) << "a new instance after shutdown";
  EXPECT_EQ(zel7_upset(c), 0);
  EXPECT_EQ(get_zel_version(), 2049);
}

TEST(ZelcoreDll, DataFolderTooLongIsRefused) {
  g_reports.clear();
  std::string folder = "C:\\" + std::string(300, 'x');
  EXPECT_EQ(zel7_init(nullptr, folder.c_str(), nullptr, on_error, nullptr), nullptr);
  EXPECT_EQ(g_reports, (std::vector<Report>{{0x1500, 0x80, 82}}));
  std::string fits = "C:\\" + std::string(100, 'y');  // longer than the old 78 characters, still fits
  EngineInstance* ins = zel7_init(nullptr, fits.c_str(), nullptr, on_error, nullptr);
  EXPECT_NE(ins, nullptr);
  EXPECT_EQ(zel7_upset(ins), 0);
}

// Every language number switches completely with the data the library carries: its
// decision data, and the classifier data of its script (Latin, Greek, Cyrillic, E13B, CMC7).
TEST(ZelcoreDll, EveryLanguageLoadsItsData) {
  g_reports.clear();
  EngineInstance* ins = zel7_init(nullptr, "", nullptr, on_error, nullptr);
  ASSERT_NE(ins, nullptr);
  for (int32_t language = 0; language <= 138; ++language) {
    if (language == 37 || (language >= 55 && language <= 57)) continue;  // the Asian recognizers
    EXPECT_EQ(set_zel_language(ins, language), 0) << language;
  }
  EXPECT_EQ(zel7_upset(ins), 0);
}

TEST(ZelcoreDll, ExportsWithoutAnInstanceFailCleanly) {
  g_reports.clear();
  ASSERT_NE(zel7_init(nullptr, "", nullptr, on_error, nullptr), nullptr);
  EXPECT_EQ(zel7_upset(nullptr), 0);
  UCOD text[16];
  int16_t box[4];
  uint8_t score;
  uint8_t* image = nullptr;
  int32_t w, h, bpr;
  EXPECT_LT(do_ocr(nullptr, nullptr), 0);
  EXPECT_LT(do_ocr_separ(nullptr, nullptr), 0);
  EXPECT_LT(do_zones(nullptr), 0);
  EXPECT_LT(zel7_read_one(5, text), 0);
  EXPECT_LT(zel7_read_coordinates(5, box), 0);
  EXPECT_LT(zel7_read_nbr_alternatives(5), 0);
  EXPECT_LT(zel7_read_alternative(5, 0, text, &score), 0);
  EXPECT_LT(zel_get_image(nullptr, &image, &w, &h, &bpr), 0);
  EXPECT_EQ(zel_load_ocr(nullptr, "latin"), nullptr);
  EXPECT_EQ(zel_load_decision(nullptr, 1), nullptr);
  EXPECT_EQ(zel_load_decision_s(nullptr, "eng.ytr"), nullptr);
  EXPECT_LT(zel_unload_ocr(nullptr, nullptr), 0);
  EXPECT_LT(zel_unload_decision(nullptr, nullptr), 0);
  EXPECT_LT(zel_new_shapes(nullptr), 0);
  EXPECT_LT(zel_load_shapes(nullptr, "x.shp"), 0);
  EXPECT_LT(zel_save_shapes(nullptr, "x.shp"), 0);
  EXPECT_LT(zel_rotate_zones(nullptr, 1), 0);
}

}  // namespace

namespace {

// Automatic zoning through the exports: a page of two paragraphs, one above the other, given
// as bits (set_param 2); do_zones; the zones read back with ids 96 to 99 in reading order.
TEST(ZelcoreDll, DoZonesOfABilevelPage) {
  g_reports.clear();
  EngineInstance* ins = zel7_init(nullptr, "", nullptr, on_error, nullptr);
  ASSERT_NE(ins, nullptr);
  const int32_t w = 1280, h = 1200, bpr = w / 8;
  std::vector<uint8_t> bits(size_t(bpr) * h, 0);
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t line = 0; line < 6; ++line)
      for (int32_t x = 160 + 13 * ((line + p) % 3); x + 18 < 1100; x += 24 + ((x / 24 + line) % 5 == 0 ? 18 : 0))
        for (int32_t y = 200 + 500 * p + 50 * line - ((x / 24) % 4 == 1 ? 34 : 24); y < 200 + 500 * p + 50 * line; ++y)
          for (int32_t k = x; k < x + 18; ++k) bits[size_t(y) * bpr + size_t(k / 8)] |= uint8_t(0x80 >> (k % 8));
  ASSERT_EQ(set_param(ins, 2, bits.data(), w, h, bpr, 38, 300, 0), 0);
  ASSERT_EQ(do_zones(ins), 0);
  int16_t n = 0;
  ASSERT_EQ(set_param(ins, 96, &n, 0), 0);
  ASSERT_EQ(n, 2);
  for (int32_t i = 0; i < n; ++i) {
    int16_t x0, x1, y0, y1, order, edges, y, a, b;
    int32_t type = -1;
    ASSERT_EQ(set_param(ins, 97, i, &x0, &x1, &y0, &y1, &order, &edges, &type, 0), 0);
    EXPECT_EQ(order, i);
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(y0 >= 150 + 500 * i && y1 <= 520 + 500 * i) << y0 << ".." << y1;
    ASSERT_GE(edges, 2);
    ASSERT_EQ(set_param(ins, 98, i, &y, &a, &b, 0), 0);
    EXPECT_EQ(y, y0);
    for (int32_t k = 1; k < edges; ++k) ASSERT_EQ(set_param(ins, 99, i, &y, &a, &b, 0), 0);
  }
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(zel7_upset(ins), 0);
}

}  // namespace
