// A corpus page through zelcore.dll as a host drives it: the engine started on its own
// folder, English set, the bilevel page and a hand zone given by set_param, do_ocr run with
// a progress callback, and the result stream read back with the stream readers. The text
// comes back in reading order (character accuracy against the page's ground truth, white
// space left out), progress reaches the host, and a stop asked by the progress callback
// ends the run cleanly, after which the next run reads the page again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/images/raster_reader.h"
#include "engine/zelcore.h"
#include "testing/missing.h"

namespace {

int32_t ZEL_CALL on_error(int32_t, int32_t, int32_t) { return 0; }

int32_t g_calls = 0, g_stop_at = -1, g_done = 0, g_total = 0;
// Counts the zone reader's calls (kind 1); the decision stage reports with kinds of its own.
int32_t ZEL_CALL on_progress(int32_t kind, int32_t done, int32_t total) {
  if (kind != 1) return 0;
  g_done = done;
  g_total = total;
  return g_calls++ == g_stop_at ? -1 : 0;
}

struct Page {
  int32_t width = 0, rows = 0, bpr = 0, resolution = 300;
  std::vector<uint8_t> bits;
};

// The corpus folder as a Windows path (the host's folder seen through drive Z:).
std::string corpus_folder() {
  const char* dir = std::getenv("GLYPHORA_CORPUS_DIR");
  std::string d = dir ? dir : "/work/shared/corpus";
  if (!d.empty() && d[0] == '/') d = "Z:" + d;
  std::replace(d.begin(), d.end(), '/', '\\');
  return d;
}

bool read_page(const std::string& path, Page* p) {
  ImageSource* src = ras_open_reader(path.c_str(), nullptr, 4097);
  if (!src) return false;
  bool ok = src->ops->open(src, nullptr) == 0;
  if (ok) {
    p->width = src->params.width;
    p->rows = src->params.rows;
    if (src->params.resolution > 0) p->resolution = src->params.resolution;
    p->bpr = (p->width + 31) / 32 * 4;
    p->bits.assign(size_t(p->bpr) * size_t(p->rows), 0);
    std::vector<uint8_t> row(size_t(src->params.bytes_per_row) + 8);
    for (int32_t r = 0; r < p->rows && ok; ++r) {
      ok = src->ops->read_rows(src, row.data(), 1, int32_t(row.size())) == 1;
      if (ok) std::memcpy(&p->bits[size_t(r) * p->bpr], row.data(), size_t((p->width + 7) / 8));
    }
    src->ops->close(src);
  }
  ras_close_reader(src);
  return ok;
}

std::u16string letters_of(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t c = uint8_t(utf8[i]);
    uint32_t v = c;
    size_t n = 1;
    if (c >= 0xE0 && i + 2 < utf8.size()) {
      v = ((c & 0x0F) << 12) | ((uint8_t(utf8[i + 1]) & 0x3F) << 6) | (uint8_t(utf8[i + 2]) & 0x3F);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) {
      v = ((c & 0x1F) << 6) | (uint8_t(utf8[i + 1]) & 0x3F);
      n = 2;
    }
    i += n;
    if (v != ' ' && v != '\n' && v != '\r' && v != '\t') out += char16_t(v);
  }
  return out;
}

int32_t edit_distance(const std::u16string& a, const std::u16string& b) {
  std::vector<int32_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = int32_t(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int32_t diag = row[0];
    row[0] = int32_t(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int32_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

class DllPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!read_page(corpus_folder() + "\\p01.tif", &page)) GLYPH_MISSING() << "no corpus page p01";
    std::ifstream gt(corpus_folder() + "\\p01.txt");
    truth.assign(std::istreambuf_iterator<char>(gt), std::istreambuf_iterator<char>());
    char folder[MAX_PATH];
    const DWORD n = GetModuleFileNameA(GetModuleHandleA("zelcore.dll"), folder, sizeof folder);
    ASSERT_GT(n, 0u);
    if (char* slash = std::strrchr(folder, '\\')) slash[1] = 0;
    ins = zel7_init(nullptr, folder, nullptr, on_error, nullptr);
    ASSERT_NE(ins, nullptr);
    ASSERT_EQ(set_zel_language(ins, 1), 0);  // English
    ASSERT_EQ(set_param(ins, 42, 0, 0, 0), 0);  // no interactive learning
    g_calls = 0;
    g_stop_at = -1;
  }
  void TearDown() override {
    if (ins) {
      EXPECT_EQ(zel7_upset(ins), 0);
    }
  }
  // Hands the page and one zone over it to the engine.
  void give_page() {
    int16_t zone = -1;
    const int32_t w = page.width, h = page.rows;
    EXPECT_EQ(set_param(ins, 2, page.bits.data(), w, h, page.bpr, 38, page.resolution, 65, on_progress, 100, 0, 1,
                        &zone, 0),
              0);
    EXPECT_EQ(set_param(ins, 102, zone, 0, 0, w, 102, zone, h, w, 0, 0), 0);
  }
  // Runs do_ocr: its result, the text of the stream's characters and the number of word
  // separators.
  int32_t run(std::u16string* text, int32_t* separators) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    const int32_t r = do_ocr(ins, block);
    if (r == 0) {
      const uint16_t* words = static_cast<const uint16_t*>(GlobalLock(block));
      EXPECT_NE(words, nullptr);
      EXPECT_EQ(zel7_prep_coords(), 0);
      for (int32_t i = 0; words && i < words[0]; ++i) {
        const uint16_t v = words[2 + i];
        if (v == 0x9501) ++*separators;
        if ((v & 0xF000) == 0xA000) i += v & 0xFF;
        if (v >= 0x8000) continue;
        UCOD t[32] = {};
        if (zel7_read_one(v, t) >= 0)
          for (int32_t k = 0; k < 31 && t[k]; ++k) *text += char16_t(t[k]);
      }
      zel7_free_coords();
      GlobalUnlock(block);
    }
    GlobalFree(block);
    return r;
  }
  Page page;
  std::string truth;
  EngineInstance* ins = nullptr;
};

}  // namespace

TEST_F(DllPage, CorpusPageReadsInReadingOrderWithProgressAndStops) {
  give_page();
  // A stop at the second progress call ends the run cleanly.
  g_stop_at = 1;
  std::u16string text;
  int32_t separators = 0;
  EXPECT_EQ(run(&text, &separators), -2);
  EXPECT_EQ(g_calls, 2);
  // The next run reads the whole page, reporting progress to the end.
  g_calls = 0;
  g_stop_at = -1;
  text.clear();
  ASSERT_EQ(run(&text, &separators), 0);
  const std::u16string want = letters_of(truth);
  const double accuracy = 1.0 - double(edit_distance(text, want)) / double(std::max<size_t>(want.size(), 1));
  std::printf("p01 through zelcore.dll: %zu characters, %d word separators, character accuracy %.3f\n", text.size(),
              int(separators), accuracy);
  EXPECT_GT(accuracy, 0.8);
  EXPECT_GT(separators, int32_t(want.size()) / 12);  // words of about five letters
  EXPECT_GT(g_calls, 3);
  EXPECT_GT(g_total, 0);
  EXPECT_EQ(g_done, g_total);
}
