// Builds the decision data set. Method: the engine's repertoire is the set of codes the
// classifier data can name (cd_glyph_name_of) plus ASCII, Latin-1 and the internal codes
// (stroke codes 1 and 2, Cyrillic 3-10, euro 12, unreadable 31, Greek internal forms);
// case partners, letter categories and combining marks come from UnicodeData.txt; base
// letters are the classifier's own base-letter table, so both agree. Shape classes follow
// fixed per-letter rules for Latin and, for Greek and Cyrillic, the shape of the Latin
// look-alike; height classes (pair classes A and B) follow the shape class and the mark.
// Everything is written big-endian at its fixed offset.
#include "data/decision/decision_build.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/classifier/glyph_names.h"
#include "engine/classifier/repertoire.h"
#include "engine/decision/dec_tables.h"

namespace {

// Table size by character code: every array sized kN is indexed directly by a code, so a code has
// to be checked against kN before it is used as an index.
constexpr int32_t kN = kDecCodes;
// The 4 bytes taken off are the closing copy of the Part B magic, which decision_build writes
// right after the last word. The variant words therefore have exactly kPartCWords places, with
// word 0 already used up by write_variants.
constexpr int32_t kPartCWords = (kDecDataSize - kDecPartCOffset - 4) / 2;  // 522

struct UniChar {
  char cat[3] = {0, 0, 0};
  int32_t upper = 0, lower = 0;
  int32_t decomp_base = 0, mark = 0;  // first code and combining mark of a canonical decomposition
};

// Reads one record per line, split at semicolons: field 0 is the code, 2 the category, 5 the
// decomposition, 12 and 13 the upper and lower partner. Returns false both when the file does not
// open and when no line gave a usable record, so a wrong file with no such lines is reported like
// a missing one.
bool parse_unicode(const std::string& path, std::map<int32_t, UniChar>* out) {
  std::ifstream f(path);
  if (!f) return false;
  std::string line;
  while (std::getline(f, line)) {
    std::vector<std::string> field;
    std::stringstream ss(line);
    std::string x;
    while (std::getline(ss, x, ';')) field.push_back(x);
    // A record has 15 fields, but getline yields no token for an empty last one. A line ending in
    // a semicolon thus gives 14, and that is still enough, since field 13 is the highest one read.
    if (field.size() < 14) continue;
    const int32_t c = static_cast<int32_t>(std::stol(field[0], nullptr, 16));
    if (c >= kN && c != 8364) continue;
    UniChar u;
    std::strncpy(u.cat, field[2].c_str(), 2);
    if (!field[12].empty()) u.upper = static_cast<int32_t>(std::stol(field[12], nullptr, 16));
    if (!field[13].empty()) u.lower = static_cast<int32_t>(std::stol(field[13], nullptr, 16));
    // A leading '<' tags a compatibility mapping, which is no base plus mark. A mapping to a
    // single code leaves b empty and is skipped too. For 00C5 the field is "0041 030A", which
    // gives decomp_base 0x41 and mark 0x030A; other codes keep mark 0, read later as "no mark".
    if (!field[5].empty() && field[5][0] != '<') {
      std::stringstream d(field[5]);
      std::string a, b;
      d >> a >> b;
      if (!b.empty()) {
        u.decomp_base = static_cast<int32_t>(std::stol(a, nullptr, 16));
        u.mark = static_cast<int32_t>(std::stol(b, nullptr, 16));
      }
    }
    (*out)[c] = u;
  }
  return !out->empty();
}

// Working copy of the per-code tables before they are serialised. It must stay a plain struct of
// arrays, because build_tables clears it with memset. In twin and base the value 0 means "none".
struct Tables {
  uint16_t lower[kN], upper[kN], cls[kN], flags[kN], twin[kN], base[kN], from_byte[256];
  uint8_t byte_code[kN], pair_a[kN], pair_b[kN], pair_test[kN];
  bool in_rep[kN];
};

void put16(std::vector<uint8_t>& d, int32_t off, int32_t v) {
  d[off] = static_cast<uint8_t>((v >> 8) & 0xFF);
  d[off + 1] = static_cast<uint8_t>(v & 0xFF);
}

// The loop stops at the terminator before comparing it, so code 0 never matches, whatever the
// list.
bool among(int32_t c, const char* s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) == c) return true;
  return false;
}

// Internal forms: the code a text holds -> the standard code it stands for.
const int32_t kInternal[][2] = {{3, 1074},   {4, 1075},   {5, 1076},   {6, 1080},   {7, 1081},
                                {8, 1087},   {9, 1090},   {10, 1107},  {976, 946},  {981, 966},
                                {1016, 951}, {1017, 942}, {1018, 967}};
// Returns 0 for a code that is not an internal form. Callers use the result as a truth value as
// well, which works because no form maps to 0.
int32_t internal_of(int32_t c) {
  for (const auto& m : kInternal)
    if (m[0] == c) return m[1];
  return 0;
}

// cp1252 0x80-0x9F (0 undefined).
const uint16_t kCp1252High[32] = {8364, 0,    8218, 402,  8222, 8230, 8224, 8225, 710,  8240, 352,
                                  8249, 338,  0,    381,  0,    0,    8216, 8217, 8220, 8221, 8226,
                                  8211, 8212, 732,  8482, 353,  8250, 339,  0,    382,  376};

// The result 0 means no shape. The letter t is in none of the lists, so its height class comes
// from its own case in build_tables rather than from a shape flag.
uint16_t latin_shape(int32_t c) {
  if (among(c, "AEMNRT") || (c >= '0' && c <= '9')) return kShapeFullHeight;
  if (among(c, "BDFHIKLbdfhikl")) return kShapeAscender;
  if (among(c, "COSUVWXZcosuvwxz")) return kShapeCapLike;
  if (among(c, "GJQY")) return kShapeCapDescender;
  if (among(c, "gjqy")) return kShapeDescender;
  if (among(c, "aemnr")) return kShapeXHeight;
  if (among(c, "Pp',-_")) return kShapeBelow;
  return 0;
}

// Runs before latin_shape, which is asked only when this returns 0. Comma, hyphen, underscore and
// apostrophe are absent here for that reason: latin_shape gives them kShapeBelow.
uint16_t sign_shape(int32_t c) {
  static const int32_t tall[] = {12, '!', '$', '%', '&', '(', ')', '/', '?', '[', '\\', ']', '^', '`', '{', '|', '}', 161};
  static const int32_t middle[] = {'*', '+', ':', '<', '=', '>', 171};
  for (int32_t t : tall)
    if (c == t) return kShapeTallSign;
  for (int32_t m : middle)
    if (c == m) return kShapeMiddleSign;
  if (c == '"') return kShapeQuote;
  if (c == '.') return kShapePeriod;
  if (c == 176) return kShapeCapLike;
  return 0;
}

// Shapes the format lists for particular letters.
const std::map<int32_t, uint16_t>& listed_shapes() {
  static const std::map<int32_t, uint16_t> m = {
      {198, kShapeFullHeight}, {338, kShapeFullHeight}, {304, kShapeFullHeight}, {230, kShapeXHeight},
      {339, kShapeXHeight},    {305, kShapeXHeight},    {240, kShapeAscender},   {241, kShapeAscender},
      {272, kShapeAscender},   {273, kShapeAscender},   {279, kShapeAscender},   {321, kShapeAscender},
      {322, kShapeAscender},   {324, kShapeAscender},   {341, kShapeAscender},   {222, kShapeCapDescender},
      {1059, kShapeCapDescender}, {254, kShapeDescender}, {1091, kShapeDescender}, {199, kShapeBelow},
      {216, kShapeBelow},      {231, kShapeBelow},      {248, kShapeBelow},      {350, kShapeBelow},
      {351, kShapeBelow},      {370, kShapeBelow},      {371, kShapeBelow},      {223, kShapeMark},
      {261, kShapeMark},       {281, kShapeMark},       {303, kShapeMark}};
  return m;
}

// Greek and Cyrillic small letters without a Latin look-alike that reach below or above.
bool script_descender(int32_t c) {
  // Holds standard codes, so an internal form must go through internal_of first: 1016 is found
  // here only as 951.
  static const int32_t d[] = {947, 951, 956, 961, 962, 966, 967, 968, 950, 958, 1076, 1092, 1094, 1097, 1088};
  for (int32_t x : d)
    if (c == x) return true;
  return false;
}
bool script_ascender(int32_t c) {
  static const int32_t a[] = {946, 948, 952, 955, 1073};
  for (int32_t x : a)
    if (c == x) return true;
  return false;
}

const char* kLanguageCodes[139] = {
    "nop", "eng", "grm", "frn", "spn", "itl", "brt", "swd", "dan", "nrw", "dut", "prt", "brz", "gal", "nop",
    "ice", "nop", "grk", "cze", "hun", "pol", "rom", "slk", "cro", "ser", "sln", "nop", "nop", "lux", "fin",
    "trk", "ltn", "rus", "bye", "ukr", "mac", "bul", "nop", "est", "lit", "lav", "afr", "alb", "cat", "iri",
    "sco", "bas", "bre", "cor", "fri", "nyn", "ind", "mal", "swa", "tag", "nop", "nop", "nop", "nop", "que",
    "aym", "far", "fru", "grn", "nop", "hai", "rhe", "sar", "kur", "ceb", "nop", "nop", "nop", "nop", "nop",
    "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop",
    "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop",
    "bem", "cha", "esp", "fij", "gan", "han", "ido", "int", "kic", "kan", "mlg", "mat", "mao", "may", "min",
    "nah", "nya", "roi", "run", "sam", "sho", "som", "sot", "sun", "tah", "ton", "tsw", "wel", "wol", "xho",
    "zap", "zul", "ccc", "occ"};

// Pairs of table index and stored number: {50, 15} puts 15 into the word at index 50. Indexes that
// are not listed stay 0 from the zeroed buffer.
const int32_t kLanguageNumbers[][2] = {{1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},
                                       {7, 7},   {8, 8},   {9, 9},   {10, 10}, {11, 11}, {12, 12},
                                       {50, 15}, {29, 16}, {43, 17}, {32, 18}, {34, 19}, {36, 20},
                                       {24, 21}, {18, 22}, {20, 23}, {21, 24}, {17, 25}};

const uint16_t kParamA[32] = {1, 15, 255, 102, 70, 128, 26, 51, 8, 1, 60, 5, 64, 5, 1, 0,
                              5, 5,  4,   0,   1,  2,   2,  64, 128, 0, 5, 1, 6, 2047, 0, 0};
const uint16_t kParamB[32] = {2,  1, 0, 0, 4,  7,  15, 0, 0,   0,  96, 0, 0,   4,  6,  1,
                              10, 8, 6, 4, 20, 64, 2,  8, 128, 32, 1,  100, 40, 32, 0, 0};

// Variant entries (code, kind, variants in preference order).
struct VariantEntry {
  // The kind goes into the low byte of the entry's header word. The number of variants must not
  // exceed kDecVariantSlots, since only that many offsets are written for an entry.
  int32_t code, kind;
  std::vector<int32_t> variants;
};
const std::vector<VariantEntry>& variant_entries() {
  static const std::vector<VariantEntry> v = {
      {1, 1, {73, 921, 1030, 108, 305, '1'}}, {2, 2, {'g', '9'}},
      {79, 3, {'O', '0', 927, 1054}},          {110, 3, {'n', 1087}},
      {111, 3, {'o', 959, 1086, '0'}},         {176, 3, {176, 'o', '0'}},
      {918, 0, {918, 'Z'}},                    {927, 3, {927, 'O', 1054, '0'}},
      {959, 3, {959, 'o', 1086}},              {1054, 3, {1054, 'O', 927, '0'}},
      {1055, 3, {1055, 928}},                  {1066, 0, {1066, 'b'}},
      {1086, 3, {1086, 'o', 959}},             {1087, 3, {1087, 'n', 960}},
      {1111, 3, {1111, 239}}};
  return v;
}

// Second variant entries: a code and its look-alike readings.
const std::vector<std::pair<int32_t, std::vector<int32_t>>>& variant2_entries() {
  static const std::vector<std::pair<int32_t, std::vector<int32_t>>> v = {
      {'!', {'1', 'I', 'l'}}, {'|', {'1', 'I', 'l'}}, {'1', {'I', 'l'}}, {'I', {'1', 'l'}}, {'l', {'1', 'I'}},
      {'0', {'O', 'o'}},      {'O', {'0', 'o'}},      {'o', {'0', 'O'}}, {'5', {'S', 's'}}, {'S', {'5'}},
      {'s', {'5'}},           {'8', {'B'}},           {'B', {'8'}},      {'2', {'Z', 'z'}}, {'Z', {'2'}},
      {'z', {'2'}},           {'6', {'b', 'G'}},      {'b', {'6'}},      {'G', {'6'}},      {'9', {'g', 'q'}},
      {'g', {'9'}},           {'q', {'9'}},           {39, {','}},       {',', {39}},       {'.', {','}},
      {':', {';'}},           {';', {':'}},           {'(', {'C', 'c'}}, {')', {']'}},      {'[', {'('}},
      {']', {')'}},           {'{', {'('}},           {'}', {')'}},      {'/', {'l', '1'}}, {'\\', {'l'}},
      {'-', {'_', '~'}},      {'_', {'-'}},           {'~', {'-'}},      {176, {'o', '0'}}, {161, {'i'}},
      {'i', {161, '1'}},      {'e', {'c'}},           {'c', {'e'}},      {'u', {'v'}},      {'v', {'u'}},
      {'h', {'b'}},           {'7', {'T'}},           {'T', {'7'}}};
  return v;
}

const char* kAltRows[7][2] = {{"m", "rn"}, {"s", "5"}, {"e", "c"}, {"c", "e"}, {"a", "o"}, {"D", "o"}, {"rn", "m"}};

// Expects a small letter already stripped of its accent: 233 (é) is not listed and counts as a
// vowel only through its base letter e. Letters without such a base, like 230 and 248, are listed
// themselves.
bool is_vowel(int32_t lower_base) {
  static const int32_t v[] = {'a', 'e', 'i', 'o', 'u', 'y', 230, 248, 339, 305, 945, 949, 951, 953, 959, 965, 969,
                              1072, 1077, 1105, 1080, 1086, 1091, 1099, 1101, 1102, 1103, 1110, 1111, 1108, 6};
  for (int32_t x : v)
    if (x == lower_base) return true;
  return false;
}

// Fills the tables in passes that lean on each other: repertoire, base letters, case and class,
// shapes, height classes, twins, code page, pair-test flags. letter_case reads in_rep, the class
// and shape passes read base, heights read the shape flags, and twins read both flags and case
// partners, so a pass cannot move ahead of the ones it reads.
void build_tables(const std::map<int32_t, UniChar>& uni, Tables* t) {
  std::memset(t, 0, sizeof *t);
  char name[8];
  for (int32_t c = 0; c < kN; ++c)
    t->in_rep[c] = cd_glyph_name_of(static_cast<UCOD>(c), name) == 0 || (c >= 32 && c <= 126) || (c >= 160 && c <= 255);
  for (int32_t c : {1, 2, 12, 31, 304, 305}) t->in_rep[c] = true;
  for (const auto& m : kInternal) t->in_rep[m[0]] = true;

  auto uc = [&](int32_t c) -> const UniChar* {
    const auto it = uni.find(c);
    return it == uni.end() ? nullptr : &it->second;
  };
  auto letter_case = [&](int32_t c) -> int32_t {  // 1 lower, 2 upper, 0 not a letter
    // A letter outside the repertoire is treated as no letter at all: it keeps itself as case
    // partner and gets no letter class, even if UnicodeData.txt knows it.
    if (!t->in_rep[c]) return 0;
    // These codes are control characters in UnicodeData.txt, so the category lookup below would
    // deny that they are letters.
    if (c >= 3 && c <= 10) return 1;
    // Must precede the category test: by their standard meaning 1017 and 1018 are capitals,
    // whereas here they stand for the small letters 942 and 967.
    if (internal_of(c)) return 1;
    // Keeps the micro sign 181 a sign, although its category is that of a small letter.
    if (c >= 162 && c <= 191) return 0;
    const UniChar* u = uc(c);
    if (!u) return 0;
    if (!std::strcmp(u->cat, "Ll")) return 1;
    if (!std::strcmp(u->cat, "Lu") || !std::strcmp(u->cat, "Lt")) return 2;
    return 0;
  };

  int32_t nb = 0;
  const CodePair* bases = cs_base_letter_table(&nb);
  for (int32_t i = 0; i < nb; ++i)
    if (bases[i].first < kN && bases[i].second < kN) t->base[bases[i].first] = bases[i].second;

  for (int32_t c = 0; c < kN; ++c) {
    t->lower[c] = t->upper[c] = static_cast<uint16_t>(c);
    const int32_t lc = letter_case(c);
    if (lc) {
      // Case partners of an internal form are looked up under its standard code: 3 stands for
      // 1074, so upper[3] becomes 1042. lower[3] remains 3, because only capitals have their lower
      // entry changed.
      const int32_t std_code = internal_of(c) ? internal_of(c) : c;
      const UniChar* u = uc(std_code);
      if (lc == 2 && u && u->lower > 0 && u->lower < kN) t->lower[c] = static_cast<uint16_t>(u->lower);
      if (u && u->upper > 0 && u->upper < kN) t->upper[c] = static_cast<uint16_t>(u->upper);
      t->cls[c] = lc == 1 ? kCcLower : kCcUpper;
      int32_t b = t->base[c] ? t->base[c] : c;
      b = internal_of(b) ? internal_of(b) : b;
      // lower[b] is already final when b is c itself or a smaller code. With E as the base of 201
      // (É), lower[69] was set to 101 earlier in this loop, and 'e' makes É a vowel. A base code
      // above c would still read 0 here.
      const int32_t lb = letter_case(b) == 2 ? t->lower[b] : b;
      t->cls[c] |= is_vowel(lb) ? kCcVowel : kCcConsonant;
    } else if (c >= '0' && c <= '9') {
      t->cls[c] = kCcDigit;
    }
  }
  // UnicodeData.txt gives dotless i (305) the capital I; here it is paired with 304 instead. This
  // has to follow the loop, which would otherwise overwrite it.
  t->lower[305] = 305;
  t->upper[305] = 304;
  t->cls[1] = t->cls[2] = kCcStroke;
  static const int32_t punct[] = {12, '!', '"', '$', '%', 39, ',', '-', '.', '/', ':', ';', '?', 96, '{', '}', 161, 171, 176};
  for (int32_t c : punct) t->cls[c] = kCcPunct;
  static const int32_t other[] = {27, 32, '#', '&', '(', ')', '*', '+', '<', '=', '>', 64, '[', '\\', ']', '^', '_', 124, '~', 215};
  for (int32_t c : other) t->cls[c] = kCcOther;
  // Skips 171 and 176, which the punctuation list above has already classed.
  for (int32_t c = 162; c <= 191; ++c)
    if (c != 171 && c != 176) t->cls[c] = kCcOther;

  // Shape classes.
  for (int32_t c = 0; c < kN; ++c) {
    // Later steps override earlier ones: sign shape, then Latin shape for codes below 128, then
    // the listed shapes. Only a letter from 128 up that is not listed has its shape worked out
    // from its mark, its Latin look-alike or the script lists, in that order.
    uint16_t f = sign_shape(c);
    const int32_t lc = letter_case(c);
    if (c < 128 && !f) f = latin_shape(c);
    const auto listed = listed_shapes().find(c);
    if (listed != listed_shapes().end()) {
      f = listed->second;
    } else if (lc && c >= 128) {
      const int32_t std_code = internal_of(c) ? internal_of(c) : c;
      const UniChar* u = uc(std_code);
      const int32_t base = t->base[c];
      if (base && u && u->mark) {
        const bool below = u->mark == 0x0327 || u->mark == 0x0326 || u->mark == 0x0323 || u->mark == 0x0328;
        // The ogonek 0x0328 is tested ahead of the other marks below, since it has its own shape.
        // With a mark above, the two cases differ: a small letter such as č becomes an ascender,
        // while its capital takes kShapeMark.
        if (u->mark == 0x0328) f = kShapeMark;
        else if (below) f = kShapeBelow;
        else f = lc == 2 ? kShapeMark : kShapeAscender;
      } else if (const UCOD l = cs_script_to_latin(std_code >= 1024 ? kScriptCyrillic : kScriptGreek,
                                                   static_cast<UCOD>(std_code));
                 std_code >= 880 && l && l < 128) {
        f = latin_shape(l);
        // A small letter that looks like a Latin capital (в, к, м, н, т ...) is its own
        // capital's shape at x-height: the two are size twins, not an ascender letter.
        const int32_t other = u ? (lc == 1 ? u->upper : u->lower) : 0;
        const UCOD other_l = other > 0 ? cs_script_to_latin(std_code >= 1024 ? kScriptCyrillic : kScriptGreek,
                                                            static_cast<UCOD>(other))
                                       : 0;
        // latin_shape('K') alone would give kShapeAscender. When both к and К map to 'K', each of
        // them gets kShapeCapLike, and the twin pass needs that flag on both partners to link
        // them.
        if (l >= 'A' && l <= 'Z' && other_l == l) f = kShapeCapLike;
      } else if (lc == 1) {
        f = script_descender(std_code) ? kShapeDescender : (script_ascender(std_code) ? kShapeAscender : kShapeXHeight);
      } else {
        f = kShapeFullHeight;
      }
    }
    if (t->base[c] && (f & (kShapeMark | kShapeCapLike | kShapeAscender | kShapeCapDescender | kShapeDescender)))
      f |= kShapeHasBase;
    t->flags[c] = f;
  }

  // Height classes: top (A) and bottom (B), a flag value in the high nibble.
  for (int32_t c = 0; c < kN; ++c) {
    const uint16_t f = t->flags[c];
    const int32_t lc = letter_case(c);
    // Defaults for digits, capitals without a mark and any sign that the switch below does not
    // name.
    int32_t top = 3, bottom = 4, flag = 0;
    const UniChar* u = uc(internal_of(c) ? internal_of(c) : c);
    const int32_t mark = u ? u->mark : 0;
    const bool mark_below = mark == 0x0327 || mark == 0x0326 || mark == 0x0328 || mark == 0x0323;
    if (lc == 1) {
      top = (f & (kShapeAscender | kShapeMark)) ? 3 : 5;
      if (mark == 0x0308 || mark == 0x0303) top = 4;
      // A mark below leaves the top where its base letter's is: ą ę ş stand at the
      // x-height, ţ at the height of t, ļ and ķ at the ascenders.
      const int32_t base = u ? u->decomp_base : 0;
      // Codes are visited in ascending order, so base < c guarantees that pair_a[base] is filled.
      // For 355 (ţ) the base t holds 0x14; the mask drops its flag nibble and leaves top 4.
      if (mark_below && base > 0 && base < c) top = t->pair_a[base] & 0x0F;
    } else if (lc == 2) {
      top = 3;
      if (mark == 0x030A) top = 0;
      else if (mark == 0x0308) top = 2;
      else if (mark && mark != 0x0327 && mark != 0x0328 && mark != 0x0326) top = 1;
    }
    if (f & kShapeDescender) bottom = 2;
    // latin_shape files p under kShapeBelow, so the descender test above misses it and the bottom
    // has to be set by hand. The same goes for 222 and 1059, which are capital descenders.
    if (c == 'p' || c == 'P' + 32 || c == 1088) bottom = 2;
    if (c == 'J' || c == 'Q') bottom = 3;
    if (c == 222 || c == 1059) bottom = 2;
    if (mark == 0x0327 || mark == 0x0326 || mark == 0x0328) bottom = 1;
    if (c == 'i' || c == 'j') top = 3;
    if (c == 't') {
      top = 4;
      flag = 1;
    }
    // Comes after the letter rules so that its values are final. The flag separates signs that
    // share a top: '(' is stored as 0x02 and '[' as 0x12.
    switch (c) {
      case '!': case '(': case ')': case '{': case '}': case ']': top = 2; bottom = c == '!' ? 4 : 3; break;
      case '[': top = 2; bottom = 3; flag = 1; break;
      case '"': top = 2; bottom = 10; break;
      case 39: top = 2; bottom = 10; break;
      case ',': top = 9; bottom = 3; flag = 1; break;
      case '.': top = 10; bottom = 4; break;
      case '-': top = 7; bottom = 7; break;
      case '~': top = 7; bottom = 6; break;
      case '=': top = 6; bottom = 6; break;
      case '_': top = 13; bottom = 1; break;
      case '*': top = 3; bottom = 7; break;
      case '+': case '<': case '>': top = 5; bottom = 5; break;
      // Guillemets stand between the x-height and the base line, like the angle brackets
      // they are often cut into.
      case 171: case 187: top = 5; bottom = 5; break;
      case '^': top = 3; bottom = 9; break;
      case 176: top = 3; bottom = 9; flag = 1; break;
      case 170: case 186: top = 3; bottom = 9; break;
      case 178: case 179: case 185: top = 3; bottom = 10; break;
      case '/': top = 3; bottom = 3; break;
      case ';': top = 5; bottom = 3; break;
      case ':': top = 5; bottom = 4; break;
      case 184: top = 9; bottom = 1; break;
      case 2: top = 5; bottom = 2; break;
      default: break;
    }
    if (c == 0) top = bottom = 0;
    // Top and flag share one byte, so a top must stay within 0..15. The comma, with flag 1 and top
    // 9, becomes 0x19.
    t->pair_a[c] = static_cast<uint8_t>((flag << 4) | top);
    t->pair_b[c] = static_cast<uint8_t>(bottom);
  }

  // Twins: same-shape partners of the other case, and the fixed sign and stroke pairs.
  for (int32_t c = 0; c < kN; ++c) {
    // Only a pair in which both cases are kShapeCapLike is linked, as with c and C, and each then
    // points to the other. A letter with no partner of its own (p == c) keeps 0.
    if (!(t->flags[c] & kShapeCapLike) || !letter_case(c)) continue;
    const int32_t p = letter_case(c) == 1 ? t->upper[c] : t->lower[c];
    if (p != c && (t->flags[p] & kShapeCapLike)) t->twin[c] = static_cast<uint16_t>(p);
  }
  // Set after the loop so that these win. Apart from 39 and the comma, which name each other, the
  // links run one way: 176 leads to o, but o keeps O as its twin.
  t->twin[39] = ',';
  t->twin[uint8_t(',')] = 39;
  t->twin[uint8_t('I')] = 305;
  t->twin[uint8_t('l')] = 305;
  t->twin[176] = 'o';
  t->twin[uint8_t('.')] = 39;
  t->twin[uint8_t('3')] = 1079;

  // 8-bit code page (cp1252) both ways; the euro sign is the internal code 12.
  for (int32_t c = 0; c < kN; ++c) t->byte_code[c] = 255;
  for (int32_t b = 0; b < 256; ++b) {
    int32_t u = b;
    if (b >= 0x80 && b < 0xA0) u = kCp1252High[b - 0x80];
    // Byte 0x80 becomes code 12. Byte 12 maps to code 12 as well, but as bytes are taken in
    // ascending order the later 0x80 wins in byte_code[12]. Codes from kN up, such as 8216, cannot
    // be held and decode to 0.
    if (u == 8364) u = 12;
    t->from_byte[b] = static_cast<uint16_t>(u < kN ? u : 0);
    if (u > 0 && u < kN) t->byte_code[u] = static_cast<uint8_t>(b);
  }

  // Pair-test flags: 0x04 marks Cyrillic letters.
  for (int32_t c = 0; c < kN; ++c)
    if (letter_case(c) && ((c >= 1024 && c < 1280) || (c >= 3 && c <= 10))) t->pair_test[c] = 0x04;
}

// Writes Part C entries; the word index of each code's entry goes to its index table.
int32_t write_variants(std::vector<uint16_t>& words, uint16_t* index, uint16_t* index2) {
  // An index value of 0 can thus mean that a code has no entry. The first real entry starts at
  // word 1.
  words.assign(1, 0);  // word 0 is never an entry
  for (const VariantEntry& e : variant_entries()) {
    const auto w = static_cast<uint16_t>(words.size());
    index[e.code] = w;
    const auto n = static_cast<int32_t>(e.variants.size());
    words.push_back(static_cast<uint16_t>(0x8000 | e.kind));
    words.push_back(static_cast<uint16_t>(n));
    // Each used slot gives the place of its variant within the entry, and unused slots are 0. The
    // codes follow two header words and all the slots, so they start at word 2 + kDecVariantSlots;
    // kDecVariantFirstCode has to move along if the slot count changes.
    for (int32_t j = 0; j < kDecVariantSlots; ++j) words.push_back(static_cast<uint16_t>(j < n ? kDecVariantFirstCode + j : 0));
    for (int32_t v : e.variants) words.push_back(static_cast<uint16_t>(v));
  }
  for (const auto& e : variant2_entries()) {
    const auto w = static_cast<uint16_t>(words.size());
    index2[e.first] = w;
    const auto n = static_cast<int32_t>(e.second.size());
    // Here the offsets are only as many as the variants, closed by a 0 word, so the first code
    // sits at n + 2. The entry for '0' reads 0x0102, 4, 5, 0, 'O', 'o': words 4 and 5 are the two
    // codes.
    words.push_back(static_cast<uint16_t>((1 << 8) | n));
    for (int32_t j = 0; j < n; ++j) words.push_back(static_cast<uint16_t>(n + 2 + j));
    words.push_back(0);
    for (int32_t v : e.second) words.push_back(static_cast<uint16_t>(v));
  }
  return static_cast<int32_t>(words.size());
}

}  // namespace

// Returns the whole image of kDecDataSize bytes, or an empty vector on failure, which is the sign
// the caller tests. The reason is stored only when error is not null.
std::vector<uint8_t> decision_build(const std::string& unicode_data, std::string* error) {
  std::map<int32_t, UniChar> uni;
  if (!parse_unicode(unicode_data, &uni)) {
    if (error) *error = "cannot read " + unicode_data;
    return {};
  }
  // Static storage keeps these large arrays off the stack. build_tables clears them on entry, so a
  // repeated call starts afresh, but two calls must not overlap in time.
  static Tables t;
  build_tables(uni, &t);
  std::vector<uint8_t> d(kDecDataSize, 0);
  // Part A
  std::memcpy(&d[0], kDecMagicA, 4);
  std::memcpy(&d[kDecAMagic2], kDecMagicA, 4);
  std::memcpy(&d[kDecAMagic3], kDecMagicA, 4);
  for (int32_t i = 0; i < 32; ++i) {
    put16(d, kDecAParamA + 2 * i, kParamA[i]);
    put16(d, kDecAParamB + 2 * i, kParamB[i]);
  }
  for (const auto& n : kLanguageNumbers) put16(d, kDecALangNumbers + 2 * n[0], n[1]);
  // Copies three letters into a slot of four bytes; the fourth stays 0 and ends the string.
  for (int32_t i = 0; i < 139; ++i) std::memcpy(&d[kDecALangCodes + 4 * i], kLanguageCodes[i], 3);
  for (int32_t c = 0; c < kN; ++c) {
    put16(d, kDecACodeFlags + 2 * c, t.flags[c]);
    put16(d, kDecALower + 2 * c, t.lower[c]);
    put16(d, kDecAUpper + 2 * c, t.upper[c]);
    put16(d, kDecAClass + 2 * c, t.cls[c]);
    d[kDecAByteCode + c] = t.byte_code[c];
    d[kDecAPairA + c] = t.pair_a[c];
    d[kDecAPairB + c] = t.pair_b[c];
    put16(d, kDecATwin + 2 * c, t.twin[c]);
    put16(d, kDecABase + 2 * c, t.base[c]);
    d[kDecAPairTest + c] = t.pair_test[c];
  }
  for (int32_t b = 0; b < 256; ++b) put16(d, kDecAFromByte + 2 * b, t.from_byte[b]);
  // Part B and C
  const int32_t b0 = kDecPartBOffset;
  std::memcpy(&d[b0], kDecMagicB, 4);
  static uint16_t index[kN], index2[kN];
  std::memset(index, 0, sizeof index);
  std::memset(index2, 0, sizeof index2);
  std::vector<uint16_t> words;
  // Has to be tested before the resize below, which would silently cut entries that the index
  // tables still point to.
  if (write_variants(words, index, index2) > kPartCWords) {
    if (error) *error = "variant entries exceed Part C";
    return {};
  }
  words.resize(kPartCWords, 0);
  for (int32_t c = 0; c < kN; ++c) {
    put16(d, b0 + kDecBVariant2 + 2 * c, index2[c]);
    put16(d, b0 + kDecBVariant + 2 * c, index[c]);
  }
  const int32_t a = b0 + kDecBAltSets;
  // The 7 here and in the loop must follow the row count of kAltRows. The layout has room for ten
  // rows: 20 bytes of counts at a + 4, then 120 bytes for each side at 12 bytes a row. In the last
  // row "rn" goes to a + 96 and a + 98, and its partner "m" to a + 216. The zeroed buffer ends
  // each string.
  put16(d, a, 7);
  for (int32_t r = 0; r < 7; ++r) {
    put16(d, a + 4 + 2 * r, 2);
    for (int32_t l = 0; l < 2; ++l)
      for (int32_t k = 0; kAltRows[r][l][k]; ++k)
        put16(d, a + 24 + 120 * l + 12 * r + 2 * k, static_cast<unsigned char>(kAltRows[r][l][k]));
  }
  put16(d, b0 + kDecBCount, kPartCWords);
  for (int32_t i = 0; i < kPartCWords; ++i) put16(d, kDecPartCOffset + 2 * i, words[static_cast<size_t>(i)]);
  // Fills the 4 bytes that kPartCWords leaves free at the end of the data.
  std::memcpy(&d[kDecPartCOffset + 2 * kPartCWords], kDecMagicB, 4);
  return d;
}
