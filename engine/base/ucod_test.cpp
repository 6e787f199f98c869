/*
 * Checks the string functions and the glyph turn against small hand-made inputs. Comparisons run
 * from a table whose n selects the limited or the unlimited function; null arguments are checked
 * apart. The copy test carries one buffer through its steps, so their order matters.
 */
#include "engine/base/ucod.h"

#include <gtest/gtest.h>

namespace {

struct CmpCase {
  std::u16string a, b;
  int32_t n;  // -1: ucod_cmp
  int32_t want;
};

TEST(Ucod, CompareTable) {
  const CmpCase cases[] = {
      {u"ab", u"abc", -1, -1}, {u"abc", u"ab", -1, 1}, {u"", u"", -1, 0},
      {u"abc", u"abc", -1, 0}, {u"abd", u"abc", -1, 1}, {u"abc", u"abx", 2, 0},
      {u"abc", u"abx", 3, -1}, {u"a", u"b", 0, 0},
      // codes compare as signed 16-bit values
      {std::u16string(1, char16_t(0x8000)), u"a", -1, -1},
  };
  for (const auto& c : cases) {
    // The cast relies on UCOD being as wide as char16_t.
    const UCOD* a = reinterpret_cast<const UCOD*>(c.a.c_str());
    const UCOD* b = reinterpret_cast<const UCOD*>(c.b.c_str());
    EXPECT_EQ(c.n < 0 ? ucod_cmp(a, b) : ucod_ncmp(a, b, c.n), c.want);
  }
  const UCOD x[] = {1, 0};
  EXPECT_EQ(ucod_cmp(nullptr, x), -1);
  EXPECT_EQ(ucod_cmp(x, nullptr), -1);
}

TEST(Ucod, LengthCopyCat) {
  EXPECT_EQ(ucod_len(nullptr), -1);
  const UCOD empty[] = {0};
  EXPECT_EQ(ucod_len(empty), 0);
  const UCOD abc[] = {'a', 'b', 'c', 0};
  UCOD buf[16];
  for (auto& u : buf) u = 0xFFFF;
  // A limit of 0 writes just the terminator; the 0xFFFF fill shows that the next code is left
  // alone.
  EXPECT_EQ(ucod_ncopy(buf, abc, 0), buf);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0xFFFF);
  ucod_ncopy(buf, abc, 2);
  EXPECT_EQ(ucod_len(buf), 2);
  EXPECT_EQ(ucod_copy(buf, abc), buf);
  // Needs the full "abc" left in buf by the copy just before.
  EXPECT_EQ(ucod_cat(buf, abc), buf);
  const UCOD want[] = {'a', 'b', 'c', 'a', 'b', 'c', 0};
  EXPECT_EQ(ucod_cmp(buf, want), 0);
  EXPECT_EQ(ucod_copy(nullptr, abc), nullptr);
  EXPECT_EQ(ucod_ncopy(buf, nullptr, 3), nullptr);
  EXPECT_EQ(ucod_cat(nullptr, abc), nullptr);
}

bool pixel(const uint32_t* rows, int r, int c) { return rows[r] & (0x80000000u >> c); }

TEST(Ucod, Rotate32) {
  uint32_t in[32] = {};
  in[0] |= 0x80000000u;         // (0, 0)
  in[10] |= 0x80000000u >> 20;  // (10, 20)
  uint32_t out[32];
  for (auto& o : out) o = 0xDEADBEEF;
  EXPECT_EQ(cls_rotate32(in, 24, out), out);
  EXPECT_TRUE(pixel(out, 23, 0));
  // Width 24 gives 24 rows, so column 20 goes to row 23 - 20 = 3 and row 10 becomes column 10.
  EXPECT_TRUE(pixel(out, 3, 10));
  int count = 0;
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 32; ++c) count += pixel(out, r, c);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out[24], 0xDEADBEEFu);  // only 24 rows written
  EXPECT_DOUBLE_EQ(cls_sqrt(16.0), 4.0);
}

}  // namespace
