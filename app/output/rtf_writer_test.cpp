// The RTF writer on synthetic pages: paper, characters, hyphens, leaders, the options of the
// output codes, font sizes across zones, pictures (clamped to the bitmap), appended pages and
// the failures (no zone, missing stream, a write that fails part way). Every document written
// here is also kept for the independent readers (rtf_readers.h).
#include "app/output/rtf_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/output/export_tables.h"
#include "app/output/layout_rebuild.h"
#include "app/output/output_host.h"
#include "app/output/testing/generated_tables.h"
#include "app/output/testing/layout_page.h"
#include "app/output/testing/memory_stream.h"
#include "app/output/testing/rtf_readers.h"
#include "app/output/writer_adapters.h"

namespace {

using outtest::LayoutPage;
using outtest::Line;
using outtest::memory_stream;
constexpr uint16_t kSpaceWord = outtest::kSpace;

class Rtf : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    outtest::use_generated_tables();
    ASSERT_TRUE(page.page.ready());
    ASSERT_EQ(exp_load_ucod_table(1), 0);
    memory_stream() = outtest::MemoryStream();
  }
  void TearDown() override {
    exp_unload_tables();
    out_reset_default();
  }
  // Writes the page with options {id, value}; the items written.
  int32_t write(const std::vector<std::pair<int, int>>& options = {}, int32_t width = 2480, int32_t height = 3508,
                int32_t resolution = 300, const uint8_t* bitmap = nullptr) {
    RtfWriter* w = rtf_open(outtest::memory_stream_io(), exp_tables().cvt, '~', resolution, bitmap, width / 8,
                            static_cast<uint32_t>(height));
    EXPECT_NE(w, nullptr);
    for (const auto& o : options) rtf_set_option(w, o.first, o.second);
    const std::vector<uint16_t> b = outtest::block(page.words);
    const int32_t n = rtf_write_page(w, b.data(), static_cast<uint32_t>(b.size()), 1);
    rtf_close(w);
    return n;
  }
  const std::string& out() const { return memory_stream().data; }
  LayoutPage page;
};

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(RtfPaperRule, Sizes) {
  struct Case {
    int32_t w, h;
    RtfPaper paper;
  } cases[] = {
      {2550 * 1440 / 300, 3300 * 1440 / 300, {12240, 15840, false}},  // Letter at 300 dpi
      {2480 * 1440 / 300, 3508 * 1440 / 300, {11909, 16834, false}},  // A4
      {3508 * 1440 / 300, 2480 * 1440 / 300, {16834, 11909, true}},   // A4 landscape
      {12000, 17000, {11909, 16834, false}},
      {12400, 17400, {16834, 23818, false}},                          // past A4: A3
      {16834, 23818, {16834, 23818, false}},
      {8000, 10000, {12240, 15840, false}},                           // small: Letter
      {0, 0, {15840, 12240, true}},
  };
  for (const Case& c : cases) {
    const RtfPaper p = rtf_paper(c.w, c.h);
    EXPECT_EQ(p.width, c.paper.width) << c.w << "x" << c.h;
    EXPECT_EQ(p.height, c.paper.height) << c.w << "x" << c.h;
    EXPECT_EQ(p.landscape, c.paper.landscape) << c.w << "x" << c.h;
  }
}

TEST_F(Rtf, PaperOfThePageAndTheHeader) {
  struct Case {
    int32_t w, h, resolution;
    const char* paper;
  } cases[] = {
      {2480, 3508, 300, "\\paperw11909\\paperh16834 \\margl720"},
      {3508, 2480, 300, "\\paperw16834\\paperh11909 \\lndscpsxn \\margl720"},
      {2480, 3508, 0, "\\paperw11909\\paperh16834 \\margl720"},
      {1700, 2200, 200, "\\paperw12240\\paperh15840 \\margl720"},
  };
  page.zone(1, 100, 100, 1500, 300);
  page.line({{100, u"Paper of the page"}});
  for (const Case& c : cases) {
    memory_stream() = outtest::MemoryStream();
    EXPECT_GT(write({}, c.w, c.h, c.resolution), 0);
    EXPECT_TRUE(has(out(), c.paper)) << out();
    EXPECT_EQ(out().rfind("{\\rtf1\\ansi \\deff4\\deflang1033{\\fonttbl{\\f4\\froman\\fcharset0\\fprq2 Times New Roman;}", 0), 0u);
    EXPECT_TRUE(has(out(), "{\\f12\\fmodern\\fcharset238\\fprq2 Courier New CE;}}"));
    EXPECT_EQ(out().substr(out().size() - 12), "{\\pard\\par}}");
  }
  outtest::keep_for_readers("paper_a4_200dpi", out(), {"Paper", "of", "the", "page"});
}

TEST_F(Rtf, Characters) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::pair<int, int>> options;
    const char* expect;
    const char* read;  // what the readers give back
  } cases[] = {
      {"code 233 with its byte", u"caf\u00e9", {}, "caf\\u233\\'e9", "caf\u00e9"},
      {"code 233 without a fallback", u"caf\u00e9", {{10, 1}}, "caf{\\uc0\\u233 }", "caf\u00e9"},
      {"the euro with the substitution byte", u"\u20ac5", {}, "\\u8364\\'7e5", "\u20ac5"},
      {"the euro without a fallback", u"\u20ac5", {{10, 1}}, "{\\uc0\\u8364 }5", "\u20ac5"},
      {"braces and backslash escaped", u"{a\\b}", {}, "\\{a\\\\b\\}", "{a\\b}"},
      {"a code past the tables", u"a\u4e00b", {}, "a~b", "a~b"},
      {"Cyrillic outside the code page", u"\u0416x", {}, "\\u1046\\'7ex", "\u0416x"},
  };
  int kept = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.words.clear();
    memory_stream() = outtest::MemoryStream();
    page.zone(1, 100, 100, 1500, 300);
    page.words.push_back(page.page.element(c.text, {100, 110, 300, 140}));
    page.words.push_back(outtest::kLineEnd);
    EXPECT_GT(write(c.options), 0);
    EXPECT_TRUE(has(out(), c.expect)) << out();
    outtest::keep_for_readers("characters_" + std::to_string(kept++), out(), {c.read});
  }
}

TEST_F(Rtf, HyphenAtMergedAndUnmergedLineEnds) {
  page.zone(1, 100, 100, 1500, 400);
  page.lines({{{100, u"a long and broken exam-"}}, {{100, u"ple of words"}}});
  EXPECT_GT(write(), 0);
  EXPECT_TRUE(has(out(), "exam\\-ple")) << out();
  outtest::keep_for_readers("hyphen_merged", out(), {"a", "long", "and", "broken", "example", "of", "words"});
  memory_stream() = outtest::MemoryStream();
  EXPECT_GT(write({{1, 0}}), 0);
  EXPECT_TRUE(has(out(), "exam-\\line ple")) << out();
  outtest::keep_for_readers("hyphen_unmerged", out(), {"a", "long", "and", "broken", "exam-", "ple", "of", "words"});
}

TEST_F(Rtf, AttributesAcrossWordsAndZones) {
  // Italic and bold of both kinds around words; italic left open at a zone change is closed
  // before it and opened again in the next zone.
  page.zone(1, 100, 100, 1500, 300);
  page.words.insert(page.words.end(), {0x8004, page.page.element(u"bold", {100, 110, 200, 140}), 0x800D, kSpaceWord,
                                       page.page.element(u"both", {220, 110, 320, 140}), 0x8004, kSpaceWord,
                                       page.page.element(u"second", {340, 110, 480, 140}), 0x800D, 0x8005, kSpaceWord,
                                       page.page.element(u"italic", {500, 110, 640, 140}), outtest::kLineEnd});
  page.zone(2, 100, 500, 1500, 700);
  page.words.insert(page.words.end(), {page.page.element(u"still", {100, 510, 200, 540}), 0x8005, outtest::kLineEnd});
  EXPECT_GT(write(), 0);
  const std::string& o = out();
  const size_t bold = o.find("\\b bold"), both = o.find("both"), second = o.find("second"), off = o.find("\\b0 ", second);
  ASSERT_NE(bold, std::string::npos) << o;
  EXPECT_EQ(o.find("\\b0", bold), off) << o;  // bold stays on until both kinds are off
  EXPECT_LT(both, second);
  const size_t zone2 = o.find("\\posy2400");
  ASSERT_NE(zone2, std::string::npos) << o;
  EXPECT_NE(o.rfind("\\i0 ", zone2), std::string::npos);
  EXPECT_NE(o.find("\\i still\\i0 ", zone2), std::string::npos) << o;
  outtest::keep_for_readers("attributes", o, {"bold", "both", "second", "italic", "still"});
}

TEST_F(Rtf, DotLeaders) {
  page.zone(1, 100, 100, 1500, 400);
  page.lines({{{100, u"Seven one....... 12"}}});
  page.zone(2, 100, 500, 1500, 800);
  page.lines({{{100, u"Eight two........ 34"}}});
  EXPECT_GT(write(), 0);
  EXPECT_TRUE(has(out(), "one....... 12")) << out();
  EXPECT_FALSE(has(out(), "two..")) << out();
  EXPECT_TRUE(has(out(), "\\tldot\\tx")) << out();
  EXPECT_TRUE(has(out(), "two\\tab 34")) << out();
  outtest::keep_for_readers("leaders", out(), {"Seven", "one", "12", "Eight", "two", "34"});
}

TEST_F(Rtf, OptionsOfTheOutputCodes) {
  // Through the adapter and the file binding: 26 plain text, 37 exact frames, 38 no frames.
  const std::string path = ::testing::TempDir() + "rtf_codes.rtf";
  g_export_path = path;
  page.zone(1, 100, 100, 1500, 300);
  page.line({{100, u"Codes of RTF"}});
  page.words.push_back(0x8004);
  page.line({{100, u"bold text"}});
  page.words.push_back(0x8004);
  struct Case {
    int32_t code;
    std::vector<const char*> present, absent;
  } cases[] = {
      {26, {"\\fs24 ", "\\par "}, {"\\posx", "\\b "}},
      {37, {"\\posx", "\\dxfrtext72 ", "\\b "}, {}},
      {38, {"\\fs", "\\b "}, {"\\posx"}},
      {39, {"\\fs24 "}, {"\\posx", "\\b "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::vector<uint16_t> b = outtest::block(page.words);
    EXPECT_GT(exp_write_rtf(b.data(), static_cast<uint32_t>(b.size()), '~', true, c.code, false, RtfPageImage{}), 0);
    f = std::fopen(path.c_str(), "rb");
    std::string text(20000, '\0');
    text.resize(std::fread(&text[0], 1, text.size(), f));
    std::fclose(f);
    for (const char* p : c.present) EXPECT_TRUE(has(text, p)) << p << "\n" << text;
    for (const char* p : c.absent) EXPECT_FALSE(has(text, p)) << p << "\n" << text;
    outtest::keep_for_readers("code_" + std::to_string(c.code), text, {"Codes", "of", "RTF", "bold", "text"});
  }
  std::remove(path.c_str());
}

TEST(RtfSizes, Snap) {
  const int32_t cases[][2] = {{0, 4}, {3, 4}, {4, 4}, {27, 27}, {28, 28}, {29, 28}, {45, 44}, {60, 56},
                              {100, 96}, {144, 144}, {145, 144}, {400, 144}};
  for (const auto& c : cases) EXPECT_EQ(rtf_snap_size(c[0]), c[1]) << c[0];
}

TEST(RtfSizes, MappedAcrossZones) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> zones;  // size, lines
    std::vector<int> mapped;
  } cases[] = {
      {"one size stays", {{20, 5}, {20, 3}}, {20, 20}},
      {"close sizes join the size of most lines", {{20, 5}, {22, 6}, {24, 4}}, {22, 22, 22}},
      {"headings above the body text keep their sizes", {{20, 40}, {22, 1}, {23, 2}}, {20, 22, 23}},
      {"body text keeps its size beside a few smaller lines",
       {{18, 4}, {19, 1}, {20, 39}, {22, 1}, {25, 1}, {28, 1}}, {20, 20, 20, 22, 25, 28}},
      {"sizes apart stay apart", {{20, 10}, {22, 12}, {48, 1}}, {20, 22, 48}},
      {"a run of sizes in groups of four", {{20, 8}, {21, 8}, {22, 8}, {23, 8}, {24, 8}, {30, 8}},
       {20, 20, 20, 20, 24, 30}},
      {"small sizes are left alone", {{6, 4}, {8, 4}}, {6, 8}},
      {"a few lines go to the next size up", {{20, 1}, {21, 2}, {22, 40}, {30, 10}}, {20, 22, 22, 30}},
  };
  for (const Case& c : cases) {
    std::vector<LayoutBlock> blocks(c.zones.size());
    std::vector<std::vector<LayoutLine>> lines(c.zones.size());
    for (size_t i = 0; i < c.zones.size(); ++i) {
      blocks[i] = LayoutBlock{};
      blocks[i].font_size = static_cast<int16_t>(c.zones[i].first);
      blocks[i].line_count = c.zones[i].second;
      lines[i].assign(static_cast<size_t>(c.zones[i].second + 1), LayoutLine{});
      lines[i].back().first_word = -1;  // no elements after the last line end
      blocks[i].lines = lines[i].data();
      if (i + 1 < c.zones.size()) blocks[i].next = &blocks[i + 1];
    }
    rtf_map_sizes(&blocks[0]);
    std::vector<int> got;
    for (const LayoutBlock& b : blocks) got.push_back(b.font_size);
    EXPECT_EQ(got, c.mapped) << c.name;
  }
}

TEST_F(Rtf, PrintedSizeOfAZone) {
  // 10 pt text at 300 dpi: letters about 28 px apart give sizes near 20 half points.
  page.zone(1, 100, 100, 2300, 400);
  page.lines({{{100, u"the quick brown fox jumps over the lazy dog and runs"}},
              {{100, u"far away from the hunters of the dark green forest"}}});
  EXPECT_GT(write(), 0);
  const size_t at = out().find("\\fs", out().find("\\linex0"));
  ASSERT_NE(at, std::string::npos);
  const int size = std::atoi(out().c_str() + at + 3);
  EXPECT_GE(size, 16) << out();
  EXPECT_LE(size, 28) << out();
}

// The size of a paragraph zone: the line pitch gives it where the letters' heights agree with
// it (ascenders 0.64-0.80 of pitch / 1.2), whatever the letters' widths. Double-spaced lines,
// lines set solid and a zone of two lines keep the size the widths give, the size the same
// zone gets when its letters are too short to agree with any pitch.
TEST_F(Rtf, SizeOfAParagraphFromItsLinePitch) {
  struct Case {
    const char* what;
    int16_t advance, height, pitch;
    int lines;
    int size;  // half points; 0: the size of the widths
    int32_t resolution = 300;
  } cases[] = {
      {"letters of the width table's face, 10 pt lines", 28, 30, 50, 4, 20},
      {"narrow letters, 10 pt lines", 22, 30, 50, 4, 20},
      {"wide letters, 10 pt lines", 34, 30, 50, 4, 20},
      {"12 pt lines", 28, 36, 60, 4, 24},
      {"narrow letters, 10 pt lines at 150 dpi", 11, 15, 25, 4, 20, 150},
      {"double-spaced", 28, 30, 100, 4, 0},
      {"set solid", 28, 30, 36, 4, 0},
      {"two lines", 22, 30, 50, 2, 0},
  };
  const std::vector<Line> text = {{{100, u"the quick brown fox jumps over the lazy dog and runs"}},
                                  {{100, u"far away from the hunters of the dark green forest"}},
                                  {{100, u"where the old trees hold their branches over the"}},
                                  {{100, u"paths that the deer walk down to the river bank"}}};
  auto size_of = [&](int16_t advance, int16_t height, int16_t pitch, int lines, int32_t resolution) {
    memory_stream() = outtest::MemoryStream();
    page.words.clear();
    page.advance = advance;
    page.letter_height = height;
    page.pitch = pitch;
    page.zone(1, 100, 100, 2300, static_cast<int16_t>(120 + pitch * lines));
    page.lines(std::vector<Line>(text.begin(), text.begin() + lines));
    EXPECT_GT(write({}, 2480, 3508, resolution), 0);
    const size_t at = out().find("\\fs", out().find("\\linex0"));
    return at == std::string::npos ? -1 : std::atoi(out().c_str() + at + 3);
  };
  for (const Case& c : cases) {
    const int by_widths = size_of(c.advance, 10, c.pitch, c.lines, c.resolution);
    const int got = size_of(c.advance, c.height, c.pitch, c.lines, c.resolution);
    EXPECT_EQ(got, c.size ? c.size : by_widths) << c.what << ": widths give " << by_widths << "\n" << out();
    // Narrow and wide letters: the widths alone read them smaller and larger.
    if (c.advance * c.resolution != 28 * 300 && c.size) {
      EXPECT_NE(by_widths, c.size) << c.what;
    }
  }
}

// A title of two lines in a zone box that holds them tightly (one step and one letter height):
// the line-spacing bound takes the lines' step, not the box's height per line, which is a
// quarter smaller and took a snapped size step off the title.
TEST_F(Rtf, TitleOfTwoLinesKeepsItsSize) {
  page.advance = 60;
  page.letter_height = 60;
  page.pitch = 100;
  page.zone(1, 100, 100, 2300, 100 + 10 + 100 + 60);
  page.lines({{{100, u"the title of the book"}}, {{100, u"and its second line"}}});
  EXPECT_GT(write(), 0);
  const size_t at = out().find("\\fs", out().find("\\linex0"));
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(std::atoi(out().c_str() + at + 3), 40) << out();
}

// A line whose letters stand clearly taller than the rest of its zone (a title or heading
// sharing a zone with body text) is written at the size its letters give, and the lines after
// it return to the zone's size; a line only a little taller keeps the zone's size.
TEST_F(Rtf, TallLineInAZoneGetsItsOwnSize) {
  struct Case {
    const char* what;
    int16_t height;  // the tall line's letters; the body's are 30 px (10 pt lines)
    int at;          // the tall line's place among the lines
    int size;        // half points the tall line is written at
  } cases[] = {
      {"a title over body lines", 60, 0, 40},
      {"a heading between body lines", 60, 2, 40},
      {"a line a quarter taller", 38, 0, 25},
      {"a line a fifth taller", 36, 0, 20},
      {"a line a tenth taller", 33, 1, 20},
  };
  const std::vector<std::u16string> body = {u"the quick brown fox jumps over the lazy dog and runs",
                                            u"far away from the hunters of the dark green forest",
                                            u"where the old trees hold their branches over the",
                                            u"paths that the deer walk down to the river bank"};
  const std::u16string tall = u"The Hidden Title Line";
  // The size in force where a line's text starts: the last \fs before it.
  auto size_at = [&](const std::u16string& text) {
    const std::string t(text.begin(), text.end());
    const size_t at = out().find(t);
    const size_t fs = at == std::string::npos ? at : out().rfind("\\fs", at);
    return fs == std::string::npos ? -1 : std::atoi(out().c_str() + fs + 3);
  };
  for (const Case& c : cases) {
    memory_stream() = outtest::MemoryStream();
    page.words.clear();
    page.zone(1, 100, 100, 2300, 120 + 60 + 50 * 5);
    for (int i = 0; i <= static_cast<int>(body.size()); ++i) {
      const bool is_tall = i == c.at;
      const std::u16string& text = is_tall ? tall : body[i < c.at ? i : i - 1];
      // The tall line stands on the same step to the next line as the body lines.
      page.letter_height = is_tall ? c.height : 30;
      page.pitch = is_tall ? static_cast<int16_t>(50 + c.height - 30) : 50;
      page.line({{100, text}});
    }
    EXPECT_GT(write(), 0);
    EXPECT_EQ(size_at(tall), c.size) << c.what << "\n" << out();
    for (const std::u16string& text : body) EXPECT_EQ(size_at(text), 20) << c.what << "\n" << out();
  }
}

// A tag and its text: the paragraph hangs at the tag's stop (300 pixels, 1440 twips), the
// next paragraph does not.
TEST_F(Rtf, HangingTagParagraph) {
  page.zone(1, 100, 100, 2300, 600);
  page.lines({{{100, u"-a"}, {400, u"Text of the item that runs on"}},
              {{400, u"and goes on to the right end"}},
              {{400, u"short."}},
              {},
              {{100, u"Plain words after it."}}});
  EXPECT_GT(write(), 0);
  const size_t hang = out().find("\\li1440\\fi-1440 ");
  ASSERT_NE(hang, std::string::npos) << out();
  EXPECT_LT(hang, out().find("-a")) << out();
  EXPECT_NE(out().find("-a\\tab Text"), std::string::npos) << out();
  EXPECT_GT(out().find("Plain"), out().find("\\pard", hang)) << out();
  EXPECT_EQ(out().find("\\li1440", hang + 1), std::string::npos) << out();
  outtest::keep_for_readers("hanging", out(), {"Text", "item", "Plain"});
}

// Text running beside a picture: its paragraph keeps out of the picture's frame by a right
// indent of the picture's room (500 pixels, 2400 twips); the paragraph below it gets none.
TEST_F(Rtf, ParagraphBesideAPictureKeepsOutOfIt) {
  page.zone(1, 1500, 100, 2000, 300);
  page.words.push_back(0x9B01);
  page.zone(2, 100, 100, 2000, 900);
  page.lines({{{100, u"the laws of most lands give the maker"}},
              {{100, u"for work in each place when law holds"}},
              {{100, u"and what is made there last for years"}},
              {{100, u"all this is said there just for tests"}},
              {{100, u"on for a long time after the maker has died and gone away."}},
              {},
              {{100, u"A second paragraph that runs across the whole width of it"}},
              {{100, u"and ends here."}}});
  EXPECT_GT(write(), 0);
  const size_t ri = out().find("\\ri2400 ");
  ASSERT_NE(ri, std::string::npos) << out();
  EXPECT_LT(ri, out().find("the laws")) << out();
  EXPECT_GT(out().find("A second"), out().find("\\pard", ri)) << out();
  EXPECT_EQ(out().find("\\ri2400 ", ri + 1), std::string::npos) << out();
}

TEST_F(Rtf, PicturesFromTheBitmapClampedToIt) {
  // A 64 x 40 bitmap, all black; the picture zone reaches far past it; a second lies wholly
  // outside and gives no picture.
  std::vector<uint8_t> bitmap(8 * 40, 0xFF);
  page.zone(1, 0, 0, 200, 300);
  page.words.push_back(0x9B01);
  page.zone(2, 300, 300, 400, 400);
  page.words.push_back(0x9B01);
  page.zone(3, 0, 0, 60, 30);
  page.line({{0, u"text"}});
  EXPECT_GT(write({}, 64, 40, 300, bitmap.data()), 0);
  EXPECT_EQ(std::count(out().begin(), out().end(), '{') - std::count(out().begin(), out().end(), '}'), 0);
  const size_t pict = out().find("{\\pict");
  ASSERT_NE(pict, std::string::npos) << out();
  EXPECT_EQ(out().find("{\\pict", pict + 1), std::string::npos);
  // Width 64 (rounded to whole 32-pixel words), height 40 rows, each 8 bytes of inverted black;
  // the frame as wide as the picture.
  EXPECT_TRUE(has(out(), "\\posx0\\posy0 \\absw307 {\\pict")) << out();
  EXPECT_TRUE(has(out(), "\\picw1625\\pich1016\\picwgoal307\\pichgoal192\\wmetafile8")) << out();
  // Header: type 1, size 9, version 0x300, 72 + 160 words, largest record 38 + 160.
  EXPECT_TRUE(has(out(), "010009000003e8000000" "0000c600000000")) << out();
  const std::string row = "0000000000000000\n";
  size_t rows = 0;
  for (size_t p = out().find(row); p != std::string::npos; p = out().find(row, p + 1)) ++rows;
  EXPECT_EQ(rows, 40u);
  outtest::keep_for_readers("picture", out(), {"text"});
}

TEST_F(Rtf, SecondPageAppendedOverTheClosingBrace) {
  page.zone(1, 100, 100, 1500, 300);
  page.line({{100, u"First page"}});
  EXPECT_GT(write(), 0);
  page.words.clear();
  page.zone(1, 100, 100, 1500, 300);
  page.line({{100, u"Second page"}});
  EXPECT_GT(write(), 0);
  EXPECT_EQ(out().find("{\\rtf1"), 0u);
  EXPECT_EQ(out().find("{\\rtf1", 1), std::string::npos);
  const size_t sect = out().find("\\page\\sect\\paperw11909");
  ASSERT_NE(sect, std::string::npos) << out();
  EXPECT_EQ(out().substr(sect - 11, 11), "{\\pard\\par}");
  EXPECT_EQ(out().substr(out().size() - 12), "{\\pard\\par}}");
  outtest::keep_for_readers("two_pages", out(), {"First", "page", "Second", "page"});
}

TEST_F(Rtf, Failures) {
  // A page without zones writes nothing at all.
  page.line({{100, u"no zone"}});
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(out(), "");
  // A missing stream or user value: -1, nothing written.
  RtfWriter* w = rtf_open(outtest::memory_stream_io(), exp_tables().cvt, '~', 300, nullptr, 310, 3508);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(rtf_write_page(w, nullptr, 0, 1), -1);
  const std::vector<uint16_t> b = outtest::block(page.words);
  EXPECT_EQ(rtf_write_page(w, b.data(), static_cast<uint32_t>(b.size()), 0), -1);
  EXPECT_EQ(rtf_write_page(nullptr, b.data(), static_cast<uint32_t>(b.size()), 1), -1);
  rtf_close(w);
  EXPECT_EQ(out(), "");
  // An output that cannot be opened: no writer.
  memory_stream().refuse_open = true;
  EXPECT_EQ(rtf_open(outtest::memory_stream_io(), exp_tables().cvt, '~', 300, nullptr, 310, 3508), nullptr);
  EXPECT_EQ(out_default_record().job_error, 0);
}

TEST_F(Rtf, AWriteThatFailsPartWayFailsThePage) {
  page.zone(1, 100, 100, 1500, 300);
  page.line({{100, u"a page that does not fit on the disk"}});
  EXPECT_GT(write(), 0);
  const int64_t whole = static_cast<int64_t>(out().size());
  for (int64_t k : {int64_t{0}, int64_t{5}, int64_t{300}, whole - 1}) {
    out_reset_default();
    outtest::use_generated_tables();
    memory_stream() = outtest::MemoryStream();
    memory_stream().fail_after = k;
    EXPECT_EQ(write(), -1) << k;
    EXPECT_EQ(out_default_record().job_error, kJobErrorOutput) << k;
  }
}

}  // namespace
