// The output format tables and rules: the rows each language offers (Hebrew's body-text rows,
// XML only with "all_formats"), the allowed codes, graphics and append, the reconciliation of a
// stored choice with a new language, and the mode buttons and options of the Text format dialog.
#include "app/output/format_tables.h"

#include <gtest/gtest.h>

namespace {

int32_t all_formats_on() { return 1; }

TEST(FormatTables, OfferedRowsByLanguage) {
  fmt_set_all_formats_reader(nullptr);
  EXPECT_EQ(fmt_offered_rows(false, 79), (std::vector<int>{1, 2, 4, 13, 18, 19, 22}));
  for (int row : fmt_offered_rows(false, 79)) {
    const bool options[4] = {};
    const ModeState s = fmt_update_modes(kFileFormatRows[row], 79, kModeRecreate, false, options);
    EXPECT_TRUE(s.mode_enabled[0] && !s.mode_enabled[1] && !s.mode_enabled[2]) << row;
    EXPECT_EQ(s.mode, kModeBody) << row;
  }
  auto lists_xml = [](int32_t language) {
    for (int row : fmt_offered_rows(false, language))
      if (row == 23) return true;
    return false;
  };
  EXPECT_FALSE(lists_xml(1));
  fmt_set_all_formats_reader(all_formats_on);
  EXPECT_TRUE(lists_xml(1));
  EXPECT_TRUE(lists_xml(37));   // Japanese allows 55-57
  EXPECT_FALSE(lists_xml(58));  // Arabic does not
  fmt_set_all_formats_reader(nullptr);
  EXPECT_EQ(fmt_offered_rows(true, 79), std::vector<int>{});
  EXPECT_EQ(fmt_offered_rows(true, 1), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(FormatTables, AllowedGraphicsAppend) {
  const struct {
    int32_t code, language, allowed;
  } cases[] = {{26, 1, 0},  {26, 17, 0}, {53, 17, 0}, {53, 1, 1},   {59, 55, 1}, {59, 1, 0},  {158, 37, 1},
               {302, 37, 0}, {14, 58, 1}, {44, 58, 1}, {47, 58, 0}, {36, 79, 1}, {29, 79, 0}, {414, 1, 1}};
  for (const auto& c : cases) EXPECT_EQ(fmt_code_allowed(c.code, c.language), c.allowed) << c.code << " " << c.language;
  EXPECT_EQ(fmt_supports_graphics(28, 1), 1);   // RTF recreate
  EXPECT_EQ(fmt_supports_graphics(30, 1), 0);   // body text
  EXPECT_EQ(fmt_supports_graphics(413, 1), 0);  // WordPad retain: mask 1
  EXPECT_EQ(fmt_supports_graphics(157, 1), 1);
  EXPECT_EQ(fmt_supports_graphics(29, 79), 0);  // not allowed for Hebrew
  EXPECT_EQ(fmt_can_append(14, 1), 1);
  EXPECT_EQ(fmt_can_append(14, 2), 0);
  for (int32_t c : {34, 36, 43, 45, 55, 57}) EXPECT_EQ(fmt_can_append(c, 1), 0) << c;
}

TEST(FormatTables, SyncWithANewLanguage) {
  // Rich Text Format recreate (28) for English; Hebrew forbids it: the first allowed file
  // row's first code (ANSI, 14).
  FormatChoice c{28, 28, 4792, 158, 6593};
  FormatView v = fmt_sync_format_choice(c, 1);
  EXPECT_EQ(c.output_format, 28);
  EXPECT_EQ(v.mode, kModeRecreate);
  EXPECT_FALSE(v.app_kind);
  ASSERT_GE(v.file_item, 0);
  EXPECT_EQ(v.file_rows[size_t(v.file_item)], 2);
  v = fmt_sync_format_choice(c, 79);
  EXPECT_EQ(c.output_format, 14);
  EXPECT_EQ(c.file_output_format, 14);
  EXPECT_EQ(c.file_format_name, 4793);
  EXPECT_EQ(c.app_output_format, 0);
  EXPECT_EQ(v.file_rows[size_t(v.file_item)], 1);
  EXPECT_EQ(v.app_item, -1);
  // An application choice in use stays the application's.
  FormatChoice a{413, 28, 4792, 413, 6598};
  v = fmt_sync_format_choice(a, 1);
  EXPECT_EQ(a.output_format, 413);
  EXPECT_TRUE(v.app_kind);
  EXPECT_EQ(v.mode, kModeRetain);
  EXPECT_EQ(v.app_rows[size_t(v.app_item)], 2);
  // A code no row of its name offers: the row that offers it takes the name.
  FormatChoice w{45, 45, 4784, 0, 0};
  fmt_sync_format_choice(w, 1);
  EXPECT_EQ(w.file_format_name, 4817);
}

TEST(FormatTables, ModesAndOptions) {
  const bool off[4] = {};
  // Word 97 in Recreate: code 43, merge and graphics offered and switched on by the change.
  const OutputFormatRow& word97 = kFileFormatRows[6];
  ModeState s = fmt_update_modes(word97, 1, kModeRecreate, true, off);
  EXPECT_EQ(fmt_row_code(word97, s.mode), 43);
  EXPECT_TRUE(s.option_enabled[0] && s.option_enabled[1] && !s.option_enabled[2] && !s.option_enabled[3]);
  EXPECT_TRUE(s.option_on[0] && s.option_on[1] && !s.option_on[2]);
  s = fmt_update_modes(word97, 1, kModeRecreate, false, off);
  EXPECT_FALSE(s.option_on[0] || s.option_on[1]);  // not a user's change: states kept
  // PDF: recreate only; body moves to retain, then to recreate; thumbnails and bookmarks on.
  s = fmt_update_modes(kFileFormatRows[9], 1, kModeBody, true, off);
  EXPECT_EQ(s.mode, kModeRecreate);
  EXPECT_TRUE(s.option_on[2] && s.option_on[3] && !s.option_enabled[0]);
  // Works: recreate moves to retain.
  EXPECT_EQ(fmt_update_modes(kFileFormatRows[18], 1, kModeRecreate, false, off).mode, kModeRetain);
  EXPECT_EQ(fmt_mode_of_code(29, 1), kModeRetain);
  EXPECT_EQ(fmt_mode_of_code(156, 1), kModeRecreate);
  EXPECT_EQ(fmt_mode_of_code(14, 1), kModeBody);
  char ext[8];
  EXPECT_STREQ(fmt_extension_text(kFileFormatRows[20], ext), ".wp");
  EXPECT_STREQ(fmt_extension_text(kAppFormatRows[1], ext), "");
}

}  // namespace
