// The result stream turned into text: characters, separators, line ends, zone starts and
// counted tags, with a reader that answers element numbers as the engine does (0 included).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "data/charsets/charsets.h"
#include "engine/base/cvt_table.h"
#include "engine/bits/binarize_testpage.h"
#include "tools/zeljob_core.h"

namespace {

// Item n reads as the letter 'A' + n, except item 3, which has no text (-1), and item 9, a
// character the engine could not read (the substitution code); the answer is the item's
// element number, here the item number itself.
int32_t ZEL_CALL fake_read_one(int32_t item, UCOD* text) {
  if (item == 3) return -1;
  text[0] = item == 9 ? kUcodSubstitute : static_cast<UCOD>('A' + item);
  text[1] = 0;
  return item;
}

TEST(StreamText, CharactersOfEveryElementNumberSeparatorsLinesAndZones) {
  const std::vector<uint16_t> words = {
      0,      1,      0x9501, 2, 3, 0x8100,  // "AB C" (item 3 has no text), line end
      0xA002, 0x1234, 0x5678,                // a counted tag skips its two data words
      4,      0x9501, 0x9501, 0x8101,        // "E" and trailing separators dropped
      0x9600, 5,                             // a new zone: a blank line before it
      0x81FE, 6, 0x81F9, 0x9501, 7, 9, 0x8100,  // spaces and blanks: one space; '~' unread
  };
  EXPECT_EQ(zeljob::stream_text(words.data(), words.size(), fake_read_one), "AB C\nE\n\nF G H~\n");
}

// Every language the job names has its own character list, so none runs on the engine's
// default filter (which has no guillemets and lets every language's accents in).
TEST(Languages, EveryNamedLanguageHasACharacterList) {
  int named = 0;
  for (int32_t n = 0; n < 200; ++n) {
    if (zeljob::language_label(n) == "language " + std::to_string(n)) continue;
    ++named;
    EXPECT_FALSE(charsets::language_charset(n).empty()) << zeljob::language_label(n);
  }
  EXPECT_GT(named, 50);
}

// A line of small rings as a soft-edged grey scan prints them: strokes 2.5 pixels, eyes
// 4 pixels across, ink 0 on paper at 93 % white, edges blurred (sigma 0.9 pixel).
struct RingScan {
  static constexpr int32_t kWidth = 160, kHeight = 40, kRings = 8, kPitch = 18, kRow = 20;
  std::vector<uint8_t> printed;  // 1 black
  zeljob::PageImage grey;
  static int32_t centre_x(int32_t ring) { return 12 + ring * kPitch; }
  RingScan() : printed(kWidth * kHeight, 0) {
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (int32_t r = 0; r < kRings; ++r) {
          const double d = std::hypot(x - centre_x(r), y - kRow);
          if (d >= 2.0 && d < 4.5) printed[y * kWidth + x] = 1;
        }
    std::vector<double> k;
    for (int32_t i = -3; i <= 3; ++i) k.push_back(std::exp(-i * i / (2 * 0.81)));
    double ks = 0;
    for (double v : k) ks += v;
    std::vector<double> across(kWidth * kHeight), down(kWidth * kHeight);
    auto ink = [&](int32_t x, int32_t y) {
      x = x < 0 ? 0 : x >= kWidth ? kWidth - 1 : x;
      y = y < 0 ? 0 : y >= kHeight ? kHeight - 1 : y;
      return printed[y * kWidth + x] ? 0.0 : 237.0;
    };
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        double s = 0;
        for (int32_t i = -3; i <= 3; ++i) s += k[i + 3] * ink(x + i, y);
        across[y * kWidth + x] = s / ks;
      }
    grey.kind = 1;
    grey.width = kWidth;
    grey.rows = kHeight;
    grey.stride = kWidth;
    grey.data.resize(kWidth * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        double s = 0;
        for (int32_t i = -3; i <= 3; ++i) {
          const int32_t yy = y + i < 0 ? 0 : y + i >= kHeight ? kHeight - 1 : y + i;
          s += k[i + 3] * across[yy * kWidth + x];
        }
        grey.data[y * kWidth + x] = static_cast<uint8_t>(std::lround(s / ks));
      }
  }
};

bool black(const zeljob::PageImage& p, int32_t x, int32_t y) {
  return (p.data[static_cast<size_t>(y) * p.stride + x / 8] >> (7 - x % 8)) & 1;
}

// A soft-edged grey scan comes out bilevel with its strokes as printed: every eye stays
// open and the ink is about the printed amount (the thickening that closes the eyes of 'e'
// and 'a' on grey scans). A colour scan of the same grey gives the same bits.
TEST(BinarisePage, SoftEdgedGreyKeepsStrokesAndEyesAsPrinted) {
  RingScan scan;
  zeljob::PageImage colour = scan.grey;
  colour.kind = 3;
  colour.stride = 3 * RingScan::kWidth;
  colour.data.clear();
  for (uint8_t v : scan.grey.data) colour.data.insert(colour.data.end(), {v, v, v});

  zeljob::PageImage page = scan.grey;
  ASSERT_TRUE(zeljob::binarise_page(&page));
  ASSERT_EQ(page.kind, 0);
  ASSERT_EQ(page.stride, (RingScan::kWidth + 31) / 32 * 4);
  ASSERT_EQ(page.data.size(), static_cast<size_t>(page.stride) * RingScan::kHeight);
  int32_t printed = 0, got = 0, differ = 0;
  for (int32_t y = 0; y < RingScan::kHeight; ++y)
    for (int32_t x = 0; x < RingScan::kWidth; ++x) {
      const bool ink = scan.printed[y * RingScan::kWidth + x];
      printed += ink;
      got += black(page, x, y);
      differ += ink != black(page, x, y);
    }
  for (int32_t r = 0; r < RingScan::kRings; ++r) {
    const int32_t cx = RingScan::centre_x(r);
    EXPECT_FALSE(black(page, cx, RingScan::kRow)) << "eye of ring " << r << " closed";
    EXPECT_TRUE(black(page, cx + 4, RingScan::kRow)) << "stroke of ring " << r << " lost";
  }
  EXPECT_NEAR(got, printed, printed / 10);
  EXPECT_LT(differ, printed / 5);

  ASSERT_TRUE(zeljob::binarise_page(&colour));
  EXPECT_EQ(colour.data, page.data);
}

// A bilevel page is handed on with its pixels as they are (the padding after them cleared).
TEST(BinarisePage, BilevelPageUnchanged) {
  zeljob::PageImage page;
  page.kind = 0;
  page.width = 40;
  page.rows = 3;
  page.stride = 8;
  page.data = {0xF0, 0x0F, 0, 0, 0, 0, 0, 0, 0xAA, 0, 0, 0, 0, 0x55, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0};
  std::vector<uint8_t> before = page.data;
  before[13] = 0;
  ASSERT_TRUE(zeljob::binarise_page(&page));
  EXPECT_EQ(page.kind, 0);
  EXPECT_EQ(page.data, before);
}

// A page of small letters (x-height 8) is enlarged before the engine gets it: a grey page
// in grey, then binarised, a bilevel one by itself. The resolution told follows the
// enlargement, of the file's resolution or, where none is stated, of the default (text this
// small is small print, not a coarse scan).
TEST(BinarisePage, SmallTextIsEnlargedAndItsResolutionFollows) {
  const bintest::Page text = bintest::make_text_page(500, 400, 8, 11);
  bintest::ScanLook look;
  look.blur = 0;
  const bintest::Page scan = bintest::degrade(text, look);
  struct Case {
    const char* what;
    int32_t kind;
    bool stated;
  };
  for (const Case& c : {Case{"grey, stated", 1, true}, Case{"grey, unstated", 1, false},
                        Case{"bilevel, stated", 0, true}}) {
    SCOPED_TRACE(c.what);
    zeljob::PageImage page;
    page.kind = c.kind;
    page.width = 500;
    page.rows = 400;
    page.resolution = 200;
    page.resolution_stated = c.stated;
    if (c.kind == 1) {
      page.stride = 500;
      page.data = scan.pixels;
    } else {
      page.stride = (500 + 31) / 32 * 4;
      page.data.assign(static_cast<size_t>(page.stride) * 400, 0);
      for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 500; ++x)
          if (text.pixels[static_cast<size_t>(y) * 500 + x])
            page.data[static_cast<size_t>(y) * page.stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    ASSERT_TRUE(zeljob::binarise_page(&page));
    EXPECT_EQ(page.kind, 0);
    EXPECT_GE(page.width, 2 * 500);
    EXPECT_EQ(page.rows * 500, page.width * 400);
    EXPECT_EQ(page.stride, (page.width + 31) / 32 * 4);
    ASSERT_EQ(page.data.size(), static_cast<size_t>(page.stride) * page.rows);
    EXPECT_EQ(page.resolution, 200 * page.width / 500);
    int32_t ink = 0;
    for (int32_t y = 0; y < page.rows; ++y)
      for (int32_t x = 0; x < page.width; ++x) ink += black(page, x, y);
    int32_t printed = 0;
    for (uint8_t v : text.pixels) printed += v;
    EXPECT_NEAR(ink, printed * page.width / 500 * page.width / 500, printed * page.width / 500 * page.width / 500 / 4);
  }
}

}  // namespace
