// Builder of test decision data: the big-endian file layout written field by field.
#include "engine/wordcorrect/testing/decision_data.h"

#include <cstring>

namespace wctest {

namespace {

// Turns per-code rows, variant lists and alternative rows into one byte image of a decision data
// file, in big-endian words at fixed offsets. The constructor fills the parameter and language
// tables, setters add to ordered maps, and latin() is a ready-made set built through those same
// setters. Nothing is laid out until bytes() runs; it first packs the variable-length entries into
// a word list, because the index tables and the buffer size depend on it. Part A holds the
// per-code tables, part B the indexes and alternative rows, part C the packed entries.
constexpr int32_t kPartA = 30932, kPartB = 5540, kPartCOffset = 36472, kCodes = 1280;
constexpr uint8_t kMagicA[4] = {0x5A, 0x7D, 0xE0, 0x3F};
constexpr uint8_t kMagicB[4] = {0x5A, 0x7D, 0xE0, 0x4F};
constexpr uint16_t kShippedA[32] = {1, 15, 255, 102, 70, 128, 26, 51, 8, 1, 60, 5, 64, 5, 1, 0,
                                    5, 5, 4, 0, 1, 2, 2, 64, 128, 0, 5, 1, 6, 2047, 0, 0};
constexpr uint16_t kShippedB[32] = {2, 1, 0, 0, 4, 7, 15, 0, 0, 0, 96, 0, 0, 4, 6, 1,
                                    10, 8, 6, 4, 20, 64, 2, 8, 128, 32, 1, 100, 40, 32, 0, 0};

// Writes into existing bytes and never grows the vector, so the buffer must already have its final
// size. The high byte goes first: 1280 (0x0500) is stored as 05 00.
void put16(std::vector<uint8_t>& b, int32_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

}  // namespace

DecisionData::DecisionData() {
  std::memcpy(param_a_, kShippedA, sizeof param_a_);
  std::memcpy(param_b_, kShippedB, sizeof param_b_);
  // Four bytes are copied so that the terminator goes along. Slots from 139 up stay all zero, and
  // the language() calls below overwrite some of the first 139.
  for (int32_t i = 0; i < 139; ++i) std::memcpy(language_codes_[i], "nop", 4);
  language(1, "eng", 1);
  language(2, "grm", 2);
  language(3, "frn", 3);
  language(6, "brt", 6);
  language(8, "dan", 8);
  language(17, "grk", 25);
  language(18, "cze", 22);
  language(22, "slk", 0);
  language(30, "trk", 0);
  language(32, "rus", 18);
}

// The index picks the slot and the number is stored beside it; the two may differ, as with slot 17
// and number 25. The code must have at least three characters, since exactly three are copied, and
// the index must be below 512.
void DecisionData::language(int32_t index, const char* code, uint16_t number) {
  std::memcpy(language_codes_[index], code, 3);
  language_codes_[index][3] = 0;
  language_numbers_[index] = number;
}

// Rows must be 0 to 9, because each list table in the file has room for ten. Setting the same row
// again replaces it.
void DecisionData::alt_row(int32_t row, uint16_t kind, std::u16string a, std::u16string b, std::u16string c) {
  alt_rows_[row] = {kind, {std::move(a), std::move(b), std::move(c)}};
}

// Changes no member, so a test can call it, adjust a row and call it again. Codes without a row
// still get output: case maps pointing to themselves, 255 in one table and zeros elsewhere.
std::vector<uint8_t> DecisionData::bytes() const {
  // Part C: word 0 is unused (index 0 means none), then one entry per code with variants.
  std::vector<uint16_t> items(1, 0);
  std::map<UCOD, uint16_t> index;
  for (const auto& [c, v] : variants_) {
    index[c] = static_cast<uint16_t>(items.size());
    const size_t n = v.codes.size();
    items.push_back(v.kind);
    items.push_back(static_cast<uint16_t>(n));
    // Offsets count words from the start of the entry: kind, count and six offset slots take eight
    // words, so the first code is at 8. Four codes give 8, 9, 10, 11, 0, 0. Codes after the sixth
    // would be stored without an offset.
    for (size_t s = 0; s < 6; ++s) items.push_back(s < n ? static_cast<uint16_t>(8 + s) : 0);
    for (UCOD code : v.codes) items.push_back(code);
  }
  std::map<UCOD, uint16_t> index2;
  for (const auto& [c, v] : variants2_) {
    index2[c] = static_cast<uint16_t>(items.size());
    const uint16_t n = static_cast<uint16_t>(v.codes.size());
    // Relation and count share one word, so the count must stay below 256. The codes follow this
    // word, n offsets and a zero, hence the start at n + 2: relation 2 with three codes gives
    // 0x0203, 5, 6, 7, 0 and then the codes.
    items.push_back(static_cast<uint16_t>((v.kind << 8) | n));
    for (uint16_t j = 0; j < n; ++j) items.push_back(static_cast<uint16_t>(n + 2 + j));
    items.push_back(0);
    for (UCOD code : v.codes) items.push_back(code);
  }
  const int32_t n_items = static_cast<int32_t>(items.size());
  // The four extra bytes hold the closing magic. Zero filling matters, as gaps and unset index
  // words are never written later.
  std::vector<uint8_t> b(kPartCOffset + 2 * n_items + 4, 0);
  // Part A.
  std::memcpy(&b[0], kMagicA, 4);
  for (int32_t i = 0; i < 32; ++i) put16(b, 4 + 2 * i, param_a_[i]);
  for (int32_t i = 0; i < 32; ++i) put16(b, 68 + 2 * i, param_b_[i]);
  for (int32_t i = 0; i < 512; ++i) put16(b, 132 + 2 * i, language_numbers_[i]);
  for (int32_t i = 0; i < 512; ++i) std::memcpy(&b[1156 + 4 * i], language_codes_[i], 4);
  for (int32_t c = 0; c < kCodes; ++c) {
    const auto it = rows_.find(static_cast<UCOD>(c));
    const CodeRow r = it != rows_.end() ? it->second : CodeRow{};
    put16(b, 3204 + 2 * c, r.shape);
    // A zero case field means the code maps to itself, so rows for digits and signs can leave both
    // fields out.
    put16(b, 5764 + 2 * c, r.lower ? r.lower : static_cast<UCOD>(c));
    put16(b, 8324 + 2 * c, r.upper ? r.upper : static_cast<UCOD>(c));
    put16(b, 10884 + 2 * c, r.cls);
    b[13444 + c] = 255;
    b[14728 + c] = r.pair_a;
    b[16008 + c] = r.pair_b;
    put16(b, 17288 + 2 * c, r.twin);
    put16(b, 19848 + 2 * c, r.base);
    b[29652 + c] = r.pair_test;
  }
  std::memcpy(&b[14724], kMagicA, 4);
  std::memcpy(&b[29648], kMagicA, 4);
  // Part B.
  const int32_t pb = kPartA;
  std::memcpy(&b[pb], kMagicB, 4);
  // Only codes with an entry are written; the others keep index 0, which means none. Codes must be
  // below 1280, or the word would land in the table that follows.
  for (const auto& [c, w] : index) put16(b, pb + 2564 + 2 * c, w);
  for (const auto& [c, w] : index2) put16(b, pb + 4 + 2 * c, w);
  const int32_t as = pb + 5124;
  // This is the number of rows stored, not the highest row number, so rows should be numbered from
  // 0 without gaps.
  put16(b, as, static_cast<uint16_t>(alt_rows_.size()));
  for (const auto& [row, r] : alt_rows_) {
    put16(b, as + 4 + 2 * row, r.kind);
    // Each list has 120 bytes: ten rows of six words. The second list of row 1 therefore starts at
    // 24 + 120 + 12 = 156 from the start of this block. Characters past the sixth are dropped, and
    // shorter lists end in zeros.
    for (int32_t l = 0; l < 3; ++l)
      for (size_t k = 0; k < r.lists[l].size() && k < 6; ++k)
        put16(b, as + 24 + 120 * l + 12 * row + 2 * static_cast<int32_t>(k), r.lists[l][k]);
  }
  // The count is a single 16-bit word and the index words have the same width, so part C must stay
  // within 65,535 words.
  put16(b, pb + 5538, static_cast<uint16_t>(n_items));
  static_assert(kPartA + kPartB == kPartCOffset, "the parts follow each other");
  // Part C.
  for (int32_t i = 0; i < n_items; ++i) put16(b, kPartCOffset + 2 * i, items[i]);
  std::memcpy(&b[kPartCOffset + 2 * n_items], kMagicB, 4);
  return b;
}

DecisionData DecisionData::latin() {
  DecisionData d;
  constexpr uint16_t kLower = 0x04, kUpper = 0x08, kStroke = 0x10, kDigit = 0x20, kCons = 0x40, kVowel = 0x80,
                     kPunct = 0x02, kOther = 0x01;
  // Shape classes of the letters, small form first.
  const std::string x_height = "aemnr", twin = "cosuvwxz", ascender = "bdfhiklt", descender = "gjqy";
  const std::string vowels = "aeiouy";
  for (char ch = 'a'; ch <= 'z'; ++ch) {
    const UCOD lo = static_cast<UCOD>(ch), up = static_cast<UCOD>(ch - 32);
    const uint16_t vc = vowels.find(ch) != std::string::npos ? kVowel : kCons;
    // Both references stay valid although the second call may insert a row, because std::map does
    // not move its elements.
    CodeRow& l = d.code(lo);
    CodeRow& u = d.code(up);
    l.cls = kLower | vc;
    u.cls = kUpper | vc;
    l.upper = u.upper = up;
    l.lower = u.lower = lo;
    u.pair_a = 3;
    u.pair_b = 4;
    l.pair_b = 4;
    if (x_height.find(ch) != std::string::npos) {
      l.shape = 0x0010;
      l.pair_a = 5;
    } else if (twin.find(ch) != std::string::npos) {
      l.shape = 0x0020;
      l.pair_a = 5;
      l.twin = up;
      u.twin = lo;
    } else if (ascender.find(ch) != std::string::npos) {
      l.shape = 0x0040;
      l.pair_a = ch == 't' ? 4 : 3;
    } else if (descender.find(ch) != std::string::npos) {
      l.shape = 0x0100;
      l.pair_a = ch == 'j' ? 3 : 5;
      l.pair_b = 2;
    } else {  // p
      l.shape = 0x0200;
      l.pair_a = 5;
      l.pair_b = 2;
    }
  }
  // The loop above leaves the capitals' shape at zero; these lists and the line for P together
  // cover all 26 once.
  for (char ch : std::string("AEMNRT")) d.code(static_cast<UCOD>(ch)).shape = 0x0008;
  for (char ch : std::string("COSUVWXZ")) d.code(static_cast<UCOD>(ch)).shape = 0x0020;
  for (char ch : std::string("BDFHIKL")) d.code(static_cast<UCOD>(ch)).shape = 0x0040;
  for (char ch : std::string("GJQY")) d.code(static_cast<UCOD>(ch)).shape = 0x0080;
  d.code('P').shape = 0x0200;
  d.code('t').pair_a = 4;
  d.code('t').pair_b = 4;
  for (char ch = '0'; ch <= '9'; ++ch) {
    CodeRow& r = d.code(static_cast<UCOD>(ch));
    r.shape = 0x0008;
    r.cls = kDigit;
    r.pair_a = 3;
    r.pair_b = 4;
  }
  // Dotless i, and the twins of I and l.
  d.code(305) = CodeRow{0x0010, kLower | kVowel, 305, 304, 0, 0, 5, 4, 0};
  d.code(304) = CodeRow{0x0008, kUpper | kVowel, 105, 304, 0, 'I', 2, 4, 0};
  d.code('I').twin = 305;
  d.code('l').twin = 305;
  // Stroke codes.
  d.code(1) = CodeRow{0x0040, kStroke, 0, 0, 0, 0, 3, 4, 0};
  d.code(2) = CodeRow{0x0100, kStroke, 0, 0, 0, 0, 5, 2, 0};
  d.variants(1, 1, {'I', 'l', '1', 305});
  d.variants(2, 2, {'g', '9'});
  d.variants('O', 3, {'O', '0'});
  d.variants('o', 3, {'o', '0'});
  // Signs.
  auto sign = [&](UCOD c, uint16_t shape, uint16_t cls, uint8_t top, uint8_t bottom) {
    // Replaces the whole row, so twins and flag nibbles for signs have to be set after these calls
    // or they would be lost.
    d.code(c) = CodeRow{shape, cls, 0, 0, 0, 0, top, bottom, 0};
  };
  sign('.', 0x0800, kPunct, 10, 4);
  sign(',', 0x0200, kPunct, 9, 3);
  sign('\'', 0x0200, kPunct, 3, 10);
  sign('-', 0x0200, kPunct, 7, 7);
  sign('"', 0x0400, kPunct, 2, 10);
  sign('!', 0x0002, kPunct, 2, 4);
  sign('/', 0x0002, kPunct, 2, 3);
  sign('?', 0x0002, kPunct, 2, 4);
  sign(':', 0x0004, kPunct, 5, 4);
  sign(';', 0x0004, kPunct, 5, 3);
  sign('(', 0x0002, kOther, 2, 3);
  sign(')', 0x0002, kOther, 2, 3);
  sign('+', 0x0004, kOther, 5, 5);
  sign('=', 0x0004, kOther, 6, 6);
  sign('_', 0x0200, kOther, 13, 1);
  sign(176, 0x0020, kPunct, 3, 9);
  d.code('.').twin = '\'';
  d.code('\'').twin = ',';
  d.code(',').twin = '\'';
  d.code(176).twin = 'o';
  d.code(176).pair_a = 0x13;  // flag value 1
  d.code(',').pair_a = 0x19;
  // Only the flag nibble changes here: 0x14 keeps top class 4 and adds flag value 1.
  d.code('t').pair_a = 0x14;
  // Accented letters: one with a mark above on an x-height letter, one twin-shaped.
  d.code(233) = CodeRow{0x1040, kLower | kVowel, 233, 201, 0, 'e', 3, 4, 0};  // é
  d.code(201) = CodeRow{0x1001, kUpper | kVowel, 233, 201, 0, 'E', 1, 4, 0};  // É
  d.code(246) = CodeRow{0x1020, kLower | kVowel, 246, 214, 214, 'o', 4, 4, 0};  // ö
  d.code(214) = CodeRow{0x1020, kUpper | kVowel, 246, 214, 246, 'O', 2, 4, 0};  // Ö
  d.variants2('!', 0x02, {'1', 'I', 'l'});
  d.variants2('y', 0x01, {'v'});
  d.alt_row(0, 2, u"m", u"rn");
  d.alt_row(1, 2, u"s", u"5");
  return d;
}

}  // namespace wctest
