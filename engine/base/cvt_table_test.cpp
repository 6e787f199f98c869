/*
 * Checks the table files on disk together with the conversion functions. One test sends bytes 1 to
 * 255 through six tables and back; the other covers the substitution, euro and missing-character
 * rules on one table. Both stop early if a table does not load at its exact size.
 */
#include "engine/base/cvt_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> load_table(const std::string& name) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  std::string path = std::string(dir ? dir : ".") + "/data/cvt/" + name + ".cvt";
  // Room for one byte too many, so an overlong file comes back as 1793 bytes and fails the size
  // check instead of looking complete.
  std::vector<uint8_t> out(kCvtTableBytes + 1);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  size_t n = std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  out.resize(n);
  return out;
}

struct TableCase {
  const char* name;
  uint8_t euro_byte;
  // a few characters with their bytes in this code page
  std::vector<std::pair<UCOD, uint8_t>> known;
};

const TableCase kTables[] = {
    {"ucod2lat", 128, {{0xE9, 0xE9}, {0x201C, 0x93}, {0x2026, 0x85}, {0x2014, 0x97}, {0x0152, 0x8C}}},
    {"ucod2eas", 128, {{0x0151, 0xF5}, {0x0141, 0xA3}, {0x201E, 0x84}}},
    {"ucod2bal", 128, {{0x0101, 0xE2}, {0x0160, 0xD0}}},
    {"ucod2cyr", 136, {{0x0410, 0xC0}, {0x044F, 0xFF}, {0x0401, 0xA8}, {0x2116, 0xB9}}},
    {"ucod2grk", 128, {{0x03A9, 0xD9}, {0x03AC, 0xDC}}},
    {"ucod2trk", 128, {{0x011F, 0xF0}, {0x0130, 0xDD}}},
};

}  // namespace

TEST(CvtTable, EveryByteOfEveryTableRoundTrips) {
  for (const auto& tc : kTables) {
    SCOPED_TRACE(tc.name);
    std::vector<uint8_t> t = load_table(tc.name);
    ASSERT_EQ(t.size(), static_cast<size_t>(kCvtTableBytes));
    CvtContext cx{t.data(), tc.euro_byte, 126};
    std::string all;
    // A 0 byte would end the string, so the list starts at 1 and byte b sits at index b - 1.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::vector<UCOD> codes(all.size() + 1);
    cvt_ansi_to_ucod(cx, all.c_str(), codes.data(), 0);
    EXPECT_EQ(codes[tc.euro_byte - 1], kUcodEuro);
    std::vector<char> back(all.size() + 1);
    // A byte without a character of its own would come back as another byte or cut the string
    // short, and the comparison would fail.
    cvt_ucod_to_ansi(cx, codes.data(), back.data(), 0);
    EXPECT_EQ(std::string(back.data()), all);
    for (auto [c, b] : tc.known) {
      EXPECT_EQ(cvt_ucod_to_byte(t.data(), c), b) << std::hex << c;
      EXPECT_EQ(cvt_byte_to_ucod(t.data(), b), c) << std::hex << int(b);
    }
    // no character of the back half is ever a different letter of the front half
    for (int c = 1; c < kUcodRange; ++c) {
      uint8_t b = t[c];
      // 0 means the page has no byte for c, so there is nothing to compare.
      if (b) {
        EXPECT_EQ(cvt_byte_to_ucod(t.data(), b), c);
      }
    }
  }
}

TEST(CvtTable, SubstitutionEuroAndMissingCharacters) {
  std::vector<uint8_t> t = load_table("ucod2lat");
  ASSERT_EQ(t.size(), static_cast<size_t>(kCvtTableBytes));
  CvtContext cx{t.data(), 128, '~'};
  UCOD codes[8];
  cvt_ansi_to_ucod(cx, "a~\x80", codes, 1);
  EXPECT_EQ(codes[0], 'a');
  EXPECT_EQ(codes[1], kUcodSubstitute);
  EXPECT_EQ(codes[2], kUcodEuro);
  EXPECT_EQ(codes[3], 0);
  cvt_ansi_to_ucod(cx, "~", codes, 0);
  EXPECT_EQ(codes[0], '~');

  // 1500 (Hebrew) is not in the page and is left out; 0x0416 (Cyrillic) has no byte either.
  const UCOD in[] = {'x', 1500, kUcodEuro, kUcodSubstitute, 0x0416, 'y', 0};
  char out[8];
  // The missing characters take different routes to 0: 1500 lies beyond the front half and is
  // searched for, while 0x0416 (1046) is looked up directly.
  cvt_ucod_to_ansi(cx, in, out, 1);
  EXPECT_EQ(std::string(out), "x\x80~y");
}
