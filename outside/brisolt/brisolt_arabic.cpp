// The stand-in converter's Arabic documents: the zone texts cut into lines at their line ends,
// written byte for byte (RTF escapes the bytes above 127 as \'hh under code page 1256, HTML
// declares windows-1256 and escapes the markup characters byte by byte), a later page inserted before the
// document's end.
#include "outside/brisolt/brisolt_arabic.h"

#include <cstdio>

#include "Folian/TQPDF/sax_events.h"

namespace {

std::string rtf_escaped(const std::string& line) {
  std::string out;
  // Taken as unsigned so that bytes above 127 stay positive: 0xC7 comes out as \'c7, while a
  // negative char would widen to ffffffc7 in the format and be cut off by the 8-byte buffer.
  for (unsigned char c : line) {
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += char(c);
    } else if (c >= 128 || c < 32) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\'%02x", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

// Lowest byte first, as BMP headers require, whatever the host's byte order: 62 becomes 3E 00 00
// 00.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i) & 0xFF);
}
void put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8 & 0xFF);
}

}  // namespace

std::vector<std::string> brisolt_arabic_lines(const std::vector<BrisoltArabicZone>& zones) {
  std::vector<std::string> lines;
  for (const BrisoltArabicZone& z : zones) {
    if (z.kind != 0) continue;
    std::string line;
    // The added line end flushes a last line that has none of its own, so "a\r\n\nb" gives "a" and
    // "b", and text from two zones never joins into one line.
    for (char c : z.text + "\n") {
      if (c == '\r') continue;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (!line.empty()) lines.push_back(line);
      line.clear();
    }
  }
  return lines;
}

int32_t brisolt_arabic_chars(const std::vector<BrisoltArabicZone>& zones) {
  int32_t n = 0;
  // Each line end counts as one character, though the text document writes two bytes for it: "ab"
  // and "c" count 5.
  for (const std::string& line : brisolt_arabic_lines(zones)) n += int32_t(line.size()) + 1;
  return n;
}

std::string brisolt_arabic_text(const std::vector<BrisoltArabicZone>& zones) {
  std::string out;
  for (const std::string& line : brisolt_arabic_lines(zones)) out += line + "\r\n";
  return out;
}

std::string brisolt_arabic_rtf(const std::vector<BrisoltArabicZone>& zones, const std::string& before) {
  std::string body;
  for (const std::string& line : brisolt_arabic_lines(zones)) body += "\\pard\\rtlpar\\qr " + rtf_escaped(line) + "\\par\n";
  const size_t end = before.rfind('}');
  // Appending needs the RTF signature at the very start and a closing brace; everything from the
  // last brace on is cut and written anew. Any other content of `before` is left out and a fresh
  // document returned.
  if (before.rfind("{\\rtf1", 0) == 0 && end != std::string::npos) return before.substr(0, end) + "\\page\n" + body + "}\n";
  return "{\\rtf1\\ansi\\ansicpg1256\\deff0{\\fonttbl{\\f0\\fnil\\fcharset178 Arial;}}\n\\f0\\fs24\n" + body + "}\n";
}

std::string brisolt_arabic_html(const std::vector<BrisoltArabicZone>& zones, const std::string& before) {
  std::string body;
  for (const std::string& line : brisolt_arabic_lines(zones))
    body += "<p dir=\"rtl\" align=\"right\">" + sax_escape(line) + "</p>\n";
  // Pictures follow all the text paragraphs, whatever the zone order, and go in unescaped because
  // they are already HTML.
  for (const BrisoltArabicZone& z : zones) body += z.picture;
  const size_t end = before.rfind("</body>");
  if (end != std::string::npos) return before.substr(0, end) + body + before.substr(end);
  return "<!DOCTYPE html>\n<html dir=\"rtl\">\n<head>\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1256\">\n"
         "<title>Recognised text</title>\n</head>\n<body>\n" +
         body + "</body>\n</html>\n";
}

std::string brisolt_bmp_of_rows(const uint8_t* rows, uint32_t size, int32_t width, int32_t height) {
  // Rows are padded to whole 32-bit words: a width of 33 gives 64 / 32 * 4 = 8 bytes.
  const uint32_t stride = (uint32_t(width) + 31) / 32 * 4;
  if (!rows || width <= 0 || height <= 0 || size < stride * uint32_t(height)) return "";
  // The pixels start after the 14-byte file header, the 40-byte info header and two 4-byte palette
  // entries, at 62.
  const uint32_t image = stride * uint32_t(height), offset = 14 + 40 + 8;
  std::string b = "BM";
  put32(b, offset + image);
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, uint32_t(width));
  put32(b, uint32_t(height));  // positive: bottom row first, as given
  put16(b, 1);
  put16(b, 1);
  put32(b, 0);
  put32(b, image);
  put32(b, 0), put32(b, 0), put32(b, 2), put32(b, 2);
  put32(b, 0x00FFFFFF);  // 0 white
  put32(b, 0x00000000);  // 1 black
  // Copies just the computed image size, so surplus bytes in the block are ignored.
  b.append(reinterpret_cast<const char*>(rows), image);
  return b;
}
