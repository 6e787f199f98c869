/*
 * Holds one borrowed character filter (a byte per code, where 1 means allowed) and an owned, wider
 * copy of it, and answers which texts pass and how a refused code can be swapped for one of like
 * shape. cs_set_char_filter must run first: it completes the caller's filter in place, then builds
 * the copy from it through the base-letter and look-alike tables. Mapping, script conversion and
 * size twins test their results against the narrow filter, while cs_text_allowed prefers the wide
 * one. The relations between codes are constant tables, two of them built on first use. The two
 * filter pointers are plain globals shared by all callers, with no locking.
 */
#include "engine/classifier/repertoire.h"

#include <algorithm>
#include <cstring>

#include "engine/classifier/classdata.h"
#include "engine/base/ucod.h"
#include "engine/base/err.h"

// Allowing the first code of a pair allows the second as well. The rows are not in order of the
// first code (966 stands before 946), so the table has to be scanned in full and does not suit
// cs_pair_lookup.
const CodePair kCompletionPairs[16] = {
    {'I', 1},     {'l', 1},     {921, 1},     {966, 981},   {946, 976},   {951, 1016},
    {942, 1017},  {967, 1018},  {1030, 1},    {1074, 3},    {1075, 4},    {1076, 5},
    {1080, 6},    {1081, 7},    {1087, 8},    {1090, 9},
};

// Several substitutes may share one key, and their order within the key is their rank: for 'K' the
// rows 954, 922, 1082 and 1050 are tried in that order. Reordering rows of equal key changes
// results, and breaking the key order breaks the search in cs_map_to_char_filter.
const CodePair kLookAlikes[139] = {
    {913, 'A'},  {1040, 'A'}, {914, 'B'},  {1074, 'B'}, {1042, 'B'}, {917, 'E'},  {1045, 'E'},
    {919, 'H'},  {1085, 'H'}, {1053, 'H'}, {921, 'I'},  {1030, 'I'}, {1032, 'J'}, {954, 'K'},
    {922, 'K'},  {1082, 'K'}, {1050, 'K'}, {924, 'M'},  {1084, 'M'}, {1052, 'M'}, {925, 'N'},
    {932, 'T'},  {1090, 'T'}, {1058, 'T'}, {1072, 'a'}, {1068, 'b'}, {1100, 'b'}, {'C', 'c'},
    {1089, 'c'}, {1057, 'c'}, {1077, 'e'}, {1110, 'i'}, {1112, 'j'}, {'O', 'o'},  {959, 'o'},
    {927, 'o'},  {1086, 'o'}, {1054, 'o'}, {'0', 'o'},  {176, 'o'},  {'P', 'p'},  {929, 'p'},
    {1088, 'p'}, {1056, 'p'}, {'S', 's'},  {1109, 's'}, {1029, 's'}, {'U', 'u'},  {'V', 'v'},
    {'W', 'w'},  {'X', 'x'},  {967, 'x'},  {935, 'x'},  {1093, 'x'}, {'Y', 'y'},  {1091, 'y'},
    {1059, 'y'}, {933, 'y'},  {'Z', 'z'},  {918, 'z'},  {1025, 203}, {938, 207},  {1031, 207},
    {272, 208},  {199, 231},  {1105, 235}, {204, 236},  {205, 237},  {206, 238},  {207, 239},
    {970, 239},  {1111, 239}, {210, 242},  {211, 243},  {212, 244},  {213, 245},  {214, 246},
    {216, 248},  {217, 249},  {218, 250},  {219, 251},  {220, 252},  {221, 253},  {222, 254},
    {376, 255},  {262, 263},  {264, 265},  {266, 267},  {268, 269},  {296, 297},  {298, 299},
    {300, 301},  {308, 309},  {332, 333},  {334, 335},  {336, 337},  {346, 347},  {348, 349},
    {350, 351},  {352, 353},  {360, 361},  {362, 363},  {364, 365},  {366, 367},  {368, 369},
    {370, 371},  {372, 373},  {374, 375},  {377, 378},  {379, 380},  {381, 382},  {928, 960},
    {934, 966},  {936, 968},  {1043, 1075}, {1044, 1076}, {1046, 1078}, {1047, 1079},
    {1048, 1080}, {1049, 1081}, {1051, 1083}, {1055, 1087}, {1060, 1092}, {1062, 1094},
    {1063, 1095}, {1064, 1096}, {1065, 1097}, {1066, 1098}, {1067, 1099}, {1069, 1101},
    {1070, 1102}, {1071, 1103}, {1027, 1107}, {1028, 1108}, {1033, 1113}, {1034, 1114},
    {1036, 1116}, {1038, 1118}, {1039, 1119},
};

namespace {

// One base letter with the codes that reduce to it. The zero after the last code ends the loop in
// BaseTable, so a group holds 11 codes at most; the 'E' group is already that full.
struct BaseGroup {
  UCOD base;
  UCOD codes[12];  // zero-ended
};

const BaseGroup kBaseGroups[] = {
    {6, {7}},
    {305, {'i', 236, 237, 238, 239, 297, 299, 301, 1110, 1111}},
    {11, {'j', 309, 1112}},
    {'A', {192, 193, 194, 195, 196, 197, 256, 258, 902}},
    {'E', {200, 201, 202, 203, 274, 276, 278, 282, 904, 1025, 1105}},
    {'I', {204, 205, 206, 207, 296, 298, 300, 304, 906, 1031}},
    {'N', {209, 323, 327}},
    {'O', {210, 211, 212, 213, 214, 332, 334, 336}},
    {'U', {217, 218, 219, 220, 360, 362, 364, 366, 368}},
    {'Y', {221, 374, 376}},
    {'a', {224, 225, 226, 227, 228, 229, 257, 259}},
    {'e', {232, 233, 234, 235, 275, 277, 279, 283}},
    {'n', {241, 324, 328, 329}},
    {'o', {242, 243, 244, 245, 246, 333, 335, 337, 908, 972}},
    {'u', {249, 250, 251, 252, 361, 363, 365, 367, 369}},
    {'y', {253, 255, 375, 1038, 1118}},
    {'C', {262, 264, 266, 268}},
    {'c', {263, 265, 267, 269}},
    {'D', {270}},
    {'d', {271}},
    {'G', {284, 286, 288}},
    {'g', {285, 287, 289}},
    {'H', {292, 905}},
    {'h', {293}},
    {'J', {308}},
    {'L', {313, 317}},
    {'l', {314, 318}},
    {'R', {340, 344}},
    {'r', {341, 345}},
    {'S', {346, 348, 352}},
    {'s', {347, 349, 353}},
    {'T', {356}},
    {'t', {357}},
    {'W', {372}},
    {'w', {373}},
    {'Z', {377, 379, 381}},
    {'z', {378, 380, 382}},
    {933, {910, 939}},
    {937, {911}},
    {953, {912, 943, 970}},
    {921, {938}},
    {945, {940}},
    {949, {941}},
    {951, {942}},
    {965, {944, 971, 973}},
    {969, {974}},
    {'K', {1036, 1116}},
    {1080, {1049, 1081}},
};

// The groups turned round into (code, base) pairs for lookup by code. The groups hold 173 codes in
// all, which fills the array exactly; the count test stops the loop there, so a new code needs the
// size and the limit raised together.
struct BaseTable {
  CodePair pairs[173];
  int32_t count = 0;
  BaseTable() {
    for (const BaseGroup& g : kBaseGroups)
      for (int i = 0; g.codes[i] && count < 173; ++i) pairs[count++] = {g.codes[i], g.base};
    // cs_pair_lookup halves its range by the first code, so the pairs must be sorted. Each code
    // has to stand in one group alone, or the base it finds would depend on where the search
    // lands.
    std::sort(pairs, pairs + count,
              [](const CodePair& a, const CodePair& b) { return a.first < b.first; });
  }
};

// Built on the first call and kept until exit, so pointers into it stay valid.
const BaseTable& base_table() {
  static const BaseTable t;
  return t;
}

// The script tables are sorted by first code for cs_pair_lookup, and their lengths (21, 18, 31 and
// 35) are written as literals at the calls: a row added here needs the literal changed too. The
// directions are not inverses: 'O' gives 927, but 927 gives back 'o'.
const CodePair kLatinToGreek[] = {
    {'A', 913}, {'B', 914}, {'E', 917}, {'H', 919}, {'I', 921}, {'K', 922}, {'M', 924},
    {'N', 925}, {'O', 927}, {'P', 929}, {'T', 932}, {'X', 935}, {'Y', 933}, {'Z', 918},
    {'o', 959}, {'p', 929}, {'x', 967}, {'y', 933}, {'z', 918}, {207, 938}, {376, 939},
};
const CodePair kGreekToLatin[] = {
    {913, 'A'}, {914, 'B'}, {917, 'E'}, {918, 'z'}, {919, 'H'}, {921, 'I'},
    {922, 'K'}, {924, 'M'}, {925, 'N'}, {927, 'o'}, {929, 'p'}, {932, 'T'},
    {933, 'y'}, {935, 'x'}, {938, 207}, {939, 376}, {959, 'o'}, {967, 'x'},
};
// Both 1 and 'I' lead to 1030, whereas the way back gives 1, so an 'I' sent to Cyrillic and back
// returns as 1.
const CodePair kLatinToCyrillic[] = {
    {1, 1030},    {'A', 1040}, {'B', 1042}, {'C', 1057}, {'E', 1045}, {'H', 1053},
    {'I', 1030},  {'J', 1032}, {'K', 1050}, {'M', 1052}, {'O', 1054}, {'P', 1056},
    {'S', 1029},  {'T', 1058}, {'X', 1061}, {'Y', 1059}, {'a', 1072}, {'b', 1068},
    {'c', 1089},  {'e', 1077}, {'i', 1110}, {'j', 1112}, {'o', 1086}, {'p', 1088},
    {'s', 1109},  {'x', 1093}, {'y', 1091}, {203, 1025}, {207, 1031}, {235, 1105},
    {239, 1111},
};
const CodePair kCyrillicToLatin[] = {
    {1025, 203}, {1029, 's'}, {1030, 1},   {1031, 207}, {1032, 'J'}, {1040, 'A'}, {1042, 'B'},
    {1045, 'E'}, {1050, 'K'}, {1052, 'M'}, {1053, 'H'}, {1054, 'o'}, {1056, 'p'}, {1057, 'c'},
    {1058, 'T'}, {1059, 'y'}, {1061, 'x'}, {1068, 'b'}, {1072, 'a'}, {1074, 'B'}, {1077, 'e'},
    {1082, 'K'}, {1084, 'M'}, {1085, 'H'}, {1086, 'o'}, {1088, 'p'}, {1089, 'c'}, {1090, 'T'},
    {1091, 'y'}, {1093, 'x'}, {1105, 235}, {1109, 's'}, {1110, 'i'}, {1111, 239}, {1112, 'j'},
};
// (small, capital)
const CodePair kGreekSmallForCapital[] = {{954, 'K'}};
// Keyed by the Latin capital in the second column: 'K' finds 1082, while the Cyrillic capital 1050
// finds nothing.
const CodePair kCyrillicSmallForCapital[] = {
    {1074, 'B'}, {1082, 'K'}, {1084, 'M'}, {1085, 'H'}, {1090, 'T'}};

// twin[] links small and capital by sign: a small letter holds minus its capital and a capital
// holds plus its small letter, so 'c' holds -67 and 'C' holds 99, and 0 means no twin. cls[] sorts
// codes into classes, of which 1 and 2 may not meet in one text (see twin_of).
struct TwinTables {
  int16_t twin[kUcodRange];
  uint8_t cls[kUcodRange];
  TwinTables() {
    std::memset(twin, 0, sizeof(twin));
    std::memset(cls, 0, sizeof(cls));
    static const UCOD latin[][2] = {
        {'c', 'C'}, {'o', 'O'}, {'p', 'P'}, {'s', 'S'}, {'u', 'U'}, {'v', 'V'}, {'w', 'W'},
        {'x', 'X'}, {'y', 'Y'}, {'z', 'Z'}, {231, 199}, {236, 204}, {237, 205}, {238, 206},
        {239, 207}, {242, 210}, {243, 211}, {244, 212}, {245, 213}, {246, 214}, {248, 216},
        {249, 217}, {250, 218}, {251, 219}, {252, 220}, {253, 221}, {254, 222}, {255, 376},
        {263, 262}, {265, 264}, {267, 266}, {269, 268}, {297, 296}, {299, 298}, {301, 300},
        {309, 308}, {333, 332}, {335, 334}, {337, 336}, {347, 346}, {349, 348}, {351, 350},
        {353, 352}, {361, 360}, {363, 362}, {365, 364}, {367, 366}, {369, 368}, {371, 370},
        {373, 372}, {375, 374}, {378, 377}, {380, 379}, {382, 381}, {954, 922}, {959, 927},
        {960, 928}, {966, 934}, {967, 935}, {968, 936},
    };
    // Writes both directions and puts both codes in class 1; the loops further down then move some
    // pairs to class 2 or 0.
    auto pair = [&](UCOD small, UCOD cap) {
      twin[small] = static_cast<int16_t>(-cap);
      twin[cap] = static_cast<int16_t>(small);
      cls[small] = cls[cap] = 1;
    };
    for (const auto& p : latin) pair(p[0], p[1]);
    // In this block a capital lies 32 below its small letter: 1103 pairs with 1071.
    for (UCOD c = 1074; c <= 1103; ++c)
      if (c != 1077) pair(c, static_cast<UCOD>(c - 32));
    // Here the distance is 80 instead: 1116 pairs with 1036.
    for (UCOD c : {UCOD{1107}, UCOD{1108}, UCOD{1109}, UCOD{1111}, UCOD{1113}, UCOD{1114},
                   UCOD{1116}, UCOD{1118}, UCOD{1119}})
      pair(c, static_cast<UCOD>(c - 80));
    // One-way links: '0' leads to 'o', but 'o' still leads to 'O', so no twin request ever yields
    // a '0'. In the same way 304 leads to 'i' while 'i' has no capital twin.
    twin[UCOD{'0'}] = 'o';
    twin[304] = 'i';
    cls[UCOD{'0'}] = cls[304] = cls[UCOD{'i'}] = 1;
    // The list must name small letters already paired above: their entry is negative, so -twin[c]
    // is the index of the capital. For 'p' that is 80, 'P'. A capital in this list would index
    // before the array.
    for (UCOD c : {UCOD{'p'}, UCOD{'y'}, UCOD{253}, UCOD{255}, UCOD{309}, UCOD{375}, UCOD{1088}})
      cls[c] = cls[-twin[c]] = 2;
    for (UCOD c : {UCOD{231}, UCOD{248}, UCOD{254}, UCOD{966}, UCOD{967}, UCOD{968}, UCOD{1091},
                   UCOD{1092}, UCOD{1118}})
      cls[c] = cls[-twin[c]] = 0;
  }
};

const TwinTables& twins() {
  static const TwinTables t;
  return t;
}

// Belongs to the caller, who must keep the array alive while it is installed.
uint8_t* g_active = nullptr;
// Allocated in cs_set_char_filter and freed in cs_release_extended_filter; null while no copy
// exists.
uint8_t* g_extended = nullptr;

// The range test comes before the index, so a code past the table is refused rather than read. A
// null filter allows nothing.
bool allowed(const uint8_t* filter, UCOD code) {
  return filter && code < kUcodRange && filter[code] == 1;
}

}  // namespace

const int16_t* cs_size_twins() { return twins().twin; }
const uint8_t* cs_size_classes() { return twins().cls; }

const CodePair* cs_base_letter_table(int32_t* count) {
  if (count) *count = base_table().count;
  return base_table().pairs;
}

const uint8_t* cs_active_filter() { return g_active; }
const uint8_t* cs_extended_filter() { return g_extended; }

// Installs a filter, or with null uninstalls the current one. The old copy is freed first, so a
// failure can't leave the new filter paired with the old copy. If the allocation fails, the result
// is -1 with the filter active and no copy.
int32_t cs_set_char_filter(uint8_t* filter) {
  cs_release_extended_filter();
  g_active = filter;
  if (!filter) return 0;
  // Changes the caller's array. It must come before the copy, which inherits the additions and
  // builds on them: 1081 brings in 7, and 7 then brings its base 6 into the copy.
  for (const CodePair& p : kCompletionPairs)
    if (filter[p.first] == 1) filter[p.second] = 1;
  uint8_t* ext = static_cast<uint8_t*>(cd_block_alloc(kUcodRange));
  if (!ext) {
    // Without the copy the classes cannot be flagged: the caller must not go on.
    err_report(kModClassifier, kSevError, 147);
    return -1;
  }
  std::memcpy(ext, filter, kUcodRange);
  int32_t n = 0;
  // Both loops test the filter and write to the copy, so one step is taken and no chain is
  // followed: 204 adds its base 'I' and its look-alike 236, but not 305, the base of 236.
  const CodePair* base = cs_base_letter_table(&n);
  for (int32_t i = 0; i < n; ++i)
    if (filter[base[i].first] == 1) ext[base[i].second] = 1;
  for (const CodePair& p : kLookAlikes)
    if (filter[p.first] == 1) ext[p.second] = 1;
  g_extended = ext;
  return 0;
}

// May be called repeatedly. The active filter stays installed, and cs_text_allowed then falls back
// to it.
int32_t cs_release_extended_filter() {
  if (g_extended) cd_block_free(g_extended);
  g_extended = nullptr;
  return 0;
}

// 1 when every code is in the narrow filter. An empty text passes, a null one does not.
int32_t cs_text_in_filter(const UCOD* s) {
  if (!s) return 0;
  for (; *s; ++s)
    if (!allowed(g_active, *s)) return 0;
  return 1;
}

// Has three outcomes: 1 allowed, 0 refused, -1 for a code outside the table, which is also
// reported. Compare the result with 1, since -1 counts as true.
int32_t cs_text_allowed(const UCOD* s) {
  if (!s) return 0;
  const uint8_t* f = g_extended ? g_extended : g_active;
  for (; *s; ++s) {
    if (*s >= kUcodRange) {
      err_report(kModClassifier, kSevError, 96);
      return -1;
    }
    if (!allowed(f, *s)) return 0;
  }
  return 1;
}

// Replaces each refused code, in place, by an allowed look-alike. On a 0 result the codes before
// the failing one may already have been replaced, so a caller that needs the original must keep a
// copy.
int32_t cs_map_to_char_filter(UCOD* s) {
  if (!s) return 0;
  const int32_t n = static_cast<int32_t>(sizeof(kLookAlikes) / sizeof(kLookAlikes[0]));
  for (; *s; ++s) {
    if (allowed(g_active, *s)) continue;
    // Searches on the second member, the key, which is why cs_pair_lookup can't serve here. The
    // hit may land anywhere in a run of equal keys, so the index is then walked back to the start
    // of the run.
    int32_t lo = 0, hi = n - 1, found = -1;
    while (lo <= hi) {
      const int32_t mid = (lo + hi) / 2;
      if (kLookAlikes[mid].second < *s) lo = mid + 1;
      else if (kLookAlikes[mid].second > *s) hi = mid - 1;
      else {
        found = mid;
        break;
      }
    }
    if (found < 0) return 0;
    while (found > 0 && kLookAlikes[found - 1].second == *s) --found;
    // The first allowed row of the run wins. With just the Cyrillic capitals allowed, 'K' passes
    // over 954, 922 and 1082 and becomes 1050.
    const UCOD key = *s;
    bool replaced = false;
    for (int32_t i = found; i < n && kLookAlikes[i].second == key; ++i)
      if (allowed(g_active, kLookAlikes[i].first)) {
        *s = kLookAlikes[i].first;
        replaced = true;
        break;
      }
    if (!replaced) return 0;
  }
  return 1;
}

// The answer is in *out, with 0 for no match; the return value is 0 either way and tells nothing.
// The table must be sorted by first code.
int32_t cs_pair_lookup(UCOD code, const CodePair* table, int32_t count, UCOD* out) {
  *out = 0;
  if (!table || count <= 0 || code < table[0].first || code > table[count - 1].first) return 0;
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (code < table[mid].first) hi = mid - 1;
    else if (code > table[mid].first) lo = mid + 1;
    else {
      *out = table[mid].second;
      break;
    }
  }
  return 0;
}

// Gives 0 for a code that has no base, plain letters such as 'a' included, so 0 does not mean the
// code is unknown. 'i' does have one: 305.
UCOD cs_base_letter(UCOD code) {
  int32_t n = 0;
  const CodePair* t = cs_base_letter_table(&n);
  UCOD out = 0;
  cs_pair_lookup(code, t, n, &out);
  return out;
}

namespace {
UCOD small_for_capital(const CodePair* table, int32_t count, UCOD code) {
  for (int32_t i = 0; i < count; ++i) {
    if (table[i].second != code) continue;
    // The small letters in both tables are not keys of kLookAlikes, so the mapping accepts one if
    // the filter holds that very letter; otherwise the capital comes back unchanged.
    UCOD one[2] = {table[i].first, 0};
    if (cs_map_to_char_filter(one)) return one[0];
  }
  return code;
}
}  // namespace

UCOD cs_cyrillic_small_for_capital(UCOD code) {
  return small_for_capital(kCyrillicSmallForCapital, 5, code);
}
UCOD cs_greek_small_for_capital(UCOD code) {
  return small_for_capital(kGreekSmallForCapital, 1, code);
}

// Digits, punctuation and signs count as part of all three scripts, so they don't decide a word's
// script. Greek and Cyrillic both claim 1024. A space belongs to none.
int32_t cs_in_script(int32_t script, UCOD c) {
  if (script == kScriptLatin) return ((c > 32 && c < 384) || c == 305 || c == 1) ? 1 : 0;
  if (script != kScriptGreek && script != kScriptCyrillic) return 0;
  if ((c >= 33 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 191) || c == 215 ||
      c == 247)
    return 1;
  if ((c >= 65 && c <= 90) || (c >= 97 && c <= 122)) return 0;
  if (script == kScriptGreek) return (c >= 880 && c <= 1024) ? 1 : 0;
  return ((c >= 1024 && c <= 1152) || (c > 2 && c <= 10)) ? 1 : 0;
}

// The first script that holds every code wins, so a text that fits several, such as "123", is
// Latin. 0 means null, empty or mixed.
int32_t cs_word_script(const UCOD* s) {
  if (!s || !*s) return 0;
  for (int32_t script = kScriptLatin; script <= kScriptCyrillic; ++script) {
    const UCOD* p = s;
    while (*p && cs_in_script(script, *p)) ++p;
    if (!*p) return script;
  }
  return 0;
}

namespace {
// Codes already in the target script are copied without asking the filter; the others need both a
// table row and a place in the filter. dst needs room for the whole text and its zero; after a 0
// result it holds an unterminated part.
int32_t convert(int32_t target, const CodePair* table, int32_t count, const UCOD* src, UCOD* dst) {
  int32_t i = 0;
  for (; src[i]; ++i) {
    UCOD c = src[i];
    if (!cs_in_script(target, c)) {
      UCOD to = 0;
      cs_pair_lookup(c, table, count, &to);
      if (!to || !allowed(g_active, to)) return 0;
      c = to;
    }
    dst[i] = c;
  }
  dst[i] = 0;
  return 1;
}
}  // namespace

int32_t cs_to_script(int32_t script, const UCOD* src, UCOD* dst) {
  if (!src || !dst) return 0;
  if (script == kScriptGreek) return convert(script, kLatinToGreek, 21, src, dst);
  if (script == kScriptCyrillic) return convert(script, kLatinToCyrillic, 31, src, dst);
  return 0;
}

int32_t cs_to_latin(int32_t script, const UCOD* src, UCOD* dst) {
  if (!src || !dst) return 0;
  if (script == kScriptGreek) return convert(kScriptLatin, kGreekToLatin, 18, src, dst);
  if (script == kScriptCyrillic) return convert(kScriptLatin, kCyrillicToLatin, 35, src, dst);
  return 0;
}

// Returns the script of a text that already has one, and otherwise tries Greek, then Cyrillic.
// Conversion goes through a buffer, so a failed attempt leaves s untouched; it maps code for code,
// so the result fits back into s. -1 means the buffer could not be allocated.
int32_t cs_force_single_script(UCOD* s) {
  const int32_t script = cs_word_script(s);
  if (script != 0 || !s) return script;
  const int32_t len = ucod_len(s);
  UCOD* buf = static_cast<UCOD*>(cd_block_alloc((len + 1) * static_cast<int32_t>(sizeof(UCOD))));
  if (!buf) return -1;
  int32_t result = 0;
  if (cs_to_script(kScriptGreek, s, buf)) result = kScriptGreek;
  else if (cs_to_script(kScriptCyrillic, s, buf)) result = kScriptCyrillic;
  if (result) ucod_copy(s, buf);
  cd_block_free(buf);
  return result;
}

// Unlike cs_to_script this ignores the filter, so the result may be a code the filter refuses. 0
// means no counterpart.
UCOD cs_latin_to_script(int32_t script, UCOD code) {
  UCOD out = 0;
  if (script == kScriptGreek) cs_pair_lookup(code, kLatinToGreek, 21, &out);
  else if (script == kScriptCyrillic) cs_pair_lookup(code, kLatinToCyrillic, 31, &out);
  return out;
}

UCOD cs_script_to_latin(int32_t script, UCOD code) {
  UCOD out = 0;
  if (script == kScriptGreek) cs_pair_lookup(code, kGreekToLatin, 18, &out);
  else if (script == kScriptCyrillic) cs_pair_lookup(code, kCyrillicToLatin, 35, &out);
  return out;
}

namespace {
// sign -1 takes the capital twins (negative entries), +1 the small twins.
int32_t twin_of(const UCOD* src, UCOD* dst, int32_t sign) {
  if (!src || !dst) return 0;
  // Cleared before src is read, so dst must be a separate buffer with room for two codes at least.
  dst[0] = dst[1] = 0;
  const TwinTables& t = twins();
  auto twin = [&](UCOD c) -> UCOD {
    if (c >= kUcodRange) return 0;
    const int16_t v = t.twin[c];
    return static_cast<UCOD>((sign < 0 && v < 0) ? -v : (sign > 0 && v > 0) ? v : 0);
  };
  if (!src[0]) return 0;
  if (!src[1]) {
    dst[0] = twin(src[0]);
    if (!dst[0]) return 0;
  } else {
    // Every code needs a twin in the wanted direction, and classes 1 and 2 exclude each other:
    // "ou" becomes "OU", while "op" fails because 'o' is class 1 and 'p' is class 2. Class 0 goes
    // with either. dst may hold a partial result when this returns 0.
    int32_t class1 = 0, class2 = 0, i = 0;
    for (; src[i]; ++i) {
      const UCOD tw = twin(src[i]);
      if (!tw) return 0;
      if (t.cls[src[i]] == 1) ++class1;
      if (t.cls[src[i]] == 2) ++class2;
      if (class1 && class2) return 0;
      dst[i] = tw;
    }
    dst[i] = 0;
  }
  return cs_text_in_filter(dst);
}
}  // namespace

int32_t cs_capital_twin(const UCOD* src, UCOD* dst) { return twin_of(src, dst, -1); }
int32_t cs_small_twin(const UCOD* src, UCOD* dst) { return twin_of(src, dst, 1); }

namespace {

// The size-twin group of a one-code text (its small letter: o for o, O and 0) and its
// place in the group (0 small, 1 capital, 2 digit); group 0 for any other text.
UCOD twin_group(const UCOD* text, int32_t* place) {
  *place = 0;
  // A longer text has no group, so ties between words are left as they stand.
  if (!text || !text[0] || text[1] || text[0] >= kUcodRange) return 0;
  const int16_t t = cs_size_twins()[text[0]];
  if (t < 0) return text[0];
  if (t == 0) return 0;
  *place = text[0] >= '0' && text[0] <= '9' ? 2 : 1;
  return static_cast<UCOD>(t);
}

}  // namespace

bool cs_twin_goes_first(int32_t score_a, const UCOD* text_a, int32_t score_b, const UCOD* text_b) {
  if (score_a != score_b) return false;
  int32_t pa = 0, pb = 0;
  const UCOD ga = twin_group(text_a, &pa), gb = twin_group(text_b, &pb);
  // The comparison is strict, so equal texts stay in order: '0' (place 2) followed by 'O' (place
  // 1) gives true, the reverse gives false.
  return ga != 0 && ga == gb && pb < pa;
}
