// Fuzz target of the incremental update's reader: any bytes at the output path are handed to
// pdf_append_pages, which must refuse what it cannot follow and never read outside the file.
// Seeds: files the writer made, once saved whole and once already appended to.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pdf/pdf_writer.h"
#include "testing/fuzz_seeds.h"

namespace {

PdfDocument one_page(const char* word) {
  PdfDocument doc;
  doc.set_info("Creator", "seed");
  doc.add_page(200, 100);
  doc.show_text(0, "Helvetica", 10, 10, 50, 100, kPdfRenderFill, word);
  return doc;
}

}  // namespace

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  std::vector<uint8_t> file = one_page("first").save();
  out->push_back(file);
  std::vector<uint8_t> tail;
  if (pdf_append_pages(file, one_page("second"), &tail).empty()) {
    file.insert(file.end(), tail.begin(), tail.end());
    out->push_back(file);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const PdfDocument page = one_page("more");
  std::vector<uint8_t> tail;
  pdf_append_pages(std::vector<uint8_t>(data, data + size), page, &tail);
  return 0;
}
