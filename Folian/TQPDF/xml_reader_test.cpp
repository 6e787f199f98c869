// The page-description XML's handlers on event tables against a recording page builder: name
// and attribute matching (PARA is no paragraph, LINE is a line, lang is langid), an R after a
// C, text in two characters calls, progress for pagecount 4 and without a count, langid and
// the text layer, TextOverImage 0, 1 and 2, a cancel on page 3, failure codes, boxes by state
// with the box scale; the error handler and the clean-up of the job's own page images. Round
// trip: the stand-in converter's events for a page give back its words, boxes and sizes, and
// the real page builder makes a PDF whose text poppler reads back.
#include "Folian/TQPDF/xml_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Folian/TQPDF/formatter_io.h"
#include "app/output/testing/synthetic_page.h"
#include "outside/brisolt/brisolt_pages.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/imaging_save.h"
#include "platform/pdf/pdf_tools_test_util.h"

namespace {

struct Recorder : XmlPageBuilder {
  std::vector<std::string> calls;
  bool text = true, over = false;
  double scale = 1.0;
  int32_t pages = 0, fail_page = 0, fail_word = 0, finish_code = 0;
  int32_t Initialize() override { return calls.push_back("init"), pages = 0, 0; }
  int32_t SetupCurrentPDFPage(const PdfPageAttributes& p) override {
    calls.push_back("page " + std::to_string(p.langid) + " " + std::to_string(p.w) + "x" + std::to_string(p.h) + " " +
                    std::to_string(p.resolution) + " " + p.imagefile);
    if (p.resolution <= 0) return kTqpdfGeneralError;
    if (fail_page) return fail_page;
    ++pages;
    text_page = text && p.langid != 55;
    return 0;
  }
  int32_t CreateImageElement() override { return calls.push_back("image"), 0; }
  int32_t CreateTextElement(const PdfWord& w) override {
    std::ostringstream s;
    s << "word " << xml_single_byte(w.text) << " tf" << w.typeface_id << " ps" << w.point_size << " b" << w.bold
      << " i" << w.italic << " @" << w.box.left << "," << w.box.top << "," << w.box.width << "," << w.box.height;
    calls.push_back(s.str());
    return fail_word;
  }
  int32_t Finish(bool save) override { return calls.push_back(save ? "save" : "drop"), finish_code; }
  int32_t AddTypeface(const std::string& id, const std::string& name) override {
    return calls.push_back("face " + id + " " + name), 0;
  }
  bool text_layer_on() const override { return text_page; }
  bool text_over_image() const override { return over; }
  double box_scale() const override { return scale; }
  int32_t pages_made() const override { return pages; }
  bool text_page = true;
};

// Runs an event table: "<NAME a=v ..." a start tag, "</NAME" an end tag, "'text" characters
// (a '|' splits them into two calls). Answers the first non-zero result, which stops the run.
int32_t run(SaxEvents& h, const std::vector<std::string>& events) {
  int32_t r = h.startDocument();
  for (const std::string& e : events) {
    if (r) break;
    if (e.rfind("</", 0) == 0) {
      r = h.endElement(sax_utf16(e.substr(2)));
    } else if (e[0] == '<') {
      std::istringstream in(e.substr(1));
      std::string name, a;
      in >> name;
      SaxAttributes attrs;
      while (in >> a) {
        const size_t eq = a.find('=');
        attrs.push_back({sax_utf16(a.substr(0, eq)), sax_utf16(a.substr(eq + 1))});
      }
      r = h.startElement(sax_utf16(name), attrs);
    } else {
      std::string text = e.substr(1);
      for (size_t cut; (cut = text.find('|')) != std::string::npos; text = text.substr(cut + 1)) {
        const std::u16string part = sax_utf16(text.substr(0, cut));
        if ((r = h.characters(part.data(), part.size()))) break;
      }
      const std::u16string rest = sax_utf16(text);
      if (!r) r = h.characters(rest.data(), rest.size());
    }
  }
  return r;
}

// One page with one word: langid, TextOverImage and the word's events in between.
std::vector<std::string> page(const std::string& langid, const std::vector<std::string>& word, int n = 1) {
  std::vector<std::string> e;
  for (int k = 0; k < n; ++k) {
    e.push_back("<PAGE langid=" + langid + " w=100 h=200 resolution=300 imagefile=p" + std::to_string(k) + ".tif");
    e.insert(e.end(), {"<TEXT", "<R x=10 y=20 w=50 h=50", "</R", "<P", "<R x=1 y=2 w=40 h=20", "</R", "<L",
                       "<R x=1 y=1 w=30 h=10", "</R"});
    e.insert(e.end(), word.begin(), word.end());
    e.insert(e.end(), {"</L", "</P", "</TEXT", "</PAGE"});
  }
  return e;
}
std::vector<std::string> document(const std::vector<std::string>& body, const std::string& count = "1") {
  std::vector<std::string> e = {"<DOCFORMAT title=t pagecount=" + count};
  e.insert(e.end(), body.begin(), body.end());
  e.push_back("</DOCFORMAT");
  return e;
}
const std::vector<std::string> kWord = {"<W tf=1 ps=12 b=1", "<R x=2 y=3 w=8 h=9", "</R", "<C", "<S", "'ab", "</S",
                                        "</C", "</W"};

class XmlReader : public ::testing::Test {
 protected:
  CFormatterFlags flags;
  CFormatterLog log{flags};
  Recorder rec;
  XmlContentHandler h{rec, log};
  std::vector<int32_t> progress;
  void SetUp() override {
    h.progress = [this](int32_t p) { progress.push_back(p); };
  }
  std::vector<std::string> words() const {
    std::vector<std::string> w;
    for (const std::string& c : rec.calls)
      if (c.rfind("word", 0) == 0) w.push_back(c);
    return w;
  }
};

TEST_F(XmlReader, OneWordPageBoxesAddUpAndTheDocumentSaves) {
  ASSERT_EQ(run(h, document(page("9", kWord))), 0);
  // Word box: line (block 10,20 + para 1,2 + line 1,1) + 2,3.
  const std::vector<std::string> want = {"init", "page 9 100x200 300 p0.tif", "word ab tf1 ps12 b1 i0 @14,26,8,9",
                                         "image", "save"};
  EXPECT_EQ(rec.calls, want);
}

TEST_F(XmlReader, NamesAndAttributesByTheirLeadingLetters) {
  struct Case {
    std::vector<std::string> word;
    const char* want;  // the word call, or "" for none
  } cases[] = {
      // PARA is no paragraph: the R after it still goes to the line (state 9 stays).
      {{"<PARA", "<R x=5 y=5 w=1 h=1", "</R", "<W tf=1", "<R x=0 y=0 w=1 h=1", "<C", "<S", "'x", "</S", "</C", "</W"},
       "word x tf1 ps0 b0 i0 @16,27,1,1"},
      // LINE is a line; WORD a word, CHAR a character, SPAN its text.
      {{"<LINE", "<R x=0 y=0 w=1 h=1", "</R", "<WORD t=2", "<CHAR", "<SPAN", "'y", "</SPAN", "</CHAR", "</WORD"},
       "word y tf2 ps0 b0 i0 @0,0,0,0"},
      // An R after the word's first C is ignored: the word keeps the previous word's box.
      {{"<W", "<R x=3 y=3 w=3 h=3", "</R", "<C", "<S", "'a", "</S", "</C", "</W", "<W", "<C", "<R x=9 y=9 w=9 h=9",
        "</R", "<S", "'b", "</S", "</C", "</W"},
       "word b tf0 ps0 b0 i0 @15,26,3,3"},
      // Two characters calls make one text, in order; "width" is not w; an alternative counts.
      {{"<W ps=10 width=99", "<A", "<S", "'a|b", "</S", "</A", "</W"}, "word ab tf0 ps10 b0 i0 @0,0,0,0"},
      // Text outside an S is not the word's.
      {{"<W", "'zz", "<C", "'q", "<S", "'k", "</S", "'r", "</C", "</W"}, "word k tf0 ps0 b0 i0 @0,0,0,0"},
  };
  for (const Case& c : cases) {
    rec = Recorder{};
    ASSERT_EQ(run(h, document(page("9", c.word))), 0);
    ASSERT_FALSE(words().empty());
    EXPECT_EQ(words().back(), c.want);
  }
  // lang is langid; a langid of 55 (no text layer) gives the image first and no words.
  rec = Recorder{};
  run(h, document({"<PAGE lang=55 w=1 h=1 resolution=300", "<TEXT", "<W", "<C", "<S", "'a", "</S", "</C", "</W",
                   "</TEXT", "</PAGE"}));
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"init", "page 55 1x1 300 ", "image", "save"}));
}

TEST_F(XmlReader, TextOverImagePlacesTheImageBeforeOrAfterTheWords) {
  // The recorder's switch is the formatter's "exactly 1": 0 and 2 both leave it off.
  for (bool over : {false, true}) {
    rec = Recorder{};
    rec.over = over;
    run(h, document(page("9", kWord)));
    const auto image = std::find(rec.calls.begin(), rec.calls.end(), "image") - rec.calls.begin();
    EXPECT_EQ(image, over ? 2 : 3);
  }
  CFormatterFlags f;
  CPDFLWrapper pdf(f, log);
  for (uint32_t v : {0u, 1u, 2u}) {
    f.TextOverImage = v;
    EXPECT_EQ(PdflPageBuilder(pdf, f).text_over_image(), v == 1);
  }
}

TEST_F(XmlReader, ProgressByPagesAnnouncedOrMade) {
  run(h, document(page("9", kWord, 4), "4"));
  EXPECT_EQ(progress, (std::vector<int32_t>{10, 25, 50, 75, 100}));
  for (const char* count : {"0", "-3", "2"}) {
    progress.clear();
    rec = Recorder{};
    run(h, document(page("9", kWord, 3), count));
    EXPECT_EQ(progress.back(), 100) << count;
    for (int32_t p : progress) EXPECT_LE(p, 100) << count;
  }
}

TEST_F(XmlReader, FailuresStopTheParseWithTheirCodes) {
  rec.fail_word = -1;
  EXPECT_EQ(run(h, document(page("9", kWord))), -1);
  rec = Recorder{};
  rec.fail_page = kTqpdfOutOfMemory;
  EXPECT_EQ(run(h, document(page("9", kWord))), int32_t(0x80040000 | kTqpdfOutOfMemory));
  rec = Recorder{};
  // A page without a resolution fails as the builder's general error, before anything divides.
  EXPECT_EQ(run(h, document({"<PAGE w=10 h=10 resolution=0", "</PAGE"})), int32_t(0x80040000 | kTqpdfGeneralError));
  rec = Recorder{};
  rec.finish_code = kTqpdfDiskFull;
  EXPECT_EQ(run(h, document(page("9", kWord))), int32_t(0x80040000 | kTqpdfDiskFull));
  // A second DOCFORMAT start saves at once.
  rec = Recorder{};
  EXPECT_EQ(run(h, {"<DOCFORMAT", "<DOCFORMAT"}), 0);
  EXPECT_EQ(rec.calls.back(), "save");
}

TEST_F(XmlReader, CancelOnTheThirdPageDropsTheDocument) {
  struct Cancelling : Recorder {
    XmlContentHandler* h = nullptr;
    int32_t SetupCurrentPDFPage(const PdfPageAttributes& p) override {
      const int32_t r = Recorder::SetupCurrentPDFPage(p);
      if (pages == 3) h->cancel = true;
      return r;
    }
  } c;
  XmlContentHandler hc(c, log);
  c.h = &hc;
  EXPECT_EQ(run(hc, document(page("9", kWord, 4), "4")), kSaxFail);
  EXPECT_EQ(c.calls.back(), "drop");
  EXPECT_EQ(std::count(c.calls.begin(), c.calls.end(), "save"), 0);
}

TEST_F(XmlReader, BoxScaleAndTableBoxes) {
  rec.scale = 2.0;
  run(h, document({"<PAGE w=1 h=1 resolution=600", "<TABLE", "<R x=100 y=50 w=21 h=3", "</R", "<P", "<L",
                   "<R x=4 y=4 w=4 h=4", "</R", "<W", "<R x=1.4 y=0.6 w=10 h=10", "</R", "<C", "<S", "'t", "</S",
                   "</C", "</W", "</L", "</P", "</TABLE", "</PAGE"}));
  // Table paragraph at (50, 25); the line 2,2 in it; the word (1.4 / 2 + 0.5 -> 1, 0.6 / 2 + 0.5 -> 0) in that.
  EXPECT_EQ(words(), (std::vector<std::string>{"word t tf0 ps0 b0 i0 @53,27,5,5"}));
}

TEST(XmlErrors, ErrorHandlerKeepsThePlaceAndAnswersTheCode) {
  CFormatterFlags flags;
  CFormatterLog log(flags);
  XmlErrorHandler e(log);
  EXPECT_EQ(e.report(XmlErrorHandler::kFatalError, 3, 14, u"bad \u00e9", int32_t(0xC00CE502)), int32_t(0xC00CE502));
  EXPECT_EQ(e.line, 3);
  EXPECT_EQ(e.column, 14);
  e.cancel = true;
  EXPECT_EQ(e.report(XmlErrorHandler::kError, 9, 9, u"x", 5), 0);
  EXPECT_EQ(e.line, 3);
}

TEST(XmlCleanup, DeletesOnlyTheJobsOwnPageImages) {
  CFormatterFlags flags;
  CFormatterLog log(flags);
  const std::string temp = fio_temp_folder();
  const std::string xml = temp + "job7.xml";
  const std::string own1 = temp + "job7_1.tif", own2 = temp + "job7_2.tif", other = temp + "job7_1.tif.keep",
                    foreign = temp + "letter.tif";
  for (const std::string& f : {own1, own2, other, foreign}) ASSERT_EQ(fio_write_file(f, {1}), kFioOk);
  XmlTempfileCleanup c(log, flags, temp, xml);
  run(c, {"<DOCFORMAT", "<PAGE image=" + own1, "</PAGE", "<PAGEX imagefile=" + own2, "<PAGE imagefile=" + other,
          "<PAGE imagefile=" + foreign, "<PAGE imagefile=/etc/passwd", "<PAGE imagefile=" + temp + "../job7_3.tif",
          "<PAGE imagefile=" + own1});
  std::vector<uint8_t> b;
  EXPECT_NE(fio_read_file(own1, &b), kFioOk);
  EXPECT_NE(fio_read_file(own2, &b), kFioOk);
  EXPECT_EQ(fio_read_file(other, &b), kFioOk);
  EXPECT_EQ(fio_read_file(foreign, &b), kFioOk);
  fio_delete(other);
  fio_delete(foreign);
  // SaveTempFiles 1 keeps even the job's own.
  flags.SaveTempFiles = 1;
  ASSERT_EQ(fio_write_file(own1, {1}), kFioOk);
  run(c, {"<PAGE imagefile=" + own1});
  EXPECT_EQ(fio_read_file(own1, &b), kFioOk);
  fio_delete(own1);
}

// The stand-in converter's events for a page of two lines through the reader: the words, their
// boxes (back in page pixels) and point sizes come back.
class RoundTrip : public ::testing::Test {
 protected:
  outtest::SyntheticPage page;
  std::vector<uint16_t> words;
  void SetUp() override {
    ASSERT_TRUE(page.ready());
    std::vector<uint16_t> w = {uint16_t(0x9600)};
    auto add = [&](const std::u16string& word, int16_t x, int16_t y) {
      for (char16_t c : word) {
        w.push_back(page.element(std::u16string(1, c), {x, y, int16_t(x + 20), int16_t(y + 40)}));
        x = int16_t(x + 25);
      }
    };
    add(u"Searchable", 300, 300);
    w.push_back(0x81FE);
    add(u"page", 600, 300);
    w.push_back(0x8100);
    add(u"words", 300, 400);
    w.push_back(0x8100);
    words = outtest::block(w);
  }
};

TEST_F(RoundTrip, StandInEventsGiveBackTheWordsBoxesAndSizes) {
  CFormatterFlags flags;
  CFormatterLog log(flags);
  Recorder rec;
  XmlContentHandler h(rec, log);
  struct Tee : SaxEvents {
    SaxEvents* a;
    SaxXmlText text;
    int32_t startElement(const std::u16string& n, const SaxAttributes& at) override {
      return text.startElement(n, at), a->startElement(n, at);
    }
    int32_t endElement(const std::u16string& n) override { return text.endElement(n), a->endElement(n); }
    int32_t characters(const char16_t* t, size_t n) override { return text.characters(t, n), a->characters(t, n); }
  } tee;
  tee.a = &h;
  h.startDocument();
  h.startElement(u"DOCFORMAT", {{u"pagecount", u"1"}});
  brisolt_page_events(words.data(), uint32_t(words.size()), {9, 2550, 3300, 300, "p.tif"}, tee);
  h.endElement(u"DOCFORMAT");
  // 41 pixels of line at 300 dpi: about 8 points of type.
  const std::vector<std::string> want = {"init", "page 9 2550x3300 300 p.tif", "face 1 Times New Roman",
                                         "word Searchable tf1 ps8 b0 i0 @300,300,246,41",
                                         "word page tf1 ps8 b0 i0 @600,300,96,41",
                                         "word words tf1 ps8 b0 i0 @300,400,121,41", "image", "save"};
  EXPECT_EQ(rec.calls, want);
  // The same document as text is well-formed for xmllint.
  const std::string path = "roundtrip_page.xml";
  ASSERT_EQ(brisolt_xml_add_page(path, tee.text.text, 1, false), 0);
  EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
  std::remove(path.c_str());
}

// The stream's two bold attributes (0x8004 and 0x800D) toggle apart: a word is bold while
// either is on, and the inner one closing leaves the outer one on.
TEST_F(RoundTrip, TheTwoBoldAttributesToggleApart) {
  std::vector<uint16_t> w = {uint16_t(0x9600), uint16_t(0x8004)};
  int16_t x = 100;
  for (const char16_t* word : {u"a", u"b", u"c", u"d"}) {
    if (word[0] == u'b' || word[0] == u'c') w.push_back(0x800D);
    if (word[0] == u'd') w.push_back(0x8004);
    w.push_back(page.element(word, {x, 100, int16_t(x + 20), int16_t(140)}));
    w.push_back(0x81FE);
    x = int16_t(x + 50);
  }
  w.back() = 0x8100;
  const std::vector<uint16_t> block = outtest::block(w);
  CFormatterFlags flags;
  CFormatterLog log(flags);
  Recorder rec;
  XmlContentHandler h(rec, log);
  h.startDocument();
  h.startElement(u"DOCFORMAT", {{u"pagecount", u"1"}});
  brisolt_page_events(block.data(), uint32_t(block.size()), {9, 1000, 600, 300, "p.tif"}, h);
  h.endElement(u"DOCFORMAT");
  std::string bold;
  for (const std::string& c : rec.calls)
    if (c.rfind("word ", 0) == 0) bold += c.substr(c.find(" b", c.find(" ps")) + 2, 1);
  EXPECT_EQ(bold, "1110");
}

TEST_F(RoundTrip, DocumentGrowsPageByPageAndStaysWellFormed) {
  const std::string path = "roundtrip_doc.xml";
  for (int32_t p = 0; p < 3; ++p) {
    SaxXmlText t;
    brisolt_page_events(words.data(), uint32_t(words.size()), {9, 2550, 3300, 300, "p.tif"}, t);
    ASSERT_EQ(brisolt_xml_add_page(path, t.text, p == 2 ? 0 : 1, p > 0), 0);
  }
  std::ifstream f(path);
  const std::string doc((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(doc.find("pagecount=\"3\""), std::string::npos);  // never below the pages present
  EXPECT_EQ(std::system(("xmllint --noout --schema " GLYPHORA_PAGE_XSD " " + path).c_str()), 0);
  std::remove(path.c_str());
}

TEST_F(RoundTrip, StandInDocumentThroughTheRealPageBuilder) {
  const std::string image = "roundtrip_page.tif", pdf_path = "roundtrip.pdf";
  KitBitmap bm{};
  ASSERT_EQ(kit_create(&bm, 1000, 600, 1, kKitTopDown), kKitOk);
  bm.x_res = bm.y_res = 300;
  ASSERT_EQ(kit_save_cmp(image.c_str(), &bm), kKitOk);
  kit_free(&bm);
  CFormatterFlags flags;
  CFormatterLog log(flags);
  CPDFLWrapper pdf(flags, log);
  pdf.settings.text_layer = true;
  pdf.SetOutputFilename(pdf_path);
  PdflPageBuilder builder(pdf, flags);
  XmlContentHandler h(builder, log);
  struct FirstFailure : SaxEvents {
    SaxEvents* a;
    int32_t r = 0;
    int32_t keep(int32_t v) { return r = r ? r : v; }
    int32_t startElement(const std::u16string& n, const SaxAttributes& at) override { return keep(a->startElement(n, at)); }
    int32_t endElement(const std::u16string& n) override { return keep(a->endElement(n)); }
    int32_t characters(const char16_t* t, size_t n) override { return keep(a->characters(t, n)); }
  } checked;
  checked.a = &h;
  h.startDocument();
  h.startElement(u"DOCFORMAT", {{u"pagecount", u"1"}});
  brisolt_page_events(words.data(), uint32_t(words.size()), {9, 1000, 600, 300, image}, checked);
  EXPECT_EQ(checked.r, 0);
  ASSERT_EQ(h.endElement(u"DOCFORMAT"), 0);
  std::string report;
  EXPECT_TRUE(pdf_tools::qpdf_ok(pdf_path, &report)) << report;
  const std::string text = pdf_tools::run("pdftotext -raw '" + pdf_path + "' -");
  EXPECT_NE(text.find("Searchable page"), std::string::npos) << text;
  EXPECT_NE(text.find("words"), std::string::npos) << text;
  std::remove(pdf_path.c_str());
  std::remove(image.c_str());
}

}  // namespace
