// A test page of a known text for the whole-page benchmark of the Greek and Cyrillic data:
// renders a UTF-8 text file line by line with FreeType in one face at a point size onto an
// A4 page at 300 dpi (left and top margins of an inch, lines 1.4 em apart, glyphs placed by
// their advances), thresholds the coverage at half, and writes the page as a TIFF with
// Group 4 compression through the program's own raster writer. The text file, one printed
// line per line, is the page's ground truth.
//
//   script_page FONT POINTS TEXT OUT.tif
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/images/bilevel_save.h"
#include "app/images/page_bitmap.h"

namespace {

constexpr int32_t kDpi = 300, kWidth = 2480, kHeight = 3508, kMargin = 300;

// The code points of a UTF-8 line (malformed bytes are skipped).
std::vector<uint32_t> decode(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    int32_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || i + static_cast<size_t>(n) >= s.size()) {
      ++i;
      continue;
    }
    uint32_t cp = n == 0 ? c : (c & (0x3F >> n));
    for (int32_t k = 1; k <= n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(n) + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: script_page FONT POINTS TEXT OUT.tif\n");
    return 2;
  }
  const int32_t em = std::atoi(argv[2]) * kDpi / 72;
  FILE* in = std::fopen(argv[3], "rb");
  if (em <= 0 || !in) {
    std::fprintf(stderr, "script_page: cannot read %s\n", argv[3]);
    if (in) std::fclose(in);
    return 1;
  }
  std::vector<std::string> lines(1);
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') lines.emplace_back();
    else if (c != '\r') lines.back().push_back(static_cast<char>(c));
  }
  std::fclose(in);
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[1], 0, &face) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) {
    std::fprintf(stderr, "script_page: cannot open the face %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> ink(static_cast<size_t>(kWidth) * kHeight, 0);
  int32_t base = kMargin + em;
  int32_t missing = 0;
  for (const std::string& line : lines) {
    if (base + em / 2 >= kHeight - kMargin / 2) {
      std::fprintf(stderr, "script_page: the text does not fit on the page\n");
      return 1;
    }
    int32_t pen = kMargin * 64;
    for (uint32_t cp : decode(line)) {
      if (cp != ' ' && FT_Get_Char_Index(face, cp) == 0) ++missing;
      if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      const FT_Bitmap& bm = g->bitmap;
      for (int32_t y = 0; y < static_cast<int32_t>(bm.rows); ++y)
        for (int32_t x = 0; x < static_cast<int32_t>(bm.width); ++x) {
          const int32_t px = pen / 64 + g->bitmap_left + x, py = base - g->bitmap_top + y;
          if (px < 0 || px >= kWidth || py < 0 || py >= kHeight) continue;
          if (bm.buffer[y * bm.pitch + x] >= 128) ink[static_cast<size_t>(py) * kWidth + static_cast<size_t>(px)] = 1;
        }
      pen += static_cast<int32_t>(g->advance.x);
    }
    base += em * 14 / 10;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (missing) {
    std::fprintf(stderr, "script_page: the face lacks %d characters of the text\n", missing);
    return 1;
  }
  PageBitmap* page = pbm_create(kDpi, kWidth, kHeight, 0);
  if (!page) return 1;
  std::vector<uint8_t> row(static_cast<size_t>((kWidth + 7) / 8));
  for (int32_t y = 0; y < kHeight; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < kWidth; ++x)
      if (ink[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)])
        row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    pbm_put_row(page, y, row.data());
  }
  const int32_t rc = isave_write_bilevel(page, argv[4], kSaveTiffG4, kDpi);
  pbm_destroy(page);
  if (rc != 0) {
    std::fprintf(stderr, "script_page: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
