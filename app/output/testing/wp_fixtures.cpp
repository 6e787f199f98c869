// The legacy writers' fixtures: header rows transcribed from the format tables (all other
// bytes 0), expanded to whole headers, and the ASCII-to-pseudo-code mapping of the tests.
#include "app/output/testing/wp_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/output/output_host.h"
#include "app/output/testing/generated_tables.h"

namespace outtest {

namespace {

// Turns rows of hex text into whole header byte arrays, serves them through the host's resource
// callback, and translates between readable test text and one-byte pseudo code. header_fixture()
// picks a table, expand() lays its rows into a zeroed buffer, and load() copies the result into
// the caller's buffer. use_legacy_resources() installs load() on the shared default host record,
// so it must run before the code that asks for those resources. pc() and ascii() map single
// characters, and fmt() and show() put the escapes and the cell tab on top of them.
struct HeaderRow {
  int offset;
  const char* hex;
};

const HeaderRow kRows141[] = {
    {0x0000, "7F 20 57 53 32 30 30 30 FF 31 2E 30 30 FF FF FF"},
    {0x0010, "FF 20 49 42 4D 47 52 41 50 48 49 43 FF FF FF FF"},
    {0x0020, "FF 20 20 20 20 20 20 30 20 7F 0A 7F 1C 20 30 20"},
    {0x0030, "20 30 1C 7F 0A 7F 69 20 30 20 20 30 69 7F 7F 5E"},
    {0x0040, "20 20 33 5E 7F 7F 5F 20 20 33 5F 7F 7F 5B 01 41"},
    {0x0050, "01 06 01 0B 01 10 01 15 01 1A 01 1F 01 24 01 29"},
    {0x0060, "01 2E 01 33 01 38 01 3D FF FF FF FF FF FF FF FF"},
    {0x0070, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {0x0080, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF 01 41"},
    {0x0090, "01 06 01 0B 01 10 01 15 01 1A 01 1F 01 24 01 29"},
    {0x00A0, "01 2E 01 33 01 38 01 3D FF FF FF FF FF FF FF FF"},
    {0x00B0, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {0x00C0, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF 5B 7F"},
    {0x00D0, "7F 61 37 32 61 7F 7F 5C 31 30 5C 7F 7F 5D 31 30"},
    {0x00E0, "5D 7F 7F 62 31 31 62 7F 7F 65 31 65 7F 7F 18 7F"},
    {0x00F0, "0A 7F 66 31 66 7F 7F 67 31 67 7F 7F 45 20 20 30"},
    {0x0100, "20 20 20 30 20 20 20 30 20 20 20 20 30 20 20 20"},
    {0x0110, "20 30 45 7F 7F 13 7F 26 25 50 41 47 45 26 0A 7F"},
    {0x0120, "45 20 20 30 20 20 20 30 20 20 20 32 20 20 20 20"},
    {0x0130, "38 20 20 35 32 38 45 7F 7F 76 7F"},
};
// The rows are sparse: 0x000-0x1DF, 0x210-0x2FF and everything from 0x310 on have no row and keep
// the zeros of expand().
const HeaderRow kRows142[] = {
    {0x01E0, "2E 44 00 37 00 00 00 00 00 00 00 00 44 00 00 00"},
    {0x01F0, "00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00"},
    {0x0200, "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {0x0300, "01 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00"},
};
// 0x30-0x5F and 0x70-0x7F have no row and stay zero.
const HeaderRow kRows143[] = {
    {0x0000, "31 BE 00 00 00 AB 00 00 00 00 00 00 00 00 09 01"},
    {0x0010, "00 00 04 00 05 00 05 00 05 00 05 00 05 00 4E 4F"},
    {0x0020, "52 4D 41 4C 2E 53 54 59 00 00 00 00 00 00 00 00"},
    {0x0060, "00 00 45 50 53 4F 4E 52 58 00 00 00 00 00 00 00"},
};
const HeaderRow kRows144[] = {
    {0x0000, "00 05 E1 03 00 00 09 E2 05 00 00 01 01 00 00 05"},
    {0x0010, "E1 03 00 00 46 E2 01 00 00 13 E5 07 00 00 00 00"},
    {0x0020, "00 2D 00 3D E0 02 D0 02 D0 3B 10 00 1E E6 01 00"},
    {0x0030, "00 00 00 0B 00 90 01 00 00 00 00 02 D0 2A 30 00"},
    {0x0040, "F0 02 01 00 06 00 64 01 04 00 10 E6 02 00 00 00"},
    {0x0050, "00 00 06 00 00 0B 00 00 10 00 05 E1 06 00 00 06"},
    {0x0060, "E8 07 00 0C"},
};
// Rows exist for parts of the 512-byte blocks at 0x000, 0x200, 0x400 and 0x800. The block at 0x600
// has none, because header_fixture() fills it from the one at 0x400.
const HeaderRow kRows145[] = {
    {0x0000, "80 00 00 09 20 00 4F 7B 4A 5D 02 00 14 60 00 00"},
    {0x0010, "80 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00"},
    {0x0020, "30 A0 00 40 40 40 40 40 40 40 40 40 40 40 40 40"},
    {0x0030, "40 40 40 40 40 40 40 40 40 40 40 40 40 40 40 40"},
    {0x0040, "40 40 40 40 40 40 40 40 40 40 40 40 40 40 40 00"},
    {0x0050, "2D 40 00 FF FF 05 FF FF FF 00 01 00 11 00 00 00"},
    {0x0060, "00 02 01 39 AA AA AA 00 03 01 39 AA AA AA 00 04"},
    {0x0070, "00 86 FF FF 00 00 00 00 00 00 00 00 00 00 00 00"},
    {0x0200, "00 01 00 05 E1 01 01 00 0C E2 05 00 00 01 01 00"},
    {0x0210, "00 FF FF 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {0x0400, "00 02 00 05 E1 01 00 01 34 E2 01 00 00 0A E4 02"},
    {0x0410, "00 01 01 01 01 01 00 0F E5 07 00 2F D0 3D E0 06"},
    {0x0420, "90 06 90 38 40 00 1B E6 01 00 00 1A 00 90 01 00"},
    {0x0430, "67 01 00 08 70 2A 30 00 F0 02 01 00 06 64 01 04"},
    {0x0440, "00 29 E6 02 00 00 00 06 00 00 0B 00 00 10 00 00"},
    {0x0450, "15 00 00 1A 00 00 1F 00 00 24 00 00 29 00 00 2E"},
    {0x0460, "00 00 33 00 00 38 00 00 3D 00 08 E5 01 00 00 02"},
    {0x0470, "D0 00 08 E5 04 00 00 3B 10 00 3B E9 03 00 06 01"},
    {0x0480, "00 67 01 00 05 04 6D 00 14 08 07 01 01 00 60 00"},
    {0x0490, "02 04 10 05 09 03 11 38 03 13 09 03 14 38 16 09"},
    {0x04A0, "4D C6 96 96 A3 95 96 A3 85 40 C3 96 95 A3 89 95"},
    {0x04B0, "A4 85 84 5D 00 87 E9 04 00 06 01 00 67 01 00 06"},
    {0x04C0, "05 01 01 00 39 07 07 01 01 00 4B 39 07 05 02 02"},
    {0x04D0, "00 39 39 07 07 02 02 00 4B 39 08 05 03 05 00 39"},
    {0x04E0, "39 39 07 07 03 05 00 4B 39 09 05 04 04 00 39 39"},
    {0x04F0, "39 39 07 07 04 04 00 5D 39 0B 05 05 05 00 39 39"},
    {0x0500, "39 39 39 4D 07 07 05 05 00 5D 39 0C 05 06 04 00"},
    {0x0510, "39 39 39 39 39 39 4D 07 07 06 04 00 5D 39 0C 05"},
    {0x0520, "07 03 00 39 39 39 39 39 39 39 07 07 07 03 00 5D"},
    {0x0530, "39 05 05 08 00 00 05 07 08 00 00 00 00 00 00 00"},
    {0x0800, "00 04 00 05 E1 01 02 00 7B E2 03 00 00 09 E5 0B"},
    {0x0810, "00 00 00 00 00 00 1A E5 0A 00 F0 F0 F0 F0 F0 F0"},
    {0x0820, "00 00 00 00 00 01 00 00 00 00 00 00 FF FF 00 00"},
    {0x0830, "0F E5 07 00 2F D0 3D E0 06 90 06 90 38 40 00 1B"},
    {0x0840, "E6 01 00 00 1A 00 90 01 00 67 01 00 08 70 2A 30"},
    {0x0850, "00 F0 02 01 00 06 64 01 04 00 29 E6 02 00 00 00"},
    {0x0860, "06 00 00 0B 00 00 10 00 00 15 00 00 1A 00 00 1F"},
    {0x0870, "00 00 24 00 00 29 00 00 2E 00 00 33 00 00 38 00"},
    {0x0880, "00 3D 00 06 E8 07 00 0C 00 00 00 00 00 00 00 00"},
};
const HeaderRow kRows146[] = {
    {0x0000, "00 05 00 0B E1 01 03 F0 F0 F0 F1 F0 F0 00 7B E2"},
    {0x0010, "03 00 00 09 E5 0B 00 00 00 00 00 00 1A E5 0A 00"},
    {0x0020, "F0 F0 F0 F0 F0 F0 00 00 00 00 00 01 00 00 00 00"},
    {0x0030, "00 00 FF FF 00 00 0F E5 07 00 2F D0 3D E0 06 90"},
    {0x0040, "06 90 38 40 00 1B E6 01 00 00 1A 00 90 01 00 67"},
    {0x0050, "01 00 08 70 2A 30 00 F0 02 01 00 06 64 01 04 00"},
    {0x0060, "29 E6 02 00 00 00 06 00 00 0B 00 00 10 00 00 15"},
    {0x0070, "00 00 1A 00 00 1F 00 00 24 00 00 29 00 00 2E 00"},
    {0x0080, "00 33 00 00 38 00 00 3D 00 06 E8 07 00 00 05 00"},
    {0x0090, "05 E1 01 00 00 57 E2 03 00 00 09 E5 0B 00 00 00"},
    {0x00A0, "00 00 00 1A E5 0A 00 F0 F0 F0 F0 F0 F0 00 00 00"},
    {0x00B0, "00 00 01 00 00 00 00 00 00 FF FF 00 00 0F E5 07"},
    {0x00C0, "00 2F D0 3D E0 06 90 06 90 38 40 00 1B E6 01 00"},
    {0x00D0, "00 1A 00 90 01 00 67 01 00 00 00 25 20 00 F0 02"},
    {0x00E0, "01 00 06 64 01 04 00 05 E6 02 00 07 28 E8 07 00"},
};
// Sixteen full rows cover all 256 entries, so none of them depends on the zero fill.
const HeaderRow kEbcdicRows[] = {
    {0x00, "06 C1 C2 C3 C4 C5 C6 C7 C8 C9 D1 D2 D3 D4 D5 D6"},
    {0x10, "D7 D8 D9 E2 E3 E4 E5 E6 E7 E8 E9 81 82 83 84 85"},
    {0x20, "86 87 88 89 91 92 93 94 95 96 97 98 99 A2 A3 A4"},
    {0x30, "A5 A6 A7 A8 A9 F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 B5"},
    {0x40, "4F 7F 5B 6C 50 7D 4D 5D 4E 6B 60 4B 61 7A 5E 7E"},
    {0x50, "6F 5F 6D B1 90 48 45 44 42 43 51 54 52 53 55 58"},
    {0x60, "56 57 CE CD CB CC DE DD DB DC DF BD 59 5C 7B 4C"},
    {0x70, "6E 4A E0 5A C0 6A D0 A1 7C AA AB 49 69 47 67 70"},
    {0x80, "80 63 73 77 EC FC 68 71 81 C7 D7 E2 A2 A0 A3 C6"},
    {0x90, "D6 C4 8A 8B E3 9E 9C FF FF FF FF FF FF FF FF FF"},
    {0xA0, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {0xB0, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {0xC0, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {0xD0, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {0xE0, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {0xF0, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF 40 FF"},
};

// Writes each row from its own offset on, so rows may leave gaps but must not run past size: the
// bytes are stored without a range check. A new row therefore needs a look at the size given in
// header_fixture().
template <size_t N>
std::vector<uint8_t> expand(const HeaderRow (&rows)[N], size_t size) {
  std::vector<uint8_t> out(size, 0);
  for (const HeaderRow& r : rows) {
    size_t at = static_cast<size_t>(r.offset);
    // A step is two digits and a blank. After the last pair p[2] is the terminating zero, and a
    // step of 2 lands on it and ends the loop, where 3 would jump over it.
    for (const char* p = r.hex; *p; p += p[2] ? 3 : 2) {
      unsigned v = 0;
      std::sscanf(p, "%2x", &v);
      out[at++] = static_cast<uint8_t>(v);
    }
  }
  return out;
}

// The resource callback: a type other than "HEADER" is read from the generated file of that name,
// a header comes from the tables above. Both ways give the number of bytes stored, at most size,
// or -1 when there is nothing to serve.
int32_t load(const char* type, const char* name, uint8_t* out, uint32_t size) {
  if (std::strcmp(type, "HEADER") != 0) {
    const std::string path = generated_table_path(name);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    // A file shorter than size gives its own length, and a longer one is cut at size.
    const size_t n = std::fread(out, 1, size, f);
    std::fclose(f);
    return static_cast<int32_t>(n);
  }
  if (name[0] != '#') return -1;
  // "#141" gives 141. A number without a table, or text that is no number (atoi gives 0), yields
  // an empty vector and so -1.
  const std::vector<uint8_t> h = header_fixture(std::atoi(name + 1));
  if (h.empty()) return -1;
  // A caller may ask for less than the whole header: with size 128, resource 145 gives the first
  // 128 of its 2560 bytes.
  const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(h.size()));
  std::memcpy(out, h.data(), n);
  return static_cast<int32_t>(n);
}

// The position in the string is the code less 64: '!' is 64, '%' is 67 and '_' is 82. Both pc()
// and ascii() use it, so inserting or moving a character shifts the codes of those behind it.
const char kPunct64[] = "!\"$%&'()+,-./:;=?^_";
// Position plus 109 gives the code, from '*' at 109 to '@' at 120. Only ascii() reads it; pc() has
// no search here, so '*' becomes 255.
const char kPunct109[] = "*#<>[\\]{|}~@";

}  // namespace

// The sizes must match the tables: each is at least the end of the last row. An unknown number
// gives an empty vector, which load() turns into a failure.
std::vector<uint8_t> header_fixture(int resource) {
  switch (resource) {
    // The last row starts at 0x130 and holds 11 bytes, so it ends right at 0x13B = 315.
    // read_wordstar2000() skips a header of the same length.
    case 141: return expand(kRows141, 315);
    case 142: return expand(kRows142, 1024);
    case 143: return expand(kRows143, 128);
    // The short last row fits the same way: 0x60 plus 4 bytes is 100.
    case 144: return expand(kRows144, 100);
    case 145: {
      std::vector<uint8_t> h = expand(kRows145, 2560);
      // Copies 0x400-0x539 to 0x600-0x739; the rest of that block stays zero.
      std::memcpy(&h[0x600], &h[0x400], 0x13A);  // the second format block repeats the first
      // The copy brings 02 along from 0x401. This block starts at 0x600, which is 3 * 512, and
      // takes 03 here.
      h[0x601] = 0x03;
      // The second byte in which the two blocks differ: the copy holds 01, from 0x40A.
      h[0x60A] = 0x02;
      return h;
    }
    case 146: return expand(kRows146, 240);
    default: return {};
  }
}

std::vector<uint8_t> ebcdic_fixture() { return expand(kEbcdicRows, 256); }

// Changes the default record for the whole process, and nothing here puts the former finder back.
void use_legacy_resources() { out_default_record().resources = load; }

// Gives one code per character, so the result is as long as the text and positions match. 'A' is
// 1, 'a' is 27 and '0' is 53.
std::vector<uint8_t> pc(const std::string& text) {
  std::vector<uint8_t> out;
  for (char c : text) {
    // Stays 255 for a character that no branch below takes, such as '*' or a tab.
    uint8_t b = 255;
    if (c >= 'A' && c <= 'Z') b = static_cast<uint8_t>(1 + c - 'A');
    else if (c >= 'a' && c <= 'z') b = static_cast<uint8_t>(27 + c - 'a');
    else if (c >= '0' && c <= '9') b = static_cast<uint8_t>(53 + c - '0');
    else if (c == ' ') b = 254;
    else if (c == '\n') b = 0;
    else if (c == '~') b = 250;
    else if (c == '|') b = 252;
    else if (c == '`') b = 63;
    else if (const char* p = std::strchr(kPunct64, c)) b = static_cast<uint8_t>(64 + (p - kPunct64));
    out.push_back(b);
  }
  return out;
}

// Each escape becomes 253, a code and, except for J and R, one argument byte: "{L5}a" gives 253,
// 32, 5, 27.
std::vector<uint8_t> fmt(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') {
      out.push_back(248);
    } else if (text[i] == '{') {
      // Every '{' in the text must have its '}', since the loop goes on from the position found
      // here.
      const size_t close = text.find('}', i);
      const char kind = text[i + 1];
      out.push_back(253);
      // Any letter not named here gives 38, the code meant for '&'.
      out.push_back(kind == 'J' ? 7 : kind == 'R' ? 8 : kind == 'L' ? 32 : kind == 'W' ? 33 : kind == 'w' ? 40 : 38);
      // atoi stops at the '}', so "{W65}" gives 65. The argument is a single byte, so numbers must
      // stay within 0 to 255.
      if (kind != 'J' && kind != 'R') out.push_back(static_cast<uint8_t>(std::atoi(text.c_str() + i + 2)));
      // The loop's own ++i then steps over the '}'.
      i = close;
    } else {
      const std::vector<uint8_t> b = pc(std::string(1, text[i]));
      out.push_back(b[0]);
    }
  }
  return out;
}

// Walks the code byte by byte and takes an escape's code and argument together, so that an
// argument is not shown as a character. A 253 at the very end has no code behind it and goes to
// ascii(), which gives '?'.
std::string show(const std::vector<uint8_t>& code) {
  std::string out;
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] == 248) {
      out += '\t';
    } else if (code[i] == 253 && i + 1 < code.size()) {
      const uint8_t c = code[++i];
      // names and codes run in parallel: the same index must mean the same escape in both, and in
      // fmt() too.
      const char* names = "JRLWw&";
      const uint8_t codes[] = {7, 8, 32, 33, 40, 38};
      const char* k = nullptr;
      for (int j = 0; j < 6; ++j)
        if (codes[j] == c) k = names + j;
      out += '{';
      // A code without a letter is written as its number and a colon: 253, 50, 4 gives "{50:4}".
      out += k ? std::string(1, *k) : std::to_string(c) + ":";
      // Codes 31 to 62 carry one argument byte. 7 and 8 lie outside that range, so {J} and {R}
      // print without a number.
      if (c >= 31 && c <= 62 && i + 1 < code.size()) out += std::to_string(code[++i]);
      out += '}';
    } else {
      out += ascii({code[i]});
    }
  }
  return out;
}

// Different codes can give the same character: both 250 and 119 show as '~', and both 252 and 117
// as '|'. Codes without a branch, 255 among them, show as '?'.
std::string ascii(const std::vector<uint8_t>& code) {
  std::string out;
  for (uint8_t b : code) {
    if (b >= 1 && b <= 26) out += static_cast<char>('A' + b - 1);
    else if (b >= 27 && b <= 52) out += static_cast<char>('a' + b - 27);
    else if (b >= 53 && b <= 62) out += static_cast<char>('0' + b - 53);
    else if (b == 254) out += ' ';
    else if (b == 0) out += '\n';
    else if (b == 250) out += '~';
    else if (b == 252) out += '|';
    else if (b >= 64 && b <= 82) out += kPunct64[b - 64];
    else if (b >= 109 && b <= 120) out += kPunct109[b - 109];
    else out += '?';
  }
  return out;
}

}  // namespace outtest
