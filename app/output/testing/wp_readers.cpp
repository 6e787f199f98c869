// The tests' readers of the legacy formats. EBCDIC is decoded for letters, digits, space and
// a few marks only; everything else becomes '?'.
#include "app/output/testing/wp_readers.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include <unistd.h>  // getpid: scratch files of concurrent test runs apart

#include "app/output/wp_codes.h"
#include "app/output/wp_headers.h"

#ifdef _WIN32
// Reads five legacy document formats back into pages of ASCII text and gives the tests a scratch
// document to write them with. Each reader walks the bytes once; a failed structure check returns
// at once with the pages so far and a text in error, so callers must look at error before they use
// pages. The two EBCDIC readers share ebcdic_text(), which reports a cut control sequence while
// the page walk goes on. LegacyDoc runs the header and body writers on a file, and
// reader_formats() pairs those writers with their readers.
#define popen _popen
#define pclose _pclose
#endif

namespace outtest {

namespace {

// The letters lie in three runs with gaps between them, capitals 0x40 above the small ones. C1 is
// found with base 0xC0 as 'a', and 32 less makes it 'A'.
char from_ebcdic(uint8_t b) {
  static const char* kLetters[3] = {"abcdefghi", "jklmnopqr", "stuvwxyz"};
  if (b == 0x40) return ' ';
  if (b >= 0xF0 && b <= 0xF9) return char('0' + b - 0xF0);
  for (int upper = 0; upper < 2; ++upper) {
    const int base = upper ? 0xC0 : 0x80;
    if (b >= base + 0x01 && b <= base + 0x09) return char(kLetters[0][b - base - 1] - 32 * upper);
    if (b >= base + 0x11 && b <= base + 0x19) return char(kLetters[1][b - base - 0x11] - 32 * upper);
    // This run starts at 0x22, not 0x21, and has only eight letters: A2 is 's'.
    if (b >= base + 0x22 && b <= base + 0x29) return char(kLetters[2][b - base - 0x22] - 32 * upper);
  }
  if (b == 0x4B) return '.';
  if (b == 0x6B) return ',';
  return '?';
}

// EBCDIC text with 2B control sequences (2B, class, a length that counts itself, ...):
// 06 and 15 end lines (15 inside a paragraph, a space with paragraphs), CA (syllable hyphen)
// is dropped.
std::string ebcdic_text(const uint8_t* b, size_t n, std::string& error, bool paragraphs) {
  std::string out;
  for (size_t i = 0; i < n;) {
    if (b[i] == 0x2B) {
      // The text decoded so far is still returned along with the error.
      if (i + 2 >= n || b[i + 2] < 2) return error = "cut control sequence", out;
      // With a length of 3 the step is 5: 2B, the class, the length byte and two more.
      i += 2 + b[i + 2];
      continue;
    }
    // Dropping the line end with the hyphen joins the halves: "exam" CA 06 "ple" reads "example".
    if (b[i] == 0xCA && i + 1 < n && (b[i + 1] == 0x06 || b[i + 1] == 0x15)) {  // a word joined
      i += 2;
      continue;
    }
    if (b[i] == 0x06 || b[i] == 0x15) out += b[i] == 0x15 && paragraphs ? ' ' : '\n';
    else if (b[i] != 0xCA && b[i] != 0x0C) out += from_ebcdic(b[i]);
    ++i;
  }
  return out;
}

// High byte first: 01 34 gives 308. The caller makes sure that at + 1 is inside the file.
uint32_t be16(const std::vector<uint8_t>& f, size_t at) { return uint32_t(f[at] << 8 | f[at + 1]); }

}  // namespace

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  // The added blank closes a word that ends with the text.
  for (char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) w += c;
    else if (!w.empty()) out.push_back(w), w.clear();
  }
  return out;
}

// Follows the chain of fields, each with a two-byte length that counts the whole field, two id
// bytes and a fifth byte before its content. Fields with other ids are stepped over.
ReadBack read_dca(const std::vector<uint8_t>& f, bool paragraphs) {
  ReadBack r;
  bool ended = false;
  for (size_t at = 0; at < f.size();) {
    if (at + 5 > f.size()) return r.error = "cut field", r;
    const uint32_t len = be16(f, at);
    // A length below 5 would let the walk stand still or make len - 5 wrap around.
    if (len < 5 || at + len > f.size()) return r.error = "bad field length", r;
    const uint8_t id1 = f[at + 2], id2 = f[at + 3];
    if (id1 == 0xE1 && id2 == 0x04) {
      // Three digits F0 to F9: F0 F1 F2 is page 12, accepted only when 11 pages came before.
      const int number = (f[at + 6] - 0xF0) * 100 + (f[at + 7] - 0xF0) * 10 + (f[at + 8] - 0xF0);
      if (number != int(r.pages.size()) + 1) return r.error = "page number out of order", r;
      r.pages.emplace_back();
    } else if (id1 == 0xE8 && id2 == 0x07 && len > 6 && !r.pages.empty()) {
      size_t n = len - 5;
      // A closing 3A 0C is not text. len is above 6 here, so at least two content bytes exist to
      // look at.
      if (f[at + len - 2] == 0x3A && f[at + len - 1] == 0x0C) n -= 2;
      r.pages.back() += ebcdic_text(&f[at + 5], n, r.error, paragraphs);
    } else if (id1 == 0xE8 && id2 == 0x07) {
      // An E8 07 field of 5 or 6 bytes, or one before the first page, counts as the end.
      ended = true;
    }
    at += len;
  }
  if (!ended) r.error = "no end of document";
  return r;
}

ReadBack read_displaywrite(const std::vector<uint8_t>& f, bool paragraphs) {
  ReadBack r;
  if (f.size() < 512 || f.size() % 512) return r.error = "not whole blocks", r;
  int entries = 0;
  // Index entries are 7 bytes each, from offset 89 of the first block up to an FF FF mark at their
  // bytes 4 and 5.
  for (size_t e = 89;; e += 7, ++entries) {
    if (e + 7 > 512) return r.error = "no index terminator", r;
    if (f[e + 4] == 0xFF && f[e + 5] == 0xFF) break;
    if (entries < 3) continue;  // the document's own units
    const size_t block = f[e + 1], total = be16(f, e + 2);
    const bool first = f[e + 4] == 0x00;
    // Byte 4 is 00 for the unit that opens a page; AA AA marks a further unit of the same page.
    if (!first && (f[e + 4] != 0xAA || f[e + 5] != 0xAA)) return r.error = "bad entry", r;
    if (first) {
      // The page number has one decimal digit in each half byte: 0x12 is page 12.
      const int bcd = f[e + 5];
      if ((bcd >> 4) * 10 + (bcd & 15) != int(r.pages.size()) + 1) return r.error = "page number", r;
      r.pages.emplace_back();
    }
    if (r.pages.empty()) return r.error = "continuation before a page", r;
    // Text begins at byte 141 of an opening unit and 99 of a further one, each time 5 bytes after
    // its length field.
    const size_t start = first ? 141 : 99;
    const size_t length_at = first ? 0x88 : 0x5E;
    if ((block + 1) * 512 > f.size() || f[block * 512 + 1] != block) return r.error = "unit block", r;
    // total leaves out the block's first two bytes: an opening unit with total 200 has 200 - 139 =
    // 61 text bytes, and its length field must say 66.
    if (be16(f, block * 512 + length_at) != total - (start - 2) + 5) return r.error = "unit length", r;
    std::vector<uint8_t> text;
    size_t left = total - (start - 2), b = block, pos = start;
    while (left) {
      // Text runs on in the next block behind its two head bytes, 00 and the block's own number.
      if (pos == 512) {
        ++b, pos = 2;
        if ((b + 1) * 512 > f.size() || f[b * 512] != 0 || f[b * 512 + 1] != b)
          return r.error = "block chain", r;
        if (b - block >= 4) return r.error = "unit over four blocks", r;
      }
      text.push_back(f[b * 512 + pos++]);
      --left;
    }
    r.pages.back() += ebcdic_text(text.data(), text.size(), r.error, paragraphs);
  }
  return r;
}

// Byte 0x1FC counts the pages, the table at 0x200 gives each page's first block, and the one at
// 0x300 repeats every block's forward link.
ReadBack read_multimate(const std::vector<uint8_t>& f, bool) {
  ReadBack r;
  if (f.size() < 1024 || f.size() % 512) return r.error = "not whole blocks", r;
  const int pages = f[0x1FC];
  for (int p = 0; p < pages; ++p) {
    std::vector<uint8_t> text;
    int prev = 0;
    for (int b = f[0x200 + p], n = 0;; ++n) {
      // The limit of 12 blocks a page also ends a chain that runs in a circle.
      if (b < 2 || size_t(b + 1) * 512 > f.size() || n > 11) return r.error = "block chain", r;
      const uint8_t next = f[size_t(b) * 512], back = f[size_t(b) * 512 + 1];
      // The first block of a page must point back to 0, later ones to the block just read.
      if (back != prev || f[0x300 + b] != next) return r.error = "block links", r;
      text.insert(text.end(), f.begin() + b * 512 + 2, f.begin() + b * 512 + 512);
      if (next == 1) break;
      prev = b, b = next;
    }
    if (text.size() < 2 || text[0] != 0xFF || text[1] != 0x03) return r.error = "page start", r;
    std::string page;
    for (size_t i = 2; i < text.size() && text[i]; ++i) {
      // The inner loop stops on the AE and the outer ++i passes it, so a format line adds no line
      // end.
      if (text[i] == 0xB3) {  // a format line, up to its right margin mark
        while (i < text.size() && text[i] != 0xAE) ++i;
        continue;
      }
      if (text[i] == 0xAE) page += '\n';
      else if (text[i] != 0x1A && text[i] != 0xF7) page += char(text[i]);
    }
    r.pages.push_back(page);
  }
  return r;
}

ReadBack read_wordstar(const std::vector<uint8_t>& f, bool paragraphs) {
  ReadBack r;
  if (f.size() % 128) return r.error = "not whole records", r;
  std::string line, page;
  bool joined = false, soft = false;
  // The first 1A ends the text, so the padding of the last record is not read.
  for (size_t i = 0; i < f.size() && f[i] != 0x1A; ++i) {
    // Bit 7 is only a mark on the character; the raw byte is still needed below to tell 8D from
    // 0D.
    uint8_t c = f[i] & 0x7F;
    if (c == 0x1B) {  // ESC x FS: a character of the upper half
      if (i + 2 >= f.size() || f[i + 2] != 0x1C) return r.error = "cut ESC sequence", r;
      line += '?', i += 2;
      continue;
    }
    if (c == 0x0D) {  // 8D: a soft return inside a paragraph
      soft = f[i] == 0x8D;
      continue;
    }
    if (c == 0x1F) {  // the word goes on on the next line
      joined = true;
      continue;
    }
    if (c != 0x0A) {
      line += char(c);
      continue;
    }
    // A line ".PA" closes the page and is not part of its text.
    if (line == ".PA") r.pages.push_back(page), page.clear();
    else page += joined ? line : line + (soft && paragraphs ? ' ' : '\n');
    line.clear();
    // Both marks hold for one line end only.
    joined = soft = false;
  }
  if (!page.empty() || !line.empty()) r.error = "text after the last page end";
  return r;
}

ReadBack read_wordstar2000(const std::vector<uint8_t>& f, bool paragraphs) {
  ReadBack r;
  const size_t kHeader = 315;
  if (f.size() < kHeader) return r.error = "no header", r;
  std::string page;
  bool joined = false;
  for (size_t i = kHeader; i < f.size();) {
    if (f[i] != 0x7F) {
      page += f[i] == 0x0A ? '\n' : char(f[i]);
      ++i;
      continue;
    }
    if (i + 2 >= f.size()) return r.error = "cut sequence", r;
    const uint8_t code = f[i + 1];
    if (f[i + 2] == 0x7F) {  // 7F c 7F: 03 a soft return, 1F a word joined over it
      // After a 1F sequence the soft return adds nothing, so the two parts of the word meet.
      if (code == 0x03 && !joined) page += paragraphs ? ' ' : '\n';
      joined = code == 0x1F;
      i += 3;
      continue;
    }
    // The 128 bytes after 7F 5B are jumped before the search, so that a 5B 7F among them is not
    // taken for the close.
    size_t end = code == 0x5B ? i + 2 + 128 : i + 2;
    while (end + 1 < f.size() && !(f[end] == code && f[end + 1] == 0x7F)) ++end;
    if (end + 1 >= f.size() || f[end] != code) return r.error = "unclosed sequence", r;
    // Sequence 47 ends a page; the other long sequences are skipped without a trace.
    if (code == 0x47) r.pages.push_back(page), page.clear();
    i = end + 2;
  }
  // A single line end after the last page is accepted.
  if (!page.empty() && page != "\n") r.error = "text after the last page end";
  return r;
}

namespace {

// The name with the process id before its extension: concurrent test runs keep their
// scratch documents apart.
std::string own_name(const std::string& name) {
  // A dot counts only after the last slash: with process id 42, "out/doc.mm" becomes
  // "out/doc.42.mm" and "out.d/doc" becomes "out.d/doc.42".
  const size_t slash = name.find_last_of('/'), dot = name.find_last_of('.');
  const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : name.size();
  return name.substr(0, at) + "." + std::to_string(getpid()) + name.substr(at);
}

}  // namespace

// A leftover file must go first, because page() adds to a file that exists.
LegacyDoc::LegacyDoc(const std::string& name) : path(own_name(name)) { std::remove(path.c_str()); }
LegacyDoc::~LegacyDoc() { std::remove(path.c_str()); }

void LegacyDoc::page(BodyWriter body, const std::vector<uint8_t>& formatted,
                     const HeaderWriter& header) const {
  // "rb+" keeps the pages already written; "wb+" creates the file for the first one.
  FILE* f = std::fopen(path.c_str(), "rb+");
  if (!f) f = std::fopen(path.c_str(), "wb+");
  if (!f) return;
  uint8_t table[kWpTableBytes] = {};
  wp_load_code_table(table, kWpTableOem);
  // Runs on every call that passes a header, so pass it with the first page only.
  if (header) header(f);
  CountedText text{formatted, 0}, staging{{}, 20000};
  body(text, staging, f, '~', table, 0, nullptr);
  std::fclose(f);
}

std::vector<uint8_t> LegacyDoc::bytes() const {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void LegacyDoc::set(const std::vector<uint8_t>& bytes) const {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& seq, size_t from) {
  // The test on from comes first, as an iterator past the end must not be formed.
  return from <= bytes.size() &&
         std::search(bytes.begin() + long(from), bytes.end(), seq.begin(), seq.end()) != bytes.end();
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Room for two digits, the blank and the closing zero.
  char two[4];
  for (uint8_t b : bytes) std::snprintf(two, sizeof two, "%02X ", b), out += two;
  return out;
}

std::string command_output(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // Output read before a failure is dropped, so a partial result is not taken for a whole one.
  return pclose(p) == 0 ? out : "";
}

const std::vector<ReaderFormat>& reader_formats() {
  // Built on the first call and kept, so the reference stays valid. WordStar has no header writer,
  // which page() skips, and needs padding because read_wordstar() refuses a size that is no
  // multiple of 128.
  static const std::vector<ReaderFormat> formats = {
      {"DCA", wp_body_dca, wp_header_dca, read_dca, false},
      {"DisplayWrite", wp_body_displaywrite, wp_header_displaywrite, read_displaywrite, false},
      {"MultiMate", wp_body_multimate, [](FILE* f) { return wp_header_multimate(f, "doc.mm"); }, read_multimate,
       false},
      {"WordStar", wp_body_wordstar, nullptr, read_wordstar, true},
      {"WordStar 2000", wp_body_wordstar2000, wp_header_wordstar2000, read_wordstar2000, false},
  };
  return formats;
}

}  // namespace outtest
