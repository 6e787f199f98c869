// Bank index, search and find-or-add on hand-drawn glyphs: classes, the exchange of
// alternatives, full banks, the field reader's entry, class splits, save and load, and
// the classifier's pre-check.
#include <gtest/gtest.h>

#include <string>

#include "engine/classifier/packed_matcher.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_bytes.h"
#include "engine/zonereader/bank_entries.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/zonereader/bank_index.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/glyph_art.h"

using zeltest::MovingAllocator;

namespace {

using namespace art_letters;

// Packs the texts one after another, with one unit left between them. For {"ff", "fi"} the starts
// are 0 and 3. That gap unit is not written here, so the end of each text rests on
// glyph_candidates_clear having run first. `rows` counts the margins, hence rows - 4 for the ink
// height. The width is shared evenly by integer division, so a test whose parts differ in width
// must overwrite part_width and x_offset afterwards.
GlyphCandidates cands(const std::vector<std::u16string>& texts, const std::vector<int32_t>& scores,
                      int32_t rows, int32_t width) {
  GlyphCandidates c;
  glyph_candidates_clear(&c);
  int32_t u = 0;
  for (size_t a = 0; a < texts.size(); ++a) {
    c.start[a] = u;
    c.score[a] = scores[a];
    c.extent[a] = rows - 4;
    const int32_t n = static_cast<int32_t>(texts[a].size());
    for (int32_t i = 0; i < n; ++i) {
      c.text[u + i] = texts[a][i];
      c.part_width[u + i] = static_cast<uint8_t>(width / n);
      c.x_offset[u + i] = 0;
      c.part_bottom[u + i] = static_cast<uint8_t>(rows - 4);
    }
    u += n + 1;
  }
  c.count = static_cast<int32_t>(texts.size());
  return c;
}

// Reads up to the zero unit. The kCandUnits bound keeps the walk inside the array when no zero
// follows.
std::u16string first_text(const GlyphCandidates& c) {
  std::u16string s;
  for (int32_t u = c.start[0]; u < kCandUnits && c.text[u]; ++u) s += static_cast<char16_t>(c.text[u]);
  return s;
}

class BankSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    banktest::start(MovingAllocator::table());
    make_set();
  }
  // Also called in mid-test after drop_set. The ASSERTs leave just this function, so a failure
  // here is recorded but the calling test runs on.
  void make_set() {
    set = bank_set_create(MovingAllocator::table());
    ASSERT_NE(set, nullptr);
    bank_set_current(set);
    ASSERT_EQ(bank_open_page(set), 0);
  }
  // The page is closed before the set is destroyed. Clearing the pointer makes a second call
  // harmless, which TearDown needs when a test has already dropped its set.
  void drop_set() {
    if (!set) return;
    EXPECT_EQ(bank_close_page(set), 0);
    EXPECT_EQ(bank_set_destroy(MovingAllocator::table(), set), 0);
    set = nullptr;
  }
  void TearDown() override {
    drop_set();
    // Counted after drop_set, so a block that the set, its banks or its page still holds shows up
    // as a leak.
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    bank_host_install(nullptr);
  }
  // Lookup, and find-or-add when the lookup finds nothing, as the glyph pass does.
  int16_t learn(const std::vector<std::string>& lines, GlyphCandidates* c, int32_t* rc = nullptr) {
    ArtGlyph g = art(lines);
    return learn(g, c, rc);
  }
  // Takes the glyph by value, because the search writes the stable mask behind the image and the
  // caller's copy should stay as drawn. When the lookup already finds a class, the function
  // returns early and leaves *rc as it was. A test can therefore preset rc to a value it does not
  // expect and see from it whether find-or-add ran.
  int16_t learn(ArtGlyph g, GlyphCandidates* c, int32_t* rc = nullptr) {
    int16_t id = -1;
    EXPECT_EQ(bank_find_glyph(set, g.image(), g.rows, g.width, 0, c, &id), 0);
    if (id >= 0) return id;
    const int32_t r = bank_find_or_add_glyph(set, g.image(), g.rows, g.width, 0, c, &id);
    if (rc) *rc = r;
    else EXPECT_EQ(r, 0);
    return id;
  }
  // Looks up with cleared candidates, so there is no first text that could make the bank refuse a
  // class of the same shape. `out` receives the alternatives after the call.
  int16_t lookup(const std::vector<std::string>& lines, GlyphCandidates* out = nullptr) {
    ArtGlyph g = art(lines);
    GlyphCandidates c;
    glyph_candidates_clear(&c);
    int16_t id = -1;
    EXPECT_EQ(bank_find_glyph(set, g.image(), g.rows, g.width, 0, &c, &id), 0);
    if (out) *out = c;
    return id;
  }
  zeltest::ErrorCapture errors;
  GlyphBankSet* set = nullptr;
};

// With the third argument 1, the search adds the glyph when nothing matches and returns 1. The
// near-twin test passes 0 and gets -1 as the entry, with nothing added.
TEST_F(BankSearch, FirstGlyphIsTheRootLeafOfAnEmptyBank) {
  ArtGlyph g = art(kL);
  GlyphShape s = g.shape(false);
  int16_t e = -5;
  EXPECT_EQ(bank_search(set->banks, 0, 1, g.image(), &s, 0, &e), 1);
  EXPECT_EQ(e, 0);
  // The shape starts with the image alone, 15 rows of one word or 60 bytes, and the search raises
  // it to 120.
  EXPECT_EQ(s.data_length, 2 * g.rows * 4);  // the mask was computed behind the image
  EXPECT_EQ(g_bank_index.kinds[bank_get_u16(g_bank_index.header + kIndexRoot)], kNodeLeaf);
}

TEST_F(BankSearch, SameGlyphSameClassDifferentLettersApart) {
  const std::vector<std::vector<std::string>> letters = {kL, kT, kO, kH};
  const std::u16string names[] = {u"L", u"T", u"O", u"H"};
  int16_t ids[4];
  for (int32_t i = 0; i < 4; ++i) {
    GlyphCandidates c = cands({names[i]}, {10}, 15, 10);
    ids[i] = learn(letters[i], &c);
    // The letters differ enough for each to open a class, and ids are handed out in order from 0.
    EXPECT_EQ(ids[i], i);
  }
  for (int32_t i = 0; i < 4; ++i) {
    GlyphCandidates c;
    EXPECT_EQ(lookup(letters[i], &c), ids[i]);
    EXPECT_EQ(first_text(c), names[i]);  // a caller without alternatives gets the bank's
  }
  // A moved outline (one stroke a pixel thicker) is the same glyph.
  std::vector<std::string> thick = kL;
  // Rows 0 to 7 hold just the stem in columns 0 to 2, so column 3 widens it. The rows below are
  // already black across the full width.
  for (int32_t r = 0; r < 8; ++r) thick[r][3] = '#';
  GlyphCandidates c = cands({u"L"}, {12}, 15, 10);
  EXPECT_EQ(learn(thick, &c), ids[0]);
  // The thick L joined class 0, so neither the entry count nor the class count below may grow
  // beyond the four letters.
  EXPECT_EQ(bank_entries_used(set->banks, 0), 4 + 0);
  uint16_t classes = 0;
  bank_class_count(&classes);
  EXPECT_EQ(classes, 4);
  EXPECT_TRUE(errors.reports().empty());
}

// The image is identical, and just the reading differs ("O" stored, "0" asked). The refusal is no
// error: the call returns 0, overwrites the preset id with -1 and leaves the caller's alternatives
// untouched.
TEST_F(BankSearch, LookupRefusesAGlyphWhoseFirstTextDiffers) {
  GlyphCandidates c = cands({u"O"}, {10}, 15, 10);
  learn(kO, &c);
  ArtGlyph g = art(kO);
  GlyphCandidates other = cands({u"0"}, {5}, 15, 10);
  int16_t id = 7;
  EXPECT_EQ(bank_find_glyph(set, g.image(), g.rows, g.width, 0, &other, &id), 0);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(first_text(other), u"0");
  EXPECT_EQ(other.score[0], 5);
}

TEST_F(BankSearch, TouchingPairTwinIsLearntApart) {
  // A pair read "gn" is learnt; the same shape read as its twin "gu" (the second letter
  // another) gets a class of its own, while other readings still join the learnt class.
  GlyphCandidates c = cands({u"gn"}, {10}, 15, 10);
  const int16_t gn = learn(kO, &c);
  ASSERT_GE(gn, 0);
  // "gu" stands last because it adds a second class of the same shape, which a later reading could
  // join instead of the first.
  const struct {
    const char16_t* text;
    bool apart;
  } cases[] = {{u"gn", false}, {u"on", false}, {u"g", false}, {u"gu", true}};
  for (const auto& k : cases) {
    GlyphCandidates other = cands({k.text}, {10}, 15, 10);
    const int16_t id = learn(kO, &other);
    EXPECT_GE(id, 0) << std::u16string(k.text).size();
    EXPECT_EQ(id != gn, k.apart) << static_cast<char>(k.text[0]) << static_cast<char>(k.text[1]);
  }
  EXPECT_TRUE(errors.reports().empty());
}

// Too much data is a normal outcome: the call returns 0 with id -1 and no report is raised. The
// smaller glyph learnt afterwards shows that the refusal left the banks usable.
TEST_F(BankSearch, TooLargeGlyphHasNoClassAndNoError) {
  ArtGlyph big = blank(125, 64);  // 129 rows of two words: 1032 bytes of image
  GlyphCandidates c = cands({u"x"}, {1}, 129, 64);
  int16_t id = 3;
  EXPECT_EQ(bank_find_or_add_glyph(set, big.image(), big.rows, big.width, 0, &c, &id), 0);
  EXPECT_EQ(id, -1);
  ArtGlyph ok = blank(29, 32);  // 33 rows of one word
  // set() counts the margin rows, so the bar starts at ink row 2. Its three columns give it a
  // stable middle column. The candidates still describe the large glyph, which does not matter as
  // just the id is checked.
  for (int32_t r = 4; r < 20; ++r) ok.set(r, 5, true), ok.set(r, 6, true), ok.set(r, 7, true);
  EXPECT_GE(learn(ok, &c), 0);
  EXPECT_TRUE(errors.reports().empty());
}

// Both bars are read "-" and are 3 ink rows high, so neither the text nor the height can tell them
// apart. The root, a leaf after the first glyph, must become a width test.
TEST_F(BankSearch, NarrowerGlyphIsSeparatedByAWidthTest) {
  GlyphCandidates c = cands({u"-"}, {10}, 7, 10);
  learn({"##########", "##########", "##########"}, &c);
  GlyphCandidates d = cands({u"-"}, {10}, 7, 7);
  learn({"#######", "#######", "#######"}, &d);
  const int32_t root = bank_get_u16(g_bank_index.header + kIndexRoot);
  EXPECT_EQ(g_bank_index.kinds[root], kNodeWidth);
  // The threshold lies between the two widths, with the half rounded down: 3 / 2 is 1, so 7 + 1
  // gives 8.
  EXPECT_EQ(g_bank_index.first_params[root], 8);  // 7 + (10 - 7) / 2
  EXPECT_EQ(bank_entries_used(set->banks, 0), 2);
}

// 300 columns take 10 words a row. The glyphs share the bar in column 0 and differ just in a block
// around column 282, which cut to 8 bits would become column 26, where both are white.
TEST_F(BankSearch, WideGlyphsDifferingBeyondColumn255StayApart) {
  ArtGlyph a = blank(8, 300), b = blank(8, 300);
  for (int32_t r = 2; r < 10; ++r) a.set(r, 0, true), b.set(r, 0, true);
  for (int32_t r = 3; r <= 7; ++r)
    for (int32_t c = 280; c <= 284; ++c) b.set(r, c, true);
  GlyphCandidates ca = cands({u"a"}, {10}, 12, 300), cb = cands({u"b"}, {10}, 12, 300);
  const int16_t ia = learn(a, &ca), ib = learn(b, &cb);
  EXPECT_NE(ia, ib);
  GlyphCandidates x;
  glyph_candidates_clear(&x);
  ArtGlyph a2 = a, b2 = b;
  int16_t id = -1;
  EXPECT_EQ(bank_find_glyph(set, a2.image(), a2.rows, a2.width, 0, &x, &id), 0);
  EXPECT_EQ(id, ia);
  // The first lookup filled x with the alternatives of class a. Left in place, their first text
  // "a" would differ from the stored "b" and the lookup would refuse the right class.
  glyph_candidates_clear(&x);
  EXPECT_EQ(bank_find_glyph(set, b2.image(), b2.rows, b2.width, 0, &x, &id), 0);
  EXPECT_EQ(id, ib);
}

TEST_F(BankSearch, SixteenFullBanksLeaveTheGlyphWithoutClass) {
  drop_set();
  // The overrides are set while no set exists, so that make_set creates the new set and opens its
  // page under them.
  banktest::set_overrides({{4, 1}, {7, 6000}, {6, 2000}, {5, 500}, {17, 1}, {19, 9}, {20, 2}});
  make_set();
  for (int32_t i = 0; i < 17; ++i) {
    // Bars of 4, 8, 12 and so on up to 68 columns, so that no two glyphs have the same width and
    // none joins an earlier class.
    std::vector<std::string> bar(3, std::string(static_cast<size_t>(4 + 4 * i), '#'));
    GlyphCandidates c = cands({u"-"}, {10}, 7, 4 + 4 * i);
    // learn() leaves rc alone when the lookup finds a class, so -9 would show that a bar had
    // wrongly matched an earlier one.
    int32_t rc = -9;
    const int16_t id = learn(bar, &c, &rc);
    if (i < 16) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(id, i);
    } else {
      // With all sixteen banks full, find-or-add returns 1 instead of 0 and gives no class. The
      // set does not grow past sixteen banks.
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(id, -1);
    }
  }
  EXPECT_EQ(bank_count_get(set), 16);
}

TEST_F(BankSearch, NearTwinsExchangeAlternativesWithAPenalty) {
  std::vector<std::string> solid(24, std::string(14, '#'));
  std::vector<std::string> notched = solid;
  // A notch one column wide and three rows tall: enough for the search to keep the glyphs apart,
  // small enough for them to count as near twins.
  for (int32_t r = 10; r <= 12; ++r) notched[r][6] = '.';
  GlyphCandidates a = cands({u"B"}, {10}, 28, 14);
  a.reference_size = 30;
  learn(solid, &a);
  // The difference of the twins, as the exchange measures it.
  ArtGlyph p = art(notched);
  GlyphShape ps = p.shape(false);
  int16_t found = -1;
  // A search that adds nothing, so the notched glyph still gets its own class, 1, when it is
  // learnt below. It must miss the solid block, or there would be no second class to exchange
  // with.
  ASSERT_EQ(bank_search(set->banks, 0, 0, p.image(), &ps, 30, &found), 0);
  ASSERT_EQ(found, -1);
  GlyphShape es;
  const uint32_t* ed = bank_entry_bitmap(set->banks, 0, 0, &es);
  std::vector<uint32_t> work(4096);
  int32_t d = 99;
  ASSERT_EQ(bank_compare_glyphs(4, p.image(), &ps, ed, &es, work.data(), &d), 0);
  // Gives back the entry taken by bank_entry_bitmap; `ed` is not used after this.
  bank_entry_release(set->banks, 0, 0);
  ASSERT_GT(d, 0);
  ASSERT_LE(d, 4);
  GlyphCandidates b = cands({u"8"}, {20}, 28, 14);
  b.reference_size = 30;
  const int16_t ib = learn(notched, &b);
  EXPECT_EQ(ib, 1);
  ASSERT_EQ(b.count, 2);
  EXPECT_EQ(first_text(b), u"8");
  // A borrowed alternative costs 16 points for each step of difference plus one. With d = 1, "B"
  // arrives at 10 + 16 * 2 = 42, behind the glyph's own "8" at 20.
  EXPECT_EQ(b.score[1], 10 + 16 * (d + 1));
  GlyphCandidates ea;
  ASSERT_EQ(bank_read_class(set->banks, 0, 0, &ea), 0);
  ASSERT_EQ(ea.count, 2);
  EXPECT_EQ(ea.score[0], 10);
  // The exchange runs both ways: the entry stored earlier gains "8" under the same penalty, 20 +
  // 32 = 52 for d = 1, while its own first score stays 10.
  EXPECT_EQ(ea.score[1], 20 + 16 * (d + 1));
}

// Follows start[] instead of walking from zero to zero, so a gap between two texts does not show
// up as an empty text.
std::vector<std::u16string> texts_of(const GlyphCandidates& c) {
  std::vector<std::u16string> v;
  for (int32_t a = 0; a < c.count; ++a) {
    std::u16string s;
    for (int32_t u = c.start[a]; u < kCandUnits && c.text[u]; ++u) s += static_cast<char16_t>(c.text[u]);
    v.push_back(s);
  }
  return v;
}

// A record whose first text was shortened in place holds its texts apart; the entry keeps
// them packed, each with its own score, so a near twin's exchange reads no empty text and
// the page's banks do not fail.
TEST_F(BankSearch, TextsHeldApartAreStoredPackedAndExchangedWhole) {
  std::vector<std::string> solid(24, std::string(14, '#'));
  std::vector<std::string> notched = solid;
  for (int32_t r = 10; r <= 12; ++r) notched[r][6] = '.';
  GlyphCandidates a = cands({u"u:x", u".r:", u"::"}, {150, 200, 240}, 28, 14);
  // "u:x" fills units 0 to 2 and ".r:" starts at 4. Zeroing unit 2 leaves two zeros in a row,
  // which a reader that steps from one terminator to the next would take for an empty text.
  a.text[2] = 0;  // "u:" with a gap before ".r:"
  a.reference_size = 30;
  learn(solid, &a);
  GlyphCandidates stored;
  ASSERT_EQ(bank_read_class(set->banks, 0, 0, &stored), 0);
  EXPECT_EQ(texts_of(stored), (std::vector<std::u16string>{u"u:", u".r:", u"::"}));
  EXPECT_EQ(stored.score[1], 200);
  EXPECT_EQ(stored.score[2], 240);
  // The geometry has to move with its text: 28 - 4 = 24 is the bottom that cands() gave to each
  // part.
  EXPECT_EQ(stored.part_bottom[stored.start[1]], 24);
  // ".r:" occurs in both glyphs, so the exchange also meets a text that the other side already
  // has.
  GlyphCandidates b = cands({u".::", u".r:"}, {140, 150}, 28, 14);
  b.reference_size = 30;
  int32_t rc = -1;
  EXPECT_GE(learn(notched, &b, &rc), 0);
  // rc starts at -1, so 0 proves that find-or-add ran and succeeded, and that the lookup did not
  // simply return a class.
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(errors.reports().empty());
  for (const std::u16string& s : texts_of(b)) EXPECT_FALSE(s.empty());
  GlyphCandidates ea;
  ASSERT_EQ(bank_read_class(set->banks, 0, 0, &ea), 0);
  for (const std::u16string& s : texts_of(ea)) EXPECT_FALSE(s.empty());
  EXPECT_EQ(texts_of(ea)[0], u"u:");
}

// Lower scores are better. Against the stored 40, an offer of 30 is ignored and an offer of 40
// replaces it. Both calls return 0, so the result has to be read back from the class.
TEST_F(BankSearch, StoredAlternativesAreReplacedOnlyByEqualOrWorseFirstScores) {
  GlyphCandidates c = cands({u"e"}, {40}, 15, 10);
  learn(kO, &c);
  GlyphCandidates better = cands({u"o"}, {30}, 15, 10), worse = cands({u"c"}, {40}, 15, 10), r;
  EXPECT_EQ(bank_entry_store_candidates(set->banks, 0, 0, &better), 0);
  bank_read_class(set->banks, 0, 0, &r);
  EXPECT_EQ(first_text(r), u"e");
  EXPECT_EQ(bank_entry_store_candidates(set->banks, 0, 0, &worse), 0);
  bank_read_class(set->banks, 0, 0, &r);
  EXPECT_EQ(first_text(r), u"c");
  uint8_t* e = bank_entry_lock(set->banks, 0, 0);
  EXPECT_EQ(bank_get_i16(e + kEntryClassLink), 0);  // the class on this page survives
  // Ink rows without the margins: 15 - 4.
  EXPECT_EQ(bank_get_i16(e + kEntryHeight), 11);
  bank_entry_unlock(set->banks, 0, 0);
}

TEST_F(BankSearch, FieldReaderEntryWithEightCodes) {
  ArtGlyph g = art(kH);
  const UCOD codes[8] = {'H', 'N', 'M', 'W', 'K', 'X', 'A', 'R'};
  const uint8_t scores[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  int16_t id = -1;
  // Asks without candidates, so just the shape decides. The entry below is added after this miss,
  // as learn() does for the glyph pass.
  ASSERT_EQ(bank_find_glyph_plain(set, g.image(), g.rows, g.width, 0, &id), 0);
  ASSERT_EQ(id, -1);
  ASSERT_EQ(bank_add_glyph_codes(set, g.image(), g.rows, g.width, 0, 8, codes, scores, &id), 0);
  EXPECT_EQ(id, 0);
  GlyphCandidates r;
  bank_read_class(set->banks, 0, 0, &r);
  ASSERT_EQ(r.count, 8);
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(r.text[r.start[i]], codes[i]);
    // Here the extent is the full 15 rows with margins, unlike the 11 that cands() would give for
    // the same glyph.
    EXPECT_EQ(r.extent[i], g.rows);
    EXPECT_EQ(r.score[i], scores[i]);
  }
}

TEST_F(BankSearch, SplitOfATwoLetterClassPlacesTheSecondAfterTheFirst) {
  // "fi" drawn as two blocks side by side: an f-like shape of 8 and an i-like bar of 3.
  std::vector<std::string> fi = {
      "..######.....###", ".###.........###", ".###............", "#######......###",
      "#######......###", ".###.........###", ".###.........###", ".###.........###",
      ".###.........###", ".###.........###", ".###.........###",
  };
  // "fi" is the second alternative, so the split has to pick its geometry by the text it is given
  // and not take that of the first.
  GlyphCandidates c = cands({u"ff", u"fi"}, {30, 20}, 15, 16);
  // The second alternative carries the geometry: f 8 wide, then i 3 wide after 5 blank columns.
  c.part_width[c.start[1]] = 8;
  c.part_width[c.start[1] + 1] = 3;
  // The offset counts from the right edge of the part before: 8 + 5 = 13 is the left edge of the
  // bar and 13 + 3 = 16 its right, as checked below.
  c.x_offset[c.start[1] + 1] = 5;
  const int16_t id = learn(fi, &c);
  ASSERT_GE(id, 0);
  int16_t out[2] = {-1, -1};
  int32_t l[2], r[2], t[2], b[2];
  const UCOD text[] = {'f', 'i', 0};
  ASSERT_EQ(bank_split_class_chars(set, nullptr, text, id, out, l, r, t, b), 0);
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(r[0], 8);
  EXPECT_EQ(l[1], 13);
  EXPECT_EQ(r[1], 16);
  EXPECT_GE(out[0], 0);
  EXPECT_GE(out[1], 0);
  EXPECT_NE(out[0], out[1]);
  GlyphCandidates pc;
  int16_t bank = -1, entry = -1;
  // Class ids belong to the whole set, so the id is turned into a bank and an entry before the
  // class can be read.
  ASSERT_EQ(bank_classes_lookup(set, out[1], &bank, &entry), 0);
  bank_read_class(set->banks, bank, entry, &pc);
  EXPECT_EQ(first_text(pc), u"i");
  // A fixed class stays whole.
  uint8_t* e = bank_lock_set_class(set, id);
  e[kEntryKind] = 5;
  bank_unlock_set_class(set, id);
  EXPECT_EQ(bank_split_class_chars(set, nullptr, text, id, out, l, r, t, b), 1);
}

TEST_F(BankSearch, SaveAndLoadKeepTheSearchAnswers) {
  const std::vector<std::vector<std::string>> letters = {kL, kT, kO, kH};
  const std::u16string names[] = {u"L", u"T", u"O", u"H"};
  for (int32_t i = 0; i < 4; ++i) {
    GlyphCandidates c = cands({names[i]}, {10 + i}, 15, 10);
    learn(letters[i], &c);
  }
  ASSERT_EQ(bank_set_save(set, "shapes.bnk"), 0);
  drop_set();
  make_set();
  // make_set opens a page on the new set. It is closed for the load and opened again afterwards,
  // before the first lookup.
  EXPECT_EQ(bank_close_page(set), 0);
  ASSERT_EQ(bank_set_load(set, "shapes.bnk"), 0);
  ASSERT_EQ(bank_open_page(set), 0);
  for (int32_t i = 0; i < 4; ++i) {
    GlyphCandidates c;
    EXPECT_EQ(lookup(letters[i], &c), i);
    EXPECT_EQ(first_text(c), names[i]);
    // The scores differ from letter to letter, so mixed-up entries would show even where the texts
    // agree.
    EXPECT_EQ(c.score[0], 10 + i);
  }
  // A new glyph goes on learning in the loaded bank.
  std::vector<std::string> slash = {"........##", ".......##.", "......##..", ".....##...", "....##....",
                                    "...##.....", "..##......", ".##.......", "##........", "#.........",
                                    ".........."};
  GlyphCandidates c = cands({u"/"}, {10}, 15, 10);
  // The id follows the four loaded classes, so numbering continues after a load and does not begin
  // again at 0.
  EXPECT_EQ(learn(slash, &c), 4);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(BankSearch, ClassifierPrecheckAsksTheBanks) {
  bank_precheck_install();
  GlyphCandidates c = cands({u"T"}, {12}, 15, 10);
  learn(kT, &c);
  ArtGlyph g = art(kT);
  GlyphResult res;
  // The classifier hands over bare ink, 11 rows without margins. Skipping two rows is + 2 just
  // because a glyph 10 wide has one word a row.
  ASSERT_EQ(cls_bank_precheck(g.image() + 2, 11, 10, 0, &res), 0);
  ASSERT_EQ(res.count, 1);
  EXPECT_EQ(res.text[0], 'T');
  EXPECT_EQ(res.score[0], 12);
  ArtGlyph o = art(kO);
  ASSERT_EQ(cls_bank_precheck(o.image() + 2, 11, 10, 0, &res), 0);
  // An unknown glyph is no failure: the call returns 0 with an empty result.
  EXPECT_EQ(res.count, 0);
  // The hook is module state and would outlive the test, while the set it asks is destroyed in
  // TearDown.
  cls_set_bank_find(nullptr);
}

}  // namespace
