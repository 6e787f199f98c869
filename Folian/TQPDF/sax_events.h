// A small SAX event interface: the events of an XML document in document order (start and
// end of the document, start tags with their attributes, end tags, character data), each
// answering 0 to go on or an HRESULT-style code that stops the run. The page-description
// XML's handlers consume these events (a COM adapter feeds them from the platform's SAX2
// reader), its writer produces them, and SaxXmlText turns them into the document's text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SaxAttribute {
  std::u16string name, value;
};
using SaxAttributes = std::vector<SaxAttribute>;

class SaxEvents {
 public:
  virtual ~SaxEvents() = default;
  virtual int32_t startDocument() { return 0; }
  virtual int32_t endDocument() { return 0; }
  virtual int32_t startElement(const std::u16string& name, const SaxAttributes& attributes) { return 0; }
  virtual int32_t endElement(const std::u16string& name) { return 0; }
  virtual int32_t characters(const char16_t* text, size_t length) { return 0; }
};

// The events as XML text in UTF-8 (markup characters escaped, no declaration), one element per
// line where it has element children.
class SaxXmlText : public SaxEvents {
 public:
  int32_t startElement(const std::u16string& name, const SaxAttributes& attributes) override;
  int32_t endElement(const std::u16string& name) override;
  int32_t characters(const char16_t* text, size_t length) override;
  std::string text;

 private:
  bool open_ = false;  // a start tag not yet closed with '>'
};

// UTF-16 to UTF-8 and back (an unpaired surrogate becomes U+FFFD).
std::string sax_utf8(const std::u16string& s);
std::u16string sax_utf16(const std::string& s);
// Escapes &, <, > and " of UTF-8 text.
std::string sax_escape(const std::string& s);
