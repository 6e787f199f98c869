// The language table: one row per language number that differs from the default.
#include "app/output/lang_tables.h"

#include "app/output/output_host.h"

namespace {

// Answers code table, code page and LANGID questions from one constant table. The name, code page
// and LANGID accessors all go through exp_language_row, so a language without a row gets the
// default values instead of an error. exp_current_langid first asks the output host for the
// current language, at each call, so it follows a change of the setting. Nothing here is written
// after start-up.
const LanguageRow kDefaultRow = {-1, "ucod2lat", 1252, 0};

// language, code table, code page, LANGID
const LanguageRow kRows[] = {
    {1, "ucod2lat", 1252, 1033},
    {2, "ucod2lat", 1252, 1031},
    {3, "ucod2lat", 1252, 1036},
    {4, "ucod2lat", 1252, 1034},
    {5, "ucod2lat", 1252, 1040},
    {6, "ucod2lat", 1252, 2057},
    {7, "ucod2lat", 1252, 1053},
    {8, "ucod2lat", 1252, 1030},
    {9, "ucod2lat", 1252, 1044},
    {10, "ucod2lat", 1252, 1043},
    {11, "ucod2lat", 1252, 2070},
    {12, "ucod2lat", 1252, 1046},
    {13, "ucod2lat", 1252, 1110},
    {15, "ucod2lat", 1252, 1039},
    {17, "ucod2grk", 1253, 1032},
    {18, "ucod2eas", 1250, 1029},
    {19, "ucod2eas", 1250, 1038},
    {20, "ucod2eas", 1250, 1045},
    {21, "ucod2eas", 1250, 1048},
    {22, "ucod2eas", 1250, 1051},
    {23, "ucod2eas", 1250, 1050},
    {24, "ucod2cyr", 1251, 3098},
    {25, "ucod2eas", 1250, 1060},
    {28, "ucod2lat", 1252, 4103},
    {29, "ucod2lat", 1252, 1035},
    {30, "ucod2trk", 1254, 1055},
    {32, "ucod2cyr", 1251, 1049},
    {33, "ucod2cyr", 1251, 1059},
    {34, "ucod2cyr", 1251, 1058},
    {35, "ucod2cyr", 1251, 1071},
    {36, "ucod2cyr", 1251, 1026},
    {37, "ucod2lat", 932, 1041},
    {38, "ucod2bal", 1257, 1061},
    {39, "ucod2bal", 1257, 1063},
    {40, "ucod2bal", 1257, 1062},
    {41, "ucod2lat", 1252, 1078},
    {42, "ucod2lat", 1252, 1052},
    {43, "ucod2lat", 1252, 1027},
    {44, "ucod2lat", 1252, 2108},
    {45, "ucod2lat", 1252, 1084},
    {49, "ucod2lat", 1252, 1122},
    {50, "ucod2lat", 1252, 2068},
    {51, "ucod2lat", 1252, 1057},
    {52, "ucod2lat", 1252, 1086},
    {53, "ucod2lat", 1252, 1089},
    {55, "ucod2lat", 949, 1042},
    {56, "ucod2lat", 936, 2052},
    {57, "ucod2lat", 950, 1028},
    {58, "ucod2lat", 864, 1025},
    {61, "ucod2lat", 1252, 1080},
    {66, "ucod2lat", 1252, 1047},
    {68, "ucod2trk", 1254, 0},
    {70, "ucod2cyr", 1251, 1049},
    {71, "ucod2cyr", 1251, 1058},
    {72, "ucod2cyr", 1251, 1026},
    {73, "ucod2cyr", 1251, 1059},
    {74, "ucod2cyr", 1251, 1071},
    {75, "ucod2cyr", 1251, 3098},
    {76, "ucod2grk", 1253, 1032},
    {79, "ucod2lat", 862, 1037},
    {119, "ucod2bal", 1257, 0},
    {124, "ucod2bal", 1257, 0},
    {128, "ucod2eas", 1250, 0},
};

}  // namespace

// The reference points into constant static data, so callers may keep it. The default row carries
// language -1, so a caller can tell from the language field that no row matched; a LANGID of 0
// does not show that, since rows such as 68 and 119 hold 0 too.
const LanguageRow& exp_language_row(int32_t language) {
  // Takes the first match, so language numbers must stay unique; their ascending order is not
  // relied on. Language 14 matches nothing and falls through to the default.
  for (const LanguageRow& r : kRows)
    if (r.language == language) return r;
  return kDefaultRow;
}

const char* exp_code_table_name(int32_t language) { return exp_language_row(language).code_table; }
int32_t exp_codepage_of_language(int32_t language) { return exp_language_row(language).code_page; }
int32_t exp_langid_of_language(int32_t language) { return exp_language_row(language).langid; }
// A current language without a row, such as 200, gives 0.
int32_t exp_current_langid() { return exp_langid_of_language(out_host().current_language()); }
