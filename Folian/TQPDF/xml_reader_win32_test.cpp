// The page-description XML through the platform's SAX2 reader under Wine: the converter
// stand-in's document for a synthetic page, parsed by MSXML into the content handler, gives the
// same pages and words as the stand-in's events handed over directly; a malformed document
// reaches the error handler with its line and column and ends the parse without a crash.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "Folian/TQPDF/sax_com_win32.h"
#include "Folian/TQPDF/xml_reader.h"
#include "app/output/testing/synthetic_page.h"
#include "outside/brisolt/brisolt_pages.h"
#include "platform/imaging/imaging.h"

namespace {

// Stands in for the page builder and turns each call into a line of text, so two runs can be
// compared as lists. The resolution and a word's typeface, bold and italic are left out of the
// lines, so a difference in those would not show here.
struct Recorder : XmlPageBuilder {
  std::vector<std::string> calls;
  int32_t pages = 0;
  int32_t Initialize() override { return calls.push_back("init"), pages = 0, 0; }
  int32_t SetupCurrentPDFPage(const PdfPageAttributes& p) override {
    calls.push_back("page " + std::to_string(p.langid) + " " + std::to_string(p.w) + "x" + std::to_string(p.h) + " " +
                    p.imagefile);
    // The count goes up before the comma yields 0, so pages_made() already includes this page when
    // the reader asks for it.
    return ++pages, 0;
  }
  int32_t CreateImageElement() override { return calls.push_back("image"), 0; }
  int32_t CreateTextElement(const PdfWord& w) override {
    std::ostringstream s;
    s << "word " << xml_single_byte(w.text) << " ps" << w.point_size << " @" << w.box.left << "," << w.box.top << ","
      << w.box.width << "," << w.box.height;
    return calls.push_back(s.str()), 0;
  }
  int32_t Finish(bool save) override { return calls.push_back(save ? "save" : "drop"), 0; }
  int32_t AddTypeface(const std::string& id, const std::string& name) override {
    return calls.push_back("face " + id + " " + name), 0;
  }
  // With the layer on and text_over_image() false, the image line comes after the page's words.
  bool text_layer_on() const override { return true; }
  bool text_over_image() const override { return false; }
  double box_scale() const override { return 1.0; }
  int32_t pages_made() const override { return pages; }
};

// A zone of one line of text on the synthetic page, 25 pixels a character from x 300.
std::vector<uint16_t> line_block(outtest::SyntheticPage& page, const std::u16string& line) {
  std::vector<uint16_t> w = {uint16_t(0x9600)};
  int16_t x = 300;
  for (char16_t c : line) {
    // A space adds the code 0x81FE and no element, yet x still moves on by 25. In "Café <&> ok"
    // the '<' is character 5, so it starts at 300 + 5 * 25 = 425.
    w.push_back(c == u' ' ? uint16_t(0x81FE) : page.element(std::u16string(1, c), {x, 300, int16_t(x + 20), 340}));
    x = int16_t(x + 25);
  }
  return outtest::block(w);
}

// Widens byte by byte without a code page, so it holds for ASCII paths only.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class MsxmlReader : public ::testing::Test {
 protected:
  // COM has to be running on this thread before a test creates the SAX reader; a test's locals are
  // gone by the time TearDown ends it.
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }
  CFormatterFlags flags;
  // Built from flags, so it must stay declared after it.
  CFormatterLog log{flags};
};

TEST_F(MsxmlReader, StandInDocumentGivesTheSameRecordAsItsEvents) {
  outtest::SyntheticPage page;
  ASSERT_TRUE(page.ready());
  // The accented letter and <&> come back unchanged only if writing escapes and encodes them and
  // parsing undoes both.
  const std::vector<uint16_t> block = line_block(page, u"Caf\u00e9 <&> ok");
  const BrisoltXmlPage attrs{9, 2550, 3300, 300, "C:\\tmp\\job_1.tif"};

  Recorder direct;
  XmlContentHandler hd(direct, log);
  hd.startDocument();
  // The page events hold no document element, so the direct run supplies its start and end by
  // hand.
  hd.startElement(u"DOCFORMAT", {{u"pagecount", u"1"}});
  brisolt_page_events(block.data(), uint32_t(block.size()), attrs, hd);
  hd.endElement(u"DOCFORMAT");

  SaxXmlText text;
  brisolt_page_events(block.data(), uint32_t(block.size()), attrs, text);
  const std::string path = "msxml_page.xml";
  ASSERT_EQ(brisolt_xml_add_page(path, text.text, 1, false), 0);
  char full[MAX_PATH];
  GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  Recorder parsed;
  XmlContentHandler hp(parsed, log);
  XmlErrorHandler errors(log);
  EXPECT_EQ(sax_parse_file(wide(full), hp, &errors), S_OK);
  EXPECT_EQ(parsed.calls, direct.calls);
  // Equal lists could both be wrong, so one word is pinned: '<' starts at 425, '>' ends at 475 +
  // 20 = 495, and the width counts both edges, 495 - 425 + 1 = 71; likewise 340 - 300 + 1 = 41.
  EXPECT_NE(std::find(parsed.calls.begin(), parsed.calls.end(), "word <&> ps8 @425,300,71,41"), parsed.calls.end());
  // The line starts at -1 and changes only in report(), so -1 means no error was reported.
  EXPECT_EQ(errors.line, -1);
  std::remove(path.c_str());
}

// The stand-in's document through MSXML into the real page builder: a searchable PDF under
// Wine, which qpdf and poppler read natively afterwards (the test's second step).
TEST_F(MsxmlReader, StandInDocumentThroughMsxmlIntoThePageBuilder) {
  outtest::SyntheticPage page;
  ASSERT_TRUE(page.ready());
  const std::vector<uint16_t> block = line_block(page, u"Searchable page words");
  char folder[MAX_PATH];
  GetFullPathNameA(".", MAX_PATH, folder, nullptr);
  const std::string image = std::string(folder) + "\\msxml_page.cmp";
  KitBitmap bm{};
  // Size and resolution match the attributes passed to brisolt_page_events below. The last of the
  // 21 characters ends at 300 + 20 * 25 + 20 = 820, inside the 1000 pixels.
  ASSERT_EQ(kit_create(&bm, 1000, 600, 1, kKitTopDown), kKitOk);
  bm.x_res = bm.y_res = 300;
  ASSERT_EQ(kit_save_cmp(image.c_str(), &bm), kKitOk);
  kit_free(&bm);
  SaxXmlText text;
  brisolt_page_events(block.data(), uint32_t(block.size()), {9, 1000, 600, 300, image}, text);
  const std::string xml = "msxml_pdf.xml";
  ASSERT_EQ(brisolt_xml_add_page(xml, text.text, 1, false), 0);
  const char* out_dir = std::getenv("GLYPHORA_BINARY_DIR");
  // Wine maps Z: to the host's root, so /build becomes Z:/build/test_output/msxml_page.pdf;
  // without the variable the path is relative to the current folder.
  const std::string pdf_path = std::string(out_dir ? "Z:" : "") + (out_dir ? out_dir : ".") + "/test_output/msxml_page.pdf";
  // The result is ignored because the call also fails when the folder already exists.
  CreateDirectoryA((std::string(out_dir ? "Z:" : "") + (out_dir ? out_dir : ".") + "/test_output").c_str(), nullptr);
  // A PDF left by an earlier run would otherwise satisfy the existence check at the end.
  DeleteFileA(pdf_path.c_str());
  CPDFLWrapper pdf(flags, log);
  pdf.settings.text_layer = true;
  // Must be set before the parse, since the end of DOCFORMAT already saves the document.
  pdf.SetOutputFilename(pdf_path);
  PdflPageBuilder builder(pdf, flags);
  XmlContentHandler h(builder, log);
  XmlErrorHandler errors(log);
  char full[MAX_PATH];
  GetFullPathNameA(xml.c_str(), MAX_PATH, full, nullptr);
  EXPECT_EQ(sax_parse_file(wide(full), h, &errors), S_OK);
  EXPECT_NE(GetFileAttributesA(pdf_path.c_str()), INVALID_FILE_ATTRIBUTES);
  std::remove(xml.c_str());
}

TEST_F(MsxmlReader, MalformedDocumentsReachTheErrorHandler) {
  // In order: an end tag that doesn't match the open PAGE, an attribute given twice, and an
  // undeclared entity in a document that is also never closed.
  const char* const kDocs[] = {
      "<DOCFORMAT pagecount=\"1\">\n<PAGE resolution=\"300\">\n</DOCFORMAT>\n",
      "<DOCFORMAT pagecount=\"1\">\n<PAGE a=\"1\" a=\"2\"/>\n</DOCFORMAT>\n",
      "<DOCFORMAT>\n<W><S>&bad;</S></W>",
  };
  for (const char* doc : kDocs) {
    const std::string path = "msxml_bad.xml";
    // Binary mode keeps each \n a single byte.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(doc, f);
    std::fclose(f);
    char full[MAX_PATH];
    GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    Recorder rec;
    XmlContentHandler h(rec, log);
    // New for each document, so a place kept from the previous one can't pass the checks below.
    XmlErrorHandler errors(log);
    EXPECT_TRUE(FAILED(sax_parse_file(wide(full), h, &errors))) << doc;
    // Both fields start at -1, so these bounds prove that report() ran without tying the test to
    // the parser's exact position.
    EXPECT_GE(errors.line, 1) << doc;
    EXPECT_GE(errors.column, 0) << doc;
    std::remove(path.c_str());
  }
}

}  // namespace
