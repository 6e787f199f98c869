// The language tables as data, searched linearly (about a hundred rows, looked up rarely).
#include "app/shell/services/languages.h"

#include <cstring>
#include <strings.h>

namespace {

// Numbers ascend but have gaps (14, 16 and 64, for example), so a number is not an index into the
// table. Rows 27, 77 and 78 exist without a code.
const LanguageRow kLanguages[] = {
    {1, "eng"},
    {2, "grm"},
    {3, "frn"},
    {4, "spn"},
    {5, "itl"},
    {6, "brt"},
    {7, "swd"},
    {8, "dan"},
    {9, "nrw"},
    {10, "dut"},
    {11, "prt"},
    {12, "brz"},
    {13, "gal"},
    {15, "ice"},
    {17, "grk"},
    {18, "cze"},
    {19, "hun"},
    {20, "pol"},
    {21, "rom"},
    {22, "slk"},
    {23, "cro"},
    {24, "ser"},
    {25, "sln"},
    {26, "num"},
    {27, nullptr},
    {28, "lux"},
    {29, "fin"},
    {30, "trk"},
    {31, "ltn"},
    {32, "rus"},
    {33, "bye"},
    {34, "ukr"},
    {35, "mac"},
    {36, "bul"},
    {37, "jap"},
    {38, "est"},
    {39, "lit"},
    {40, "lav"},
    {41, "afr"},
    {42, "alb"},
    {43, "cat"},
    {44, "iri"},
    {45, "sco"},
    {46, "bas"},
    {47, "bre"},
    {48, "cor"},
    {49, "fri"},
    {50, "nyn"},
    {51, "ind"},
    {52, "mal"},
    {53, "swa"},
    {54, "tag"},
    {55, "kor"},
    {56, "sch"},
    {57, "tch"},
    {58, "ara"},
    {59, "que"},
    {60, "aym"},
    {61, "far"},
    {62, "fru"},
    {63, "grn"},
    {65, "hai"},
    {66, "rhe"},
    {67, "sar"},
    {68, "kur"},
    {69, "ceb"},
    {70, "ru2"},
    {71, "uk2"},
    {72, "bu2"},
    {73, "by2"},
    {74, "ma2"},
    {75, "se2"},
    {76, "gr2"},
    {77, nullptr},
    {78, nullptr},
    {79, "heb"},
    {105, "bem"},
    {106, "cha"},
    {108, "fij"},
    {110, "han"},
    {111, "ido"},
    {112, "int"},
    {113, "kic"},
    {114, "kan"},
    {115, "mlg"},
    {117, "mao"},
    {118, "may"},
    {119, "min"},
    {120, "nah"},
    {121, "nya"},
    {123, "run"},
    {124, "sam"},
    {125, "sho"},
    {126, "som"},
    {128, "sun"},
    {129, "tah"},
    {130, "ton"},
    {133, "wol"},
    {134, "xho"},
    {135, "zap"},
};

struct CodeRow {
  const char* code;
  int32_t number;
};
// Several codes may share a number: "itl" and "ita" both give 5. English has no row; "eng" gets
// its 1 from the fallback of ui_ui_language_of_code.
const CodeRow kUiCodes[] = {
    {"frn", 3}, {"dut", 10}, {"grm", 2},  {"itl", 5},  {"ita", 5},  {"spn", 4},  {"cze", 18}, {"grk", 17}, {"kor", 55},
    {"trk", 30}, {"pol", 20}, {"cat", 43}, {"ara", 58}, {"brz", 12}, {"tch", 57}, {"sch", 56}, {"jap", 37},
};

// Both ends of a range are included, and a single language has first equal to last.
struct CharsetRange {
  uint8_t first, last;
  uint8_t charset;
};
// The ranges do not overlap, so their order does not affect the answer. Language 24 is cut out of
// its neighbours: 18 to 23 and 25 use 238, but 24 uses 204.
const CharsetRange kCharsets[] = {
    {17, 17, 161},   {76, 76, 161},   {18, 23, 238}, {25, 25, 238}, {128, 128, 238}, {24, 24, 204},
    {32, 36, 204},   {70, 75, 204},   {30, 30, 162}, {68, 68, 162}, {37, 37, 128},    {38, 40, 186},
    {119, 119, 186}, {124, 124, 186}, {55, 55, 129}, {56, 56, 134}, {57, 57, 136},    {58, 58, 178},
    {79, 79, 177},
};

}  // namespace

const LanguageRow* rec_languages(int32_t* count) {
  *count = static_cast<int32_t>(sizeof kLanguages / sizeof kLanguages[0]);
  return kLanguages;
}

// Null has two meanings here: the number has no row, or its row has no code.
const char* rec_language_code(int32_t language) {
  for (const LanguageRow& r : kLanguages)
    if (r.number == language) return r.code;
  return nullptr;
}

// The two groups meet at 40: language 39 gives group 0x1700, index 151, and language 40 gives
// group 0x1200, index 0. The number is not checked against the table.
void msg_language_name_id(int32_t language, uint32_t* group, uint32_t* index) {
  if (language >= 40) {
    *group = 0x1200, *index = static_cast<uint32_t>(language - 40);
  } else {
    *group = 0x1700, *index = static_cast<uint32_t>(language + 112);
  }
}

int32_t ui_ui_language_of_code(const char* code) {
  for (const CodeRow& r : kUiCodes)
    if (strcasecmp(code, r.code) == 0) return r.number;
  return 1;
}

int32_t ui_ui_language_of_file(const char* name) {
  const size_t n = std::strlen(name);
  if (n <= 9) return -1;
  const char* dot = std::strrchr(name, '.');
  // The three characters before the last dot are read next, so a name with no dot, or with fewer
  // than three characters before it, is answered with 1 first.
  if (!dot || dot - name < 3) return 1;
  // "msgfrn.r32" has 10 characters and its dot at position 6, so the code is "frn" and the result
  // 3. The length test lets exactly such a name through, while "msgfr.r32" with 9 gives -1.
  char code[4] = {dot[-3], dot[-2], dot[-1], 0};
  if (strcasecmp(code, "hex") == 0) return 0;
  return ui_ui_language_of_code(code);
}

int32_t ui_charset_for_language(int32_t language) {
  for (const CharsetRange& r : kCharsets)
    if (language >= r.first && language <= r.last) return r.charset;
  return 0;
}
