// Tab gaps and stops on synthetic pages read through the engine's readers: shared starts give
// left stops, shared ends right stops, nothing grouped no stops, a lone gap kept only when
// wide, the neighbour-tab rule, and the gap query the writers ask at each blank.
#include "app/output/tab_stops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/output/layout_dump.h"
#include "app/output/testing/layout_page.h"

namespace {

using outtest::Line;
using outtest::LayoutPage;
using outtest::kCharAdvance;
using outtest::kCharBox;

// A run of text that ends (its last box's x1) at x.
outtest::Run ending_at(int x, const std::u16string& text) {
  return {static_cast<int16_t>(x - kCharBox - (static_cast<int>(text.size()) - 1) * kCharAdvance), text};
}

// The marked tab gaps of a line: "g:L400" per gap, blank separated; "" for none.
std::string tabs_of(const LayoutLine& l) {
  std::string s;
  if (!(l.flags & kLineTabs)) return s;
  for (int32_t g = 0; g < l.gap_count; ++g) {
    if (!l.is_tab[g]) continue;
    if (!s.empty()) s += ' ';
    s += std::to_string(g) + ":" + (l.tab_kind[g] ? "R" : "L") + std::to_string(l.tab_x[g]);
  }
  return s;
}

const std::vector<Line> kTable = {{{0, u"Anna"}, {400, u"31"}, {800, u"Oslo"}, {1200, u"0150"}},
                                  {{0, u"Bo"}, {400, u"7"}, {800, u"Rome"}, {1200, u"22"}},
                                  {{0, u"Cecilia"}, {400, u"104"}, {800, u"Lund"}, {1200, u"9"}}};

std::vector<Line> with(std::vector<Line> lines, const std::vector<Line>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

TEST(TabStops, CaseTable) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::string> tabs;  // per line
  };
  const std::string left = "4:L400 6:L800 10:L1200";
  const Case cases[] = {
      {"shared starts give left stops", kTable, {left, "2:L400 3:L800 7:L1200", "7:L400 10:L800 14:L1200"}},
      {"shared ends give right stops",
       {{{0, u"Item"}, ending_at(600, u"5"), ending_at(1000, u"42"), ending_at(1400, u"123")},
        {{0, u"Item"}, ending_at(600, u"42"), ending_at(1000, u"123"), ending_at(1400, u"5")},
        {{0, u"Item"}, ending_at(600, u"123"), ending_at(1000, u"5"), ending_at(1400, u"42")}},
       {"4:R600 5:R1000 7:R1400", "4:R600 6:R1000 9:R1400", "4:R600 7:R1000 8:R1400"}},
      {"nothing groups: no stops",
       {{{0, u"Anna"}, {400, u"31"}, {800, u"Oslo"}, {1200, u"0150"}},
        {{0, u"Bo"}, {470, u"7"}, {870, u"Rome"}, {1270, u"22222"}},
        {{0, u"Cecilia"}, {540, u"104"}, {940, u"Lund"}, {1340, u"9"}}},
       {"", "", ""}},
      {"a lone gap of 7 mean widths keeps a left stop", with(kTable, {{{0, u"Total"}, {1500, u"99"}}}),
       {left, "2:L400 3:L800 7:L1200", "7:L400 10:L800 14:L1200", "5:L1500"}},
      {"a lone narrower gap is unmarked", with(kTable, {{{0, u"Total"}, {250, u"99"}}}),
       {left, "2:L400 3:L800 7:L1200", "7:L400 10:L800 14:L1200", ""}},
      {"two grouped gaps on a line make columns when three lines share them",
       {{{0, u"a"}, {400, u"b"}, {800, u"c"}}, {{0, u"d"}, {400, u"e"}, {800, u"f"}}, {{0, u"g"}, {400, u"h"}, {800, u"i"}}},
       {"1:L400 2:L800", "1:L400 2:L800", "1:L400 2:L800"}},
      {"one gap shared by two lines only is too few", {{{0, u"Anna"}, {400, u"31"}}, {{0, u"Bo"}, {400, u"7"}}},
       {"", ""}},
      {"one column gap per row of a two-column table",
       {{{0, u"1"}, {300, u"Programme oder Befehle"}}, {{0, u"2"}, {300, u"Systemaufrufe"}}, {{0, u"3"}, {300, u"Bibliotheken"}}},
       {"1:L300", "1:L300", "1:L300"}},
      {"the even word spaces of justified lines are no tabs",
       {{{0, u"aaaa"}, {200, u"bbbb"}, {400, u"cccc"}, {600, u"dddd"}},
        {{0, u"eeeeee"}, {222, u"ff"}, {332, u"gggggg"}, {554, u"hh"}},
        {{0, u"iii"}, {158, u"jjjjjjj"}, {428, u"kk"}, {558, u"lll"}}},
       {"", "", ""}},
      {"neighbour tab after a tabbed line, at the column it starts under", with(kTable, {{{400, u"more text"}}}),
       {left, "2:L400 3:L800 7:L1200", "7:L400 10:L800 14:L1200", "0:L400"}},
      {"no neighbour tab on the second line from the line before",
       {kTable[0], {{400, u"more text"}}, {{0, u"plain words"}}, kTable[1], kTable[2]},
       {left, "", "", "2:L400 3:L800 7:L1200", "7:L400 10:L800 14:L1200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutPage p;
    p.zone(1);
    p.lines(c.lines);
    LayoutWriter w = outtest::reader_writer();
    LayoutBlock* b = layout_page(&w, p.words.data(), p.n());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(layout_lines(b), static_cast<int32_t>(c.tabs.size()));
    for (size_t i = 0; i < c.tabs.size(); ++i) {
      EXPECT_EQ(tabs_of(b->lines[i]), c.tabs[i]) << "line " << i << "\n" << layout_dump(&w, b);
      EXPECT_EQ(b->lines[i].tab_count, static_cast<int16_t>(c.tabs[i].empty() ? 0 : std::count(c.tabs[i].begin(), c.tabs[i].end(), ':')));
    }
    layout_free(&w, b);
  }
}

// The writers' view of the table: one row per line, a TAB at each stop; plain-text mode and
// the no-tab-stops option give blanks.
TEST(TabStops, GapQueryInTheReaderView) {
  LayoutPage p;
  p.zone(1);
  p.lines(kTable);
  LayoutWriter w = outtest::reader_writer();
  LayoutBlock* b = layout_page(&w, p.words.data(), p.n());
  std::vector<int32_t> stops;
  EXPECT_EQ(layout_reader_text(&w, p.words.data(), p.n(), b, &stops),
            "Anna\t31\tOslo\t0150\nBo\t7\tRome\t22\nCecilia\t104\tLund\t9\n");
  EXPECT_EQ(stops, std::vector<int32_t>({400, 800, 1200, 400, 800, 1200, 400, 800, 1200}));
  w.plain_text = true;
  EXPECT_EQ(layout_reader_text(&w, p.words.data(), p.n(), b).substr(0, 18), "Anna 31 Oslo 0150\n");
  // A blank right after another blank word is never a tab.
  w.plain_text = false;
  b->lines[0].written = 4;  // "Anna" written: the next gap is the first stop
  EXPECT_TRUE(layout_gap_is_tab(&w, &b->lines[0], 0x0005));
  EXPECT_FALSE(layout_gap_is_tab(&w, &b->lines[0], 0x81FE));
  EXPECT_FALSE(layout_gap_is_tab(&w, &b->lines[0], 0x9502));
  layout_free(&w, b);

  LayoutWriter no_stops = outtest::reader_writer();
  no_stops.no_tab_stops = true;
  b = layout_page(&no_stops, p.words.data(), p.n());
  EXPECT_EQ(layout_reader_text(&no_stops, p.words.data(), p.n(), b).find('\t'), std::string::npos);
  layout_free(&no_stops, b);
}

}  // namespace
