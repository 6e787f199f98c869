#include "engine/classifier/accents.h"

namespace {

// Per type: the mark code that selects it and its (base, accented) pairs by base code.
const CodePair kAcute[] = {
    {1, 237},    {65, 193},   {67, 262},   {69, 201},   {73, 205},   {75, 1116},
    {76, 313},   {78, 323},   {79, 211},   {82, 340},   {83, 346},   {85, 218},
    {89, 221},   {90, 377},   {97, 225},   {99, 263},   {101, 233},  {108, 314},
    {110, 324},  {111, 243},  {114, 341},  {115, 347},  {117, 250},  {121, 253},
    {122, 378},  {305, 237},  {1043, 1027}, {1050, 1036}, {1075, 1107}, {1082, 1116},
};
const CodePair kGrave[] = {
    {1, 236},   {65, 192},  {69, 200},  {73, 204},  {79, 210},  {85, 217},
    {97, 224},  {101, 232}, {111, 242}, {117, 249}, {305, 236},
};
const CodePair kCircumflex[] = {
    {1, 206},   {11, 309},  {65, 194},  {67, 264},  {69, 202},  {71, 284},  {72, 292},
    {73, 206},  {74, 308},  {79, 212},  {83, 348},  {85, 219},  {87, 372},  {89, 374},
    {97, 226},  {99, 265},  {101, 234}, {103, 285}, {104, 293}, {111, 244}, {115, 349},
    {117, 251}, {119, 373}, {121, 375}, {305, 238},
};
// The Cyrillic pairs go from the plain letter to the one with the diaeresis.
const CodePair kDiaeresis[] = {
    {1, 239},   {65, 196},  {69, 203},  {73, 207},  {79, 214},    {85, 220},    {89, 376},
    {97, 228},  {101, 235}, {111, 246}, {117, 252}, {121, 255},   {305, 239},   {921, 938},
    {933, 939}, {953, 970}, {965, 971}, {1030, 1031}, {1045, 1025}, {1077, 1105},
};
const CodePair kTilde[] = {
    {1, 297},   {65, 195},  {73, 296},  {78, 209},  {79, 213},  {85, 360},
    {97, 227},  {110, 241}, {111, 245}, {117, 361}, {305, 297},
};
const CodePair kRing[] = {{65, 197}, {85, 366}, {97, 229}, {117, 367}};
const CodePair kCaron[] = {
    {7, 6},     {65, 258},  {67, 268},  {68, 270},  {69, 282},  {71, 286},    {73, 300},
    {76, 317},  {78, 327},  {79, 334},  {82, 344},  {83, 352},  {84, 356},    {85, 364},
    {90, 381},  {97, 259},  {99, 269},  {100, 271}, {101, 283}, {103, 287},   {105, 301},
    {108, 318}, {110, 328}, {111, 335}, {114, 345}, {115, 353}, {116, 357},   {117, 365},
    {122, 382}, {1048, 1049}, {1059, 1038}, {1080, 1081}, {1091, 1118},
};
const CodePair kDotAbove[] = {
    {1, 105},   {11, 106},  {44, 59},   {67, 266},  {69, 278},  {71, 288},   {73, 304},
    {74, 106},  {90, 379},  {99, 267},  {101, 279}, {103, 289}, {122, 380},  {305, 105},
    {1030, 1031},
};
const CodePair kMacron[] = {
    {1, 299},   {65, 256},  {69, 274},  {73, 298},  {79, 332},  {85, 362},
    {97, 257},  {101, 275}, {111, 333}, {117, 363}, {305, 299},
};
const CodePair kDoubleAcute[] = {{79, 336}, {85, 368}, {111, 337}, {117, 369}};
// A tonos over ϊ or ϋ gives ΐ or ΰ: where the dialytika sits below the tonos with a gap
// between them, the split cuts the tonos alone and leaves the dots on the base.
const CodePair kTonos[] = {
    {111, 972}, {945, 940}, {949, 941}, {951, 942}, {953, 943}, {959, 972},
    {965, 973}, {969, 974}, {970, 912}, {971, 944}, {1016, 1017},
};
// The dialytika with tonos of ΐ and ΰ: two dots with the tonos between them, one mark that
// neither the diaeresis nor the tonos describes (read as either, ΰ became ϋ or ύ).
const CodePair kDialytikaTonos[] = {{953, 912}, {965, 944}};

struct AccentType {
  UCOD mark;
  const CodePair* pairs;
  int32_t count;
  int32_t lo, hi;  // shape window of the aspect measure
};

#define PAIRS(t) t, static_cast<int32_t>(sizeof(t) / sizeof(t[0]))
const AccentType kTypes[kAccentTypes] = {
    {39, PAIRS(kAcute), -5, 22},       {96, PAIRS(kGrave), -16, 19},
    {94, PAIRS(kCircumflex), -4, 38},  {58, PAIRS(kDiaeresis), 9, 56},
    {126, PAIRS(kTilde), 14, 60},      {111, PAIRS(kRing), -2, 8},
    {118, PAIRS(kCaron), -4, 38},      {46, PAIRS(kDotAbove), -16, 12},
    {45, PAIRS(kMacron), 20, 80},      {34, PAIRS(kDoubleAcute), 10, 48},
    {124, PAIRS(kTonos), -16, 22},     {42, PAIRS(kDialytikaTonos), -4, 56},
};
#undef PAIRS

}  // namespace

const CodePair* cls_diacritic_table(int32_t type, int32_t* count) {
  if (type < 0 || type >= kAccentTypes) return nullptr;
  if (count) *count = kTypes[type].count;
  return kTypes[type].pairs;
}

int32_t cls_accent_type(const UCOD* mark, int32_t* type) {
  if (!mark || !mark[0] || mark[1] != 0) return -1;
  for (int32_t t = 0; t < kAccentTypes; ++t)
    if (kTypes[t].mark == mark[0]) {
      *type = t;
      return 0;
    }
  return -1;
}

int32_t cls_pair_lookup(UCOD code, const CodePair* table, int32_t count, UCOD* out) {
  return cs_pair_lookup(code, table, count, out);
}

int32_t cls_accent_compose(UCOD base, int32_t type, UCOD* out) {
  if (type < 0 || type >= kAccentTypes) return -1;
  return cls_pair_lookup(base, kTypes[type].pairs, kTypes[type].count, out);
}

int32_t cls_accent_shape_penalty(int32_t type, int32_t h, int32_t w) {
  if (type < 0 || type >= kAccentTypes) return -1;
  if (h < 1) h = 1;
  if (w < 1) w = 1;
  const int32_t m = (h < w) ? 16 * w / h - 16 : 16 - 16 * h / w;
  if (m < kTypes[type].lo) return (kTypes[type].lo - m) / 2;
  if (m > kTypes[type].hi) return (m - kTypes[type].hi) / 2;
  return 0;
}
