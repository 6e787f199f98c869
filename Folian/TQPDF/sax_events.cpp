// XML text from SAX events: names and values converted from UTF-16 to UTF-8 and escaped as
// character data or attribute values need.
#include "Folian/TQPDF/sax_events.h"

std::string sax_utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // Both halves must be there in order, and the ++i below consumes the low one. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string sax_utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    const int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    uint32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    // A longer sequence needs its last byte, at i + extra, inside s; a stray continuation byte
    // (extra -1) is bad at once.
    bool bad = extra < 0 || i + extra >= s.size() + (extra ? 0 : 1);
    for (int k = 1; !bad && k <= extra; ++k) {
      const uint8_t t = uint8_t(s[i + k]);
      bad = (t & 0xC0) != 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    // A bad sequence gives up one byte only and decoding resumes at the next: a final E2 82 cut
    // short yields two U+FFFD.
    i += bad ? 1 : extra + 1;
    if (bad) c = 0xFFFD;
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

// Works in one pass, so the & of an inserted entity is not escaped again.
std::string sax_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

int32_t SaxXmlText::startElement(const std::u16string& name, const SaxAttributes& attributes) {
  // The previous start tag stays without its > until the next event shows whether it has content;
  // a child element settles that here.
  if (open_) text += ">\n";
  text += "<" + sax_utf8(name);
  for (const SaxAttribute& a : attributes) text += " " + sax_utf8(a.name) + "=\"" + sax_escape(sax_utf8(a.value)) + "\"";
  open_ = true;
  return 0;
}

int32_t SaxXmlText::endElement(const std::u16string& name) {
  // Nothing came since the start tag, so it becomes an empty-element tag and needs no separate end
  // tag.
  if (open_) {
    text += "/>\n";
    open_ = false;
    return 0;
  }
  text += "</" + sax_utf8(name) + ">\n";
  return 0;
}

int32_t SaxXmlText::characters(const char16_t* chars, size_t length) {
  // No line break here: it would become part of the character data.
  if (open_) text += ">";
  open_ = false;
  text += sax_escape(sax_utf8(std::u16string(chars, length)));
  return 0;
}
