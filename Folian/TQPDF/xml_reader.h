// The page-description XML reader: three SAX handlers over SaxEvents. XmlContentHandler reads
// the document element by element into a page builder (a document per parse, a page per PAGE,
// its typefaces and its words with their boxes), XmlErrorHandler records where a parse failed,
// and XmlTempfileCleanup deletes the job's page images after a failed or cancelled run.
//
// Method: the reader keeps the kind of the last start or end tag as a state number (no nesting
// stack), recognises element and attribute names by their leading letters, and picks the box an
// R fills by the state. Values are decimal; boxes are divided by the page builder's box scale.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "Folian/TQPDF/pdf_builder.h"
#include "Folian/TQPDF/sax_events.h"

// What the reader needs of the page builder (CPDFLWrapper through PdflPageBuilder; a recording
// double in tests). Codes: 0, a TQPDFERR code, or -1 for a logged PDF library error.
class XmlPageBuilder {
 public:
  virtual ~XmlPageBuilder() = default;
  virtual int32_t Initialize() = 0;
  virtual int32_t SetupCurrentPDFPage(const PdfPageAttributes& page) = 0;
  virtual int32_t CreateImageElement() = 0;
  virtual int32_t CreateTextElement(const PdfWord& word) = 0;
  virtual int32_t Finish(bool save) = 0;
  virtual int32_t AddTypeface(const std::string& id, const std::string& name) = 0;
  virtual bool text_layer_on() const = 0;
  virtual bool text_over_image() const = 0;  // the switch is exactly 1
  virtual double box_scale() const = 0;
  virtual int32_t pages_made() const = 0;
};

// The builder of the formatter.
class PdflPageBuilder : public XmlPageBuilder {
 public:
  PdflPageBuilder(CPDFLWrapper& pdf, const CFormatterFlags& flags) : pdf_(pdf), flags_(flags) {}
  int32_t Initialize() override { return pdf_.Initialize(); }
  int32_t SetupCurrentPDFPage(const PdfPageAttributes& page) override { return pdf_.SetupCurrentPDFPage(page); }
  int32_t CreateImageElement() override { return pdf_.CreateImageElement(); }
  int32_t CreateTextElement(const PdfWord& word) override { return pdf_.CreateTextElement(word); }
  int32_t Finish(bool save) override { return pdf_.Finish(save); }
  int32_t AddTypeface(const std::string& id, const std::string& name) override {
    return pdf_.typefaces.AddTypeface(id, name);
  }
  bool text_layer_on() const override { return pdf_.text_layer_on(); }
  bool text_over_image() const override { return flags_.text_over_image(); }
  double box_scale() const override { return pdf_.box_scale(); }
  int32_t pages_made() const override { return pdf_.pages_made(); }

 private:
  CPDFLWrapper& pdf_;
  const CFormatterFlags& flags_;
};

constexpr int32_t kSaxFail = int32_t(0x80004005);  // E_FAIL
// A handler's answer for a builder code: 0, -1 as it is, else 0x80040000 | code.
int32_t xml_result(int32_t code);

class XmlContentHandler : public SaxEvents {
 public:
  XmlContentHandler(XmlPageBuilder& builder, CFormatterLog& log) : b_(builder), log_(log) {}
  // Progress in percent (the formatter's FireProgressUpdate).
  std::function<void(int32_t)> progress;
  bool cancel = false;  // set by the formatter's progress; cleared before each parse

  int32_t startDocument() override;
  int32_t startElement(const std::u16string& name, const SaxAttributes& attributes) override;
  int32_t endElement(const std::u16string& name) override;
  int32_t characters(const char16_t* text, size_t length) override;

  int32_t state() const { return state_; }
  int32_t pagecount() const { return pagecount_; }

 private:
  int32_t element(const std::u16string& name, const SaxAttributes* attributes);
  void read_box(const SaxAttributes& attributes);
  int32_t page_end_progress();

  XmlPageBuilder& b_;
  CFormatterLog& log_;
  int32_t state_ = 0;
  int32_t blocks_ = 0, paras_ = 0, lines_ = 0, words_ = 0;
  PdfBox block_, para_, line_;
  PdfWord word_;
  PdfPageAttributes page_;
  int32_t pagecount_ = 0;
  std::string title_, author_, date_, version_;
};

class XmlErrorHandler {
 public:
  explicit XmlErrorHandler(CFormatterLog& log) : log_(log) {}
  enum Kind { kError, kFatalError, kWarning };
  // Keeps the place, logs it with the message and answers the code (which stops the parse);
  // after a cancel only S_OK.
  int32_t report(Kind kind, int32_t line, int32_t column, const std::u16string& message, int32_t code);
  bool cancel = false;
  int32_t line = -1, column = -1;

 private:
  CFormatterLog& log_;
};

// Deletes the page images a document names, but only the job's own: files in the temporary
// folder named as the export names them (the XML's name, "_", the page number, ".tif"). Any
// other path an imagefile holds is left alone and logged as refused.
class XmlTempfileCleanup : public SaxEvents {
 public:
  XmlTempfileCleanup(CFormatterLog& log, const CFormatterFlags& flags, std::string temp_folder, std::string xml_path)
      : log_(log), flags_(flags), temp_folder_(std::move(temp_folder)), xml_path_(std::move(xml_path)) {}
  int32_t startElement(const std::u16string& name, const SaxAttributes& attributes) override;
  bool is_job_image(const std::string& path) const;

 private:
  CFormatterLog& log_;
  const CFormatterFlags& flags_;
  std::string temp_folder_, xml_path_;
};

// A UTF-16 name or value in single bytes (a character above 255 becomes '?').
std::string xml_single_byte(const std::u16string& s);
