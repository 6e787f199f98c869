// The automation rules as tables: the format map with its two errors, the direction and
// language checks, the path checks, the phase weights of every run shape, and a run's
// reports on a fake clock (never falling, one a second, 100 only in the closing report).
#include "app/automation/folian_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace folian;

TEST(FolianRules, OutputCodeMapKeepsTheCodeOnErrors) {
  struct Case {
    int32_t format, layout, error, code;
  };
  const Case cases[] = {
      {kFormatRtf, kLayoutFlow, 0, 29},      {kFormatRtf, kLayoutFrame, 0, 28},
      {kFormatHtm, kLayoutFlow, 0, 35},      {kFormatHtm, kLayoutFrame, 0, 34},
      {kFormatTxt, kLayoutTextBody, 0, 14},  {kFormatPdf, kLayoutNotApplicable, 0, 54},
      {kFormatTqpdf, 4, 0, 55},              {kFormatTqpdf, 7, 0, 55},
      {kFormatRtf, kLayoutTextBody, 15, 77}, {kFormatTxt, kLayoutFlow, 15, 77},
      {kFormatPdf, kLayoutFrame, 15, 77},    {kFormatHtm, 2, 15, 77},
      {kFormatTqd, kLayoutFlow, 16, 77},     {9, kLayoutFlow, 16, 77},
      {-1, kLayoutTextBody, 16, 77},
  };
  for (const Case& c : cases) {
    int32_t code = 77;  // the previous document's code
    EXPECT_EQ(output_code(c.format, c.layout, &code), c.error) << c.format << "/" << c.layout;
    EXPECT_EQ(code, c.code) << c.format << "/" << c.layout;
  }
}

TEST(FolianRules, DirectionByLanguageAndOutputCode) {
  struct Case {
    int32_t language, code, direction, error;
  };
  const Case cases[] = {
      {kLanguageArabic, 14, kDirRightToLeft, 0}, {kLanguageArabic, 14, kDirLeftToRight, 14},
      {kLanguageArabic, 14, kDirTopToBottom, 14}, {kLanguageArabic, 14, kDirUnknown, 0},
      {kLanguageArabic, 28, kDirRightToLeft, 0},  {kLanguageArabic, 29, kDirRightToLeft, 0},
      {kLanguageArabic, 54, kDirRightToLeft, 16}, {kLanguageArabic, 35, kDirLeftToRight, 16},
      {37, 14, kDirRightToLeft, 14},              {37, 14, kDirTopToBottom, 0},
      {56, 28, kDirTopToBottom, 0},               {57, 28, kDirRightToLeft, 14},
      {1, 14, kDirLeftToRight, 0},                {1, 14, kDirUnknown, 0},
      {2, 28, kDirRightToLeft, 14},               {2, 28, kDirTopToBottom, 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_direction(c.language, c.code, c.direction), c.error)
        << c.language << " " << c.code << " " << c.direction;
  }
}

TEST(FolianRules, LanguageAndPathChecks) {
  EXPECT_EQ(check_language(1, true), 0);
  EXPECT_EQ(check_language(68, true), 0);
  EXPECT_EQ(check_language(0, true), 13);
  EXPECT_EQ(check_language(69, true), 13);
  EXPECT_EQ(check_language(-3, true), 13);
  EXPECT_EQ(check_language(14, false), 13);  // a number without recognition data

  const std::string fits(143, 'a'), too_long(144, 'a');
  EXPECT_EQ(check_input_path(fits, 144, true), 0);
  EXPECT_EQ(check_input_path(too_long, 144, true), 4);  // never cut silently
  EXPECT_EQ(check_input_path("", 144, true), 4);
  EXPECT_EQ(check_input_path("C:\\a.tif", 144, false), 4);
  EXPECT_EQ(check_output_path(fits, 144, true), 0);
  EXPECT_EQ(check_output_path(too_long, 144, true), 17);
  EXPECT_EQ(check_output_path("", 144, true), 17);
  EXPECT_EQ(check_output_path("C:\\gone\\a.txt", 144, false), 17);
  EXPECT_EQ(folder_of("C:\\out\\a.txt"), "C:\\out\\");
  EXPECT_EQ(folder_of("Z:/tmp/a.txt"), "Z:/tmp/");
  EXPECT_EQ(folder_of("a.txt"), "");
}

TEST(FolianRules, PhaseWeightsSpan170To250) {
  struct Case {
    bool deskew;
    int32_t direction, total;
  };
  const Case cases[] = {{false, kDirLeftToRight, 170}, {true, kDirLeftToRight, 210}, {false, kDirUnknown, 210},
                        {false, kDirRightToLeft, 190}, {true, kDirUnknown, 250},      {true, kDirTopToBottom, 230}};
  for (const Case& c : cases) {
    const PhaseTable t = phase_weights(c.deskew, c.direction);
    EXPECT_EQ(t.total, c.total) << c.deskew << " " << c.direction;
    EXPECT_EQ(t.base[1], 0);
    EXPECT_EQ(t.base[4], 10);
    EXPECT_EQ(t.base[11], c.total - 50);  // output formatting closes the page
    EXPECT_EQ(t.base[8], c.total - 130);
  }
  const PhaseTable all = phase_weights(true, kDirUnknown);
  EXPECT_EQ(all.base[2], 40);
  EXPECT_EQ(all.base[3], 60);
  EXPECT_EQ(all.base[5], 80);
  EXPECT_EQ(all.base[6], 100);
}

// A run on a fake clock: each entry (tick, phase, step) is one pipeline step; the values
// that go out are the reports.
TEST(FolianRules, ReportsNeverFallAndGoOutOnceASecond) {
  const PhaseTable t = phase_weights(false, kDirLeftToRight);  // total 170
  Progress p;
  struct Step {
    uint32_t tick;
    int32_t phase, step;
    int32_t sent;  // -1: nothing
  };
  const Step steps[] = {
      {5000, 1, 0, 0},      // the first goes out at once
      {5100, 1, 100, -1},   // 5 %, within the second
      {6100, 4, 50, 14},    // (10 + 15) * 100 / 170
      {6200, 8, 0, -1},     // 23 % too early
      {7300, 1, 0, 23},     // back to loading: the value stays at the last one
      {8400, 8, 100, 70},   // (40 + 80) * 100 / 170
      {9500, 11, 100, 99},  // the whole page: at most 99 until the close
      {9600, 11, 100, -1},  // unchanged
  };
  std::vector<int32_t> sent;
  for (const Step& s : steps) {
    p.phase = s.phase, p.step = s.step;
    const int32_t v = report_due(&p, t, s.tick);
    if (v >= 0) sent.push_back(v);
  }
  EXPECT_EQ(sent, (std::vector<int32_t>{0, 14, 23, 70, 99}));
  p.final = true;
  p.last_tick = 0;  // the closing report goes out at once
  EXPECT_EQ(report_due(&p, t, 9601), 100);
}

TEST(FolianRules, ThrottleUsesUnsignedTickDifference) {
  const PhaseTable t = phase_weights(false, kDirLeftToRight);
  Progress p;
  p.phase = 1;
  EXPECT_EQ(report_due(&p, t, 0xFFFFFF00u), 0);
  p.phase = 4;
  EXPECT_EQ(report_due(&p, t, 0xFFFFFFF0u), -1);  // 240 ms later
  p.step = 100;
  EXPECT_EQ(report_due(&p, t, 0x00000300u), 23);  // the tick count wrapped: 1024 ms later
}

}  // namespace
