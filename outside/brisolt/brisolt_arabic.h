// The stand-in converter's Arabic route (parameter 100 set to 1): the program hands over the
// Arabic recognizer's zones one by one (text, box, kind, index) with a process call each; the
// write puts them into one document of the kind asked: 14 text, 22 HTML, 23 and 24 RTF, the
// zone texts in the Windows-1256 bytes the recognizer gave, one paragraph per line, right to
// left. Picture zones are asked of the program's callback 116 when pictures are wanted and go
// into HTML as inline BMP images. A later page of a document (parameter 10) is appended.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BrisoltArabicZone {
  int32_t kind = 0;    // 0 text, else another zone
  int32_t index = -1;  // the zone table's index of a zone that is not text
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::string text;     // the zone's bytes up to a zero, as given
  std::string picture;  // an HTML paragraph with the zone's picture, or empty
};

// The lines of the text zones in order (line ends dropped, empty lines kept out).
std::vector<std::string> brisolt_arabic_lines(const std::vector<BrisoltArabicZone>& zones);
// The characters written: the lines' bytes and a line end each.
int32_t brisolt_arabic_chars(const std::vector<BrisoltArabicZone>& zones);

// The documents. `before` is the document already in the file when the page is appended (else
// empty): the page goes at its end, before the RTF's closing brace (after a page break) or the
// HTML's closing body tag.
std::string brisolt_arabic_text(const std::vector<BrisoltArabicZone>& zones);
std::string brisolt_arabic_rtf(const std::vector<BrisoltArabicZone>& zones, const std::string& before);
std::string brisolt_arabic_html(const std::vector<BrisoltArabicZone>& zones, const std::string& before);

// Bottom-up 1-bit rows (a multiple of 4 bytes a row, 1 black) as a BMP file.
std::string brisolt_bmp_of_rows(const uint8_t* rows, uint32_t size, int32_t width, int32_t height);
