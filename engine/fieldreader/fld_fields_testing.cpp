// Field texts per type, drawn from small tables by a counter.
#include "engine/fieldreader/fld_fields_testing.h"

#include "engine/fieldreader/fld_rules.h"

namespace fldtest {

namespace {

uint32_t mix(uint32_t n, uint32_t k) {
  uint32_t h = n * 2654435761u + k * 40503u + 12345u;
  h ^= h >> 13;
  h *= 2246822519u;
  return h ^ (h >> 16);
}

char16_t pick(const char* set, uint32_t n, uint32_t k) {
  uint32_t len = 0;
  while (set[len]) ++len;
  return static_cast<char16_t>(static_cast<uint8_t>(set[mix(n, k) % len]));
}

std::u16string digits(uint32_t n, uint32_t k, int32_t count) {
  std::u16string s;
  for (int32_t i = 0; i < count; ++i) s += pick("0123456789", n, k + static_cast<uint32_t>(i));
  return s;
}

}  // namespace

FieldText field_text(int32_t type, uint32_t n) {
  static const char* kCapitals = "ABCDEFGHJKLMNPRSTUVWXYZ";
  // Town names as forms give them, umlauts included (Latin-1 bytes).
  static const char* kWords[] = {"BERLIN", "HAMBURG", "M\xDCNCHEN", "KASSEL",  "BREMEN",
                                 "DRESDEN", "LEIPZIG", "ESSEN",      "K\xD6LN", "L\xDC" "BECK"};
  static const char* kPrefixes[] = {"B", "BA", "AB", "BAD", "BAR", "BC", "BED", "BER", "A", "AM"};
  FieldText t;
  switch (type) {
    case 1: {
      std::u16string s;
      for (const char* p = kPrefixes[mix(n, 1) % 10]; *p; ++p) s += static_cast<char16_t>(*p);
      s += u'-';
      s += pick(kCapitals, n, 2);
      s += pick(kCapitals, n, 3);
      s += digits(n, 4, 1 + static_cast<int32_t>(mix(n, 5) % 4));
      t.printed = t.read = s;
      break;
    }
    case 2:
    case 6: {
      std::u16string s;
      for (const char* p = kWords[mix(n, 1) % 10]; *p; ++p) s += static_cast<char16_t>(static_cast<uint8_t>(*p));
      t.printed = t.read = s;
      break;
    }
    case 3: {
      std::u16string s;
      s += pick(kCapitals, n, 1);
      s += pick(kCapitals, n, 2);
      s += digits(n, 3, 4);
      t.printed = t.read = s;
      // The sets hold no 'O': its glyph is '0', which letter and mixed fields give as 'O'.
      for (char16_t& c : t.read)
        if (c == u'0') c = u'O';
      break;
    }
    case 4: {
      const std::u16string s = digits(n, 1, 6) + u" " + digits(n, 2, 4) + u" " + digits(n, 3, 7);
      t.printed = s;
      t.read = digits(n, 1, 6) + digits(n, 2, 4) + digits(n, 3, 7);
      break;
    }
    case 5: {
      std::u16string s;
      for (const char* p = fld_maker_code(static_cast<int32_t>(mix(n, 1) % 300)); *p; ++p) s += static_cast<char16_t>(*p);
      for (int32_t i = 0; i < 9; ++i) s += pick("0123456789ABCDEFGHJKLMNPRSTUVWXYZ", n, 10 + static_cast<uint32_t>(i));
      s += digits(n, 30, 5);
      std::string narrow(s.begin(), s.end());
      t.read = s;
      t.printed = s + u" " + static_cast<char16_t>(fld_check_char(narrow.c_str()));
      break;
    }
    case 7:
    case 8: {
      std::u16string s = digits(n, 1, 5), w;
      for (const char* p = kWords[mix(n, 2) % 10]; *p; ++p) w += static_cast<char16_t>(static_cast<uint8_t>(*p));
      t.printed = s + u" " + w;
      t.read = s + u"+" + w;
      break;
    }
    default: {
      const std::u16string a = digits(n, 1, 2), b = digits(n, 2, 3), c = digits(n, 3, 2);
      t.printed = a + u" " + b + u" " + c;
      t.read = a + u"." + b + u"." + c;
      break;
    }
  }
  return t;
}

std::u16string reported(const FieldItem* items, int32_t count) {
  std::u16string s;
  for (int32_t i = 0; i < count; ++i)
    if (items[i].score < 255) s += static_cast<char16_t>(items[i].code);
  return s;
}

}  // namespace fldtest
