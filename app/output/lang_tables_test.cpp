// The language table against its rows: code table, code page and LANGID of languages of every
// group, the Asian and right-to-left pages, and the default row of an unknown language.
#include "app/output/lang_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "app/output/output_host.h"

namespace {

// Checks the table through its public accessors only, never through the row itself. The first test
// compares fixed expectations for each code table and for numbers without a row; the second
// changes the language in the shared default settings record and expects exp_current_langid to
// follow. Because that record outlives a test, the second one resets it both before and after its
// changes.
TEST(LanguageTable, Rows) {
  struct Case {
    int32_t language;
    const char* table;
    int32_t code_page, langid;
  };
  // The last entries (14, 0, -3 and 999) have no row and must give the default values.
  const Case cases[] = {
      {1, "ucod2lat", 1252, 1033},   {2, "ucod2lat", 1252, 1031},   {13, "ucod2lat", 1252, 1110},
      {17, "ucod2grk", 1253, 1032},  {76, "ucod2grk", 1253, 1032},  {18, "ucod2eas", 1250, 1029},
      {25, "ucod2eas", 1250, 1060},  {128, "ucod2eas", 1250, 0},    {24, "ucod2cyr", 1251, 3098},
      {32, "ucod2cyr", 1251, 1049},  {36, "ucod2cyr", 1251, 1026},  {70, "ucod2cyr", 1251, 1049},
      {75, "ucod2cyr", 1251, 3098},  {30, "ucod2trk", 1254, 1055},  {68, "ucod2trk", 1254, 0},
      {38, "ucod2bal", 1257, 1061},  {40, "ucod2bal", 1257, 1062},  {119, "ucod2bal", 1257, 0},
      {124, "ucod2bal", 1257, 0},    {37, "ucod2lat", 932, 1041},   {55, "ucod2lat", 949, 1042},
      {56, "ucod2lat", 936, 2052},   {57, "ucod2lat", 950, 1028},   {58, "ucod2lat", 864, 1025},
      {79, "ucod2lat", 862, 1037},   {66, "ucod2lat", 1252, 1047},  {14, "ucod2lat", 1252, 0},
      {0, "ucod2lat", 1252, 0},      {-3, "ucod2lat", 1252, 0},     {999, "ucod2lat", 1252, 0},
  };
  for (const Case& c : cases) {
    // Names the language in a failure message, as all cases share the same three checks.
    SCOPED_TRACE(c.language);
    // The std::string makes this a comparison of text; two char pointers would be compared by
    // address.
    EXPECT_EQ(std::string(exp_code_table_name(c.language)), c.table);
    EXPECT_EQ(exp_codepage_of_language(c.language), c.code_page);
    EXPECT_EQ(exp_langid_of_language(c.language), c.langid);
  }
}

TEST(LanguageTable, CurrentLangidFollowsTheSettings) {
  out_reset_default();
  out_default_record().language = 34;
  EXPECT_EQ(exp_current_langid(), 1058);
  out_default_record().language = 200;
  EXPECT_EQ(exp_current_langid(), 0);
  out_reset_default();
}

}  // namespace
