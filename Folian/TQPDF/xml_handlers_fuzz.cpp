// Fuzz target of the page-description XML's handlers: the bytes are decoded into a sequence of
// SAX events (start tags with attributes, end tags, character data in chunks, document starts;
// names and values as raw bytes, so prefix variants such as PAGEX, PARA or lang come up) and
// handed to the content handler over a page builder that only checks its input, and to the
// clean-up handler, whose temporary folder does not exist. Seeds: the converter stand-in's
// events for a page, encoded the same way.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Folian/TQPDF/xml_reader.h"
#include "app/output/testing/synthetic_page.h"
#include "outside/brisolt/brisolt_pages.h"
#include "testing/fuzz_seeds.h"

namespace {

// Encoding: 0 start (name, attribute count, name/value pairs), 1 end (name), 2 characters,
// 3 document start; a text is a length byte and that many bytes (each a UTF-16 unit).
struct Encoder : SaxEvents {
  std::vector<uint8_t> out;
  void put(const std::u16string& s) {
    out.push_back(uint8_t(s.size() > 255 ? 255 : s.size()));
    for (size_t k = 0; k < s.size() && k < 255; ++k) out.push_back(uint8_t(s[k]));
  }
  int32_t startDocument() override { return out.push_back(3), 0; }
  int32_t startElement(const std::u16string& n, const SaxAttributes& a) override {
    out.push_back(0);
    put(n);
    out.push_back(uint8_t(a.size()));
    for (const SaxAttribute& x : a) put(x.name), put(x.value);
    return 0;
  }
  int32_t endElement(const std::u16string& n) override { return out.push_back(1), put(n), 0; }
  int32_t characters(const char16_t* t, size_t n) override { return out.push_back(2), put(std::u16string(t, n)), 0; }
};

struct Decoder {
  const uint8_t* p;
  const uint8_t* end;
  bool more() const { return p < end; }
  uint8_t byte() { return p < end ? *p++ : 0; }
  std::u16string text() {
    std::u16string s;
    for (uint8_t n = byte(); n > 0 && p < end; --n) s += char16_t(*p++);
    return s;
  }
};

// A builder that accepts everything and checks what it is given.
struct CheckingBuilder : XmlPageBuilder {
  int32_t pages = 0;
  int32_t Initialize() override { return pages = 0, 0; }
  int32_t SetupCurrentPDFPage(const PdfPageAttributes& p) override {
    if (p.resolution <= 0) return kTqpdfGeneralError;
    return ++pages, 0;
  }
  int32_t CreateImageElement() override { return 0; }
  int32_t CreateTextElement(const PdfWord& w) override { return w.text.size() > (1u << 20) ? -1 : 0; }
  int32_t Finish(bool) override { return 0; }
  int32_t AddTypeface(const std::string&, const std::string&) override { return 0; }
  bool text_layer_on() const override { return true; }
  bool text_over_image() const override { return pages % 2 == 1; }
  double box_scale() const override { return pages % 3 == 2 ? 2.5 : 1.0; }
  int32_t pages_made() const override { return pages; }
};

void feed(SaxEvents& h, const uint8_t* data, size_t size) {
  Decoder d{data, data + size};
  while (d.more()) {
    switch (d.byte() % 4) {
      case 0: {
        const std::u16string name = d.text();
        SaxAttributes attrs;
        for (uint8_t n = d.byte() % 16; n > 0 && d.more(); --n) {
          SaxAttribute a;
          a.name = d.text();
          a.value = d.text();
          attrs.push_back(a);
        }
        if (h.startElement(name, attrs)) return;
        break;
      }
      case 1:
        if (h.endElement(d.text())) return;
        break;
      case 2: {
        const std::u16string t = d.text();
        if (h.characters(t.data(), t.size())) return;
        break;
      }
      default:
        h.startDocument();
        break;
    }
  }
}

}  // namespace

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  outtest::SyntheticPage page;
  if (!page.ready()) return;
  std::vector<uint16_t> w = {uint16_t(0x9600)};
  int16_t x = 100;
  for (char16_t c : std::u16string(u"Fuzz words\nnext line")) {
    if (c == u' ') w.push_back(0x81FE);
    else if (c == u'\n') w.push_back(0x8100), x = 100;
    else w.push_back(page.element(std::u16string(1, c), {x, 100, int16_t(x + 20), 140}));
    x = int16_t(x + 25);
  }
  const std::vector<uint16_t> block = outtest::block(w);
  Encoder e;
  e.startDocument();
  e.startElement(u"DOCFORMAT", {{u"pagecount", u"2"}});
  for (int32_t k = 0; k < 2; ++k)
    brisolt_page_events(block.data(), uint32_t(block.size()), {9, 2550, 3300, k ? 0 : 300, "/tmp/p_1.tif"}, e);
  e.endElement(u"DOCFORMAT");
  out->push_back(e.out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CFormatterFlags flags;
  static CFormatterLog log(flags);
  CheckingBuilder builder;
  XmlContentHandler content(builder, log);
  content.progress = [](int32_t p) {
    if (p < 0 || p > 100) __builtin_trap();
  };
  content.startDocument();
  feed(content, data, size);
  XmlTempfileCleanup cleanup(log, flags, "/nonexistent-fuzz-folder/", "/nonexistent-fuzz-folder/job.xml");
  feed(cleanup, data, size);
  XmlErrorHandler errors(log);
  if (size >= 2) errors.report(XmlErrorHandler::Kind(data[0] % 3), data[0], data[1], u"fuzz", 1);
  return 0;
}
