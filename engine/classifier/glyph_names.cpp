/*
 * Translates between codes and the short text names written for them, in both directions. Constant
 * lists of code and name pairs are copied once into tables indexed by code, and both public
 * functions read those. cd_parse_glyph_name walks a name from left to right, choosing a table by
 * the lead character (backslash, caret, back quote, slash or a plain one) and appending codes to a
 * list that ends in 0. cd_glyph_name_of looks a code up and then runs the parser on the name it
 * found, so it only hands out names that parse back to that same code.
 */
#include "engine/classifier/glyph_names.h"

#include <cstring>

namespace {

struct NamedCode {
  UCOD code;
  const char* name;
};

// Latin names beyond the plain ASCII characters 33 to 126.
const NamedCode kLatinNames[] = {
    {1, "\\I"},   {3, "`v%"},   {4, "`g%"},   {5, "`d%"},   {6, "`i%"},   {7, "`i^"},
    {8, "`p%"},   {9, "`t%"},   {10, "`g'"},  {11, "^j."},  {12, "^EU"},  {161, "\\!"},
    {163, "\\L"}, {165, "^YE"}, {167, "\\P"}, {170, "^a_"}, {171, "<<"},  {176, "\\D"},
    {186, "^o_"}, {187, ">>"},  {191, "\\?"}, {192, "^A\\"}, {193, "^A'"}, {194, "^A^"},
    {195, "^A~"}, {196, "\\A"}, {197, "\\X"}, {198, "\\Y"}, {199, "\\C"}, {200, "^E\\"},
    {201, "\\E"}, {202, "^E^"}, {203, "^E\""}, {204, "^I\\"}, {205, "^I'"}, {206, "^I^"},
    {207, "^I\""}, {208, "^D-"}, {209, "\\N"}, {210, "^O\\"}, {211, "^O'"}, {212, "^O^"},
    {213, "^O~"}, {214, "\\O"}, {216, "\\Z"}, {217, "^U\\"}, {218, "^U'"}, {219, "^U^"},
    {220, "\\U"}, {221, "^Y'"}, {222, "^Th"}, {223, "\\B"}, {224, "\\e"}, {225, "\\d"},
    {226, "\\f"}, {227, "^a~"}, {228, "\\s"}, {229, "\\x"}, {230, "\\y"}, {231, "\\q"},
    {232, "\\b"}, {233, "\\a"}, {234, "\\c"}, {235, "\\r"}, {236, "\\o"}, {237, "\\n"},
    {238, "\\p"}, {239, "\\v"}, {240, "^et"}, {241, "\\h"}, {242, "\\l"}, {243, "\\k"},
    {244, "\\m"}, {245, "^o~"}, {246, "\\u"}, {248, "\\z"}, {249, "\\i"}, {250, "\\g"},
    {251, "\\j"}, {252, "\\t"}, {253, "^y'"}, {254, "^th"}, {255, "\\w"}, {256, "^A-"},
    {257, "^a-"}, {258, "^Av"}, {259, "^av"}, {260, "^Ac"}, {261, "^ac"}, {262, "^C'"},
    {263, "^c'"}, {264, "^C^"}, {265, "^c^"}, {266, "^C."}, {267, "^c."}, {268, "^Cv"},
    {269, "^cv"}, {270, "^Dv"}, {271, "^dv"}, {272, "^D-"}, {273, "^d-"}, {274, "^E-"},
    {275, "^e-"}, {276, "^Eu"}, {277, "^eu"}, {278, "^E."}, {279, "^e."}, {280, "^Ec"},
    {281, "^ec"}, {282, "^Ev"}, {283, "^ev"}, {284, "^G^"}, {285, "^g^"}, {286, "^Gv"},
    {287, "^gv"}, {288, "^G."}, {289, "^g."}, {290, "^Gc"}, {291, "^gc"}, {292, "^H^"},
    {293, "^h^"}, {294, "^H-"}, {295, "^h-"}, {296, "^I~"}, {297, "^i~"}, {298, "^I-"},
    {299, "^i-"}, {300, "^Iv"}, {301, "^iv"}, {302, "^Ic"}, {303, "^ic"}, {304, "^I."},
    {305, "^i."}, {306, "^IJ"}, {307, "^ij"}, {308, "^J^"}, {309, "^j^"}, {310, "^Kc"},
    {311, "^kc"}, {313, "^L'"}, {314, "^l'"}, {315, "^Lc"}, {316, "^lc"}, {317, "^Lv"},
    {318, "^lv"}, {319, "^L."}, {320, "^l."}, {321, "^L-"}, {322, "^l-"}, {323, "^N'"},
    {324, "^n'"}, {325, "^Nc"}, {326, "^nc"}, {327, "^Nv"}, {328, "^nv"}, {330, "^Ng"},
    {331, "^ng"}, {332, "^O-"}, {333, "^o-"}, {334, "^Ov"}, {335, "^ov"}, {336, "^O:"},
    {337, "^o:"}, {338, "^OE"}, {339, "^oe"}, {340, "^R'"}, {341, "^r'"}, {342, "^Rc"},
    {343, "^rc"}, {344, "^Rv"}, {345, "^rv"}, {346, "^S'"}, {347, "^s'"}, {348, "^S^"},
    {349, "^s^"}, {350, "^Sc"}, {351, "^sc"}, {352, "^Sv"}, {353, "^sv"}, {354, "^Tc"},
    {355, "^tc"}, {356, "^Tv"}, {357, "^tv"}, {358, "^T-"}, {359, "^t-"}, {360, "^U~"},
    {361, "^u~"}, {362, "^U-"}, {363, "^u-"}, {364, "^Uv"}, {365, "^uv"}, {366, "^Uo"},
    {367, "^uo"}, {368, "^U:"}, {369, "^u:"}, {370, "^Uc"}, {371, "^uc"}, {372, "^W^"},
    {373, "^w^"}, {374, "^Y^"}, {375, "^y^"}, {376, "^Y\""}, {377, "^Z'"}, {378, "^z'"},
    {379, "^Z."}, {380, "^z."}, {381, "^Zv"}, {382, "^zv"},
};

// Greek names; 1018 carries three characters after its slash.
const NamedCode kGreekNames[] = {
    {902, "/A'"}, {904, "/E'"}, {905, "/H'"}, {906, "/I'"}, {908, "/O'"}, {910, "/U'"},
    {911, "/W'"}, {913, "/AL"}, {914, "/BE"}, {915, "/GA"}, {916, "/DE"}, {917, "/EP"},
    {918, "/ZE"}, {919, "/HE"}, {920, "/TH"}, {921, "/IO"}, {922, "/KA"}, {923, "/LA"},
    {924, "/MU"}, {925, "/NU"}, {926, "/XI"}, {927, "/OM"}, {928, "/PI"}, {929, "/RO"},
    {931, "/SI"}, {932, "/TA"}, {933, "/UP"}, {934, "/PH"}, {935, "/CH"}, {936, "/PS"},
    {937, "/WE"}, {938, "/I:"}, {939, "/U:"}, {940, "/a'"}, {941, "/e'"}, {942, "/h'"},
    {943, "/i'"}, {944, "/u^"}, {945, "/al"}, {946, "/be"}, {947, "/ga"}, {948, "/de"},
    {949, "/ep"}, {950, "/ze"}, {951, "/he"}, {952, "/th"}, {953, "/io"}, {954, "/ka"},
    {955, "/la"}, {956, "/mu"}, {957, "/nu"}, {958, "/xi"}, {959, "/om"}, {960, "/pi"},
    {961, "/ro"}, {962, "/fs"}, {963, "/si"}, {964, "/ta"}, {965, "/up"}, {966, "/ph"},
    {967, "/ch"}, {968, "/ps"}, {969, "/we"}, {970, "/i:"}, {971, "/u:"}, {972, "/o'"},
    {973, "/u'"}, {974, "/w'"}, {976, "/bc"}, {981, "/fi"}, {1016, "/hn"}, {1017, "/h."},
    {1018, "/cx."},
};

// Cyrillic names: a back quote and these two characters.
const NamedCode kCyrillicNames[] = {
    {1024, "No"}, {1025, "IO"}, {1026, "DJ"}, {1027, "GJ"}, {1028, "E_"}, {1029, "DZ"},
    {1030, "I_"}, {1031, "I:"}, {1032, "J_"}, {1033, "LJ"}, {1034, "NJ"}, {1035, "TH"},
    {1036, "KJ"}, {1038, "U-"}, {1039, "DH"}, {1040, "A_"}, {1041, "B_"}, {1042, "V_"},
    {1043, "G_"}, {1044, "D_"}, {1045, "IE"}, {1046, "ZH"}, {1047, "Z_"}, {1048, "II"},
    {1049, "I-"}, {1050, "K_"}, {1051, "L_"}, {1052, "M_"}, {1053, "N_"}, {1054, "O_"},
    {1055, "P_"}, {1056, "R_"}, {1057, "S_"}, {1058, "T_"}, {1059, "U_"}, {1060, "F_"},
    {1061, "X_"}, {1062, "TS"}, {1063, "CH"}, {1064, "SH"}, {1065, "SC"}, {1066, "_H"},
    {1067, "YE"}, {1068, "_S"}, {1069, "E/"}, {1070, "IU"}, {1071, "IA"}, {1072, "a_"},
    {1073, "b_"}, {1074, "v_"}, {1075, "g_"}, {1076, "d_"}, {1077, "ie"}, {1078, "zh"},
    {1079, "z_"}, {1080, "ii"}, {1081, "i-"}, {1082, "k_"}, {1083, "l_"}, {1084, "m_"},
    {1085, "n_"}, {1086, "o_"}, {1087, "p_"}, {1088, "r_"}, {1089, "s_"}, {1090, "t_"},
    {1091, "u_"}, {1092, "f_"}, {1093, "x_"}, {1094, "ts"}, {1095, "ch"}, {1096, "sh"},
    {1097, "sc"}, {1098, "_h"}, {1099, "ye"}, {1100, "_s"}, {1101, "e/"}, {1102, "iu"},
    {1103, "ia"}, {1105, "io"}, {1106, "dj"}, {1107, "gj"}, {1108, "e_"}, {1109, "dz"},
    {1110, "i_"}, {1111, "i:"}, {1112, "j_"}, {1113, "lj"}, {1114, "nj"}, {1115, "th"},
    {1116, "kj"}, {1118, "u-"}, {1119, "dh"},
};

constexpr int kLatinSize = 384;
// Greek and Cyrillic rows are indexed by code minus base, so code 1018 sits in Greek row 122. A
// code added to a list must lie inside its table's range.
constexpr int kGreekBase = 896, kGreekSize = 128;
constexpr int kCyrBase = 1024, kCyrSize = 128;

// Each row holds the longest name of its list plus the terminator: 3, 4 and 2 characters. A longer
// name needs a wider row, since the copies below don't check lengths. A row with an empty first
// character means the code has no name.
struct NameTables {
  char latin[kLatinSize][4];
  char greek[kGreekSize][5];
  char cyr[kCyrSize][3];
  NameTables() {
    // Clearing the whole object is allowed because it holds nothing but char arrays. The searches
    // depend on it: unused rows must read as empty, and the characters after a short name as 0.
    std::memset(this, 0, sizeof(*this));
    for (int c = 33; c <= 126; ++c) latin[c][0] = static_cast<char>(c);
    // The space lets a backslash be followed by more text: a backslash, a space and "A" parse as
    // 92 and 65, while a backslash directly before "A" is the name of 196.
    latin[92][1] = ' ';  // entry 92 is a backslash and a space
    for (const NamedCode& n : kLatinNames) std::strcpy(latin[n.code], n.name);
    for (const NamedCode& n : kGreekNames) std::strcpy(greek[n.code - kGreekBase], n.name);
    for (const NamedCode& n : kCyrillicNames) std::strcpy(cyr[n.code - kCyrBase], n.name);
  }
};

const NameTables& tables() {
  // Built on the first call; the language guarantees a single initialisation even when several
  // threads arrive together.
  static const NameTables t;
  return t;
}

// The slash names that stand for two Greek codes.
struct SlashPair {
  char c, d;
  UCOD first, second;
};
// These are consulted after the Greek table has no match, so a Greek entry with the same letters
// would win. For example, "/tn" gives 964 and then 951.
const SlashPair kSlashPairs[] = {
    {'t', 'n', 964, 951}, {'a', 'i', 945, 953}, {'l', 'l', 955, 955}, {'n', 'n', 957, 957}};

// First Latin entry in [from, to] whose second and third characters are c d.
int latin_by_tail(int from, int to, char c, char d) {
  // The lowest code wins when two entries share a tail: 208 and 272 are both "^D-", and the search
  // answers 208. Callers pass a nonzero d, so two-character names such as "\\A" can't match.
  const NameTables& t = tables();
  for (int i = from; i <= to; ++i)
    if (t.latin[i][0] && t.latin[i][1] == c && t.latin[i][2] == d) return i;
  return -1;
}

}  // namespace

// Answers 0 when the whole name was understood, else -1. The output needs room for
// kGlyphNameMaxCodes codes and the closing 0. It is closed after each step, so after a failure in
// the middle it still holds the codes read up to there. An empty name succeeds with an empty list.
int32_t cd_parse_glyph_name(const char* name, UCOD* out) {
  if (!name || !out) return -1;
  const NameTables& t = tables();
  int32_t n = 0;
  out[0] = 0;
  const char* p = name;
  while (*p) {
    // Tested before anything is read for the next code, so a name with text left over after the
    // last permitted code fails instead of being cut short.
    if (n >= kGlyphNameMaxCodes) return -1;
    const char c = p[1];
    // A two-character tail is only taken when both characters are there.
    const bool has_pair = c != 0 && c != ' ' && p[2] != 0;
    int code = -1;
    int used = 0;
    if (p[0] == '\\' && c != 0) {
      // A backslash name is the backslash and one character, so the first entry with that
      // character decides.
      for (int i = 0; i < kLatinSize; ++i)
        if (t.latin[i][0] == '\\' && t.latin[i][1] == c) {
          code = i;
          break;
        }
      if (code < 0) return -1;
      used = 2;
    } else if (p[0] == '^' && c != 0 && c != ' ') {
      if (!has_pair) return -1;
      code = latin_by_tail(0, kLatinSize - 1, c, p[2]);
      if (code < 0) return -1;
      used = 3;
    } else if (p[0] == '`' && c != 0 && c != ' ') {
      if (!has_pair) return -1;
      // Shape codes 3 to 10 first (10 is the `g' shape), then the Cyrillic table.
      code = latin_by_tail(3, 10, c, p[2]);
      if (code < 0) {
        for (int i = 0; i < kCyrSize; ++i)
          if (t.cyr[i][0] == c && t.cyr[i][1] == p[2]) {
            code = kCyrBase + i;
            break;
          }
      }
      if (code < 0) return -1;
      used = 3;
    } else if (p[0] == '/' && c != 0 && c != ' ') {
      if (!has_pair) return -1;
      // The search stops at the first match. Reading p[3] is fine because p[2] is known to be
      // nonzero, so p[3] is at worst the terminator. "/cx." takes all four characters for 1018,
      // while "/cx" alone matches nothing and fails.
      for (int i = 0; i < kGreekSize && code < 0; ++i) {
        const char* e = t.greek[i];
        if (!e[0] || e[1] != c || e[2] != p[2]) continue;
        // An entry with a third character after the slash takes it too.
        if (e[3] && p[3] != e[3]) continue;
        code = kGreekBase + i;
        used = e[3] ? 4 : 3;
      }
      if (code < 0) {
        for (const SlashPair& s : kSlashPairs)
          if (s.c == c && s.d == p[2]) {
            // The check at the top of the loop made room for one code only; a pair needs two, and
            // it is refused before either is written.
            if (n + 2 > kGlyphNameMaxCodes) return -1;
            out[n++] = s.first;
            out[n++] = s.second;
            out[n] = 0;
            used = 3;
            break;
          }
        if (!used) return -1;
        // The pair has already stored its codes and the closing 0, so it skips the common store at
        // the end of the loop.
        p += used;
        continue;
      }
    } else {
      used = 1;
      // The four lead characters get fixed codes here. The search below would stop at a lower
      // entry for some of them: code 1 also starts with a backslash, and code 3 with a back quote.
      if (p[0] == '\\') code = 92;
      else if (p[0] == '^') code = 94;
      else if (p[0] == '`') code = 96;
      else if (p[0] == '/') code = 47;
      else {
        // The lowest entry wins, so "<" gives 60 and never 171, whose name is "<<". A space has no
        // entry and makes the name fail.
        for (int i = 0; i < kLatinSize; ++i)
          if (t.latin[i][0] == p[0]) {
            code = i;
            break;
          }
      }
      if (code < 0) return -1;
    }
    out[n++] = static_cast<UCOD>(code);
    out[n] = 0;
    p += used;
  }
  return 0;
}

// Writes the name of one code and answers 0, or leaves an empty string and answers -1 when there
// is none. The caller's buffer needs 5 bytes, for the longest name of four characters and its
// terminator.
int32_t cd_glyph_name_of(UCOD code, char* out) {
  if (!out) return -1;
  out[0] = 0;
  const NameTables& t = tables();
  const char* e = nullptr;
  char buf[5] = {0};
  if (code < kLatinSize && t.latin[code][0]) {
    e = t.latin[code];
    // The table's trailing space only serves the parser; a backslash standing alone parses to 92
    // as well.
    if (code == 92) e = "\\";
  } else if (code >= kGreekBase && code < kGreekBase + kGreekSize && t.greek[code - kGreekBase][0]) {
    e = t.greek[code - kGreekBase];
  } else if (code >= kCyrBase && code < kCyrBase + kCyrSize && t.cyr[code - kCyrBase][0]) {
    // Cyrillic rows are stored without their back quote, so the full name is put together here.
    buf[0] = '`';
    buf[1] = t.cyr[code - kCyrBase][0];
    buf[2] = t.cyr[code - kCyrBase][1];
    e = buf;
  }
  if (!e) return -1;
  UCOD back[kGlyphNameMaxCodes + 1];
  // Drops names that read back as something else. Code 272 finds "^D-", which parses to 208, and
  // code 171 finds "<<", which parses to 60 twice; both answer -1 with the output still empty.
  if (cd_parse_glyph_name(e, back) != 0 || back[0] != code || back[1] != 0) return -1;
  std::strcpy(out, e);
  return 0;
}
