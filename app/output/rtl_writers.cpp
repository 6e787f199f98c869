// The right-to-left HTML writer and the adapters of the double-byte, Asian and Hebrew routes
// (see rtl_writers.h). The HTML writer collects one line at a time and writes it as a
// paragraph once its end is seen, so that empty lines and CR LF pairs give no empty
// paragraph; a line of any length stays one paragraph.
#include "app/output/rtl_writers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/output/converter_io.h"
#include "app/output/export_job.h"
#include "app/output/lang_tables.h"
#include "app/output/output_host.h"
#include "app/output/rtf_dbcs.h"
#include "app/output/table_adapters.h"

namespace {

// The document type of the HTML 4.01 attributes the page uses (dir, align, font, bgcolor), so
// that a validating reader accepts the document.
constexpr const char* kDoctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">";

struct HtmlOut {
  FILE* file;
  bool failed = false;
  void put(const char* s, size_t n) {
    if (n && std::fwrite(s, 1, n, file) != n) failed = true;
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void put(const std::string& s) { put(s.data(), s.size()); }
};

void paragraph(HtmlOut& out, std::string& line) {
  if (line.empty()) return;
  out.put("<P dir=\"RTL\" align=\"right\"><font size=\"4\">\n");
  out.put(line);
  out.put("</font></P>\n");
  line.clear();
}

int32_t open_failed(const char* line, int32_t detail) {
  std::printf("%s\n", line);
  std::fflush(stdout);
  return exp_fail_page(detail);
}

}  // namespace

int32_t exp_write_html_hebrew(const char* path, const uint16_t* block, uint32_t block_words, int32_t page_index,
                              int32_t page_count) {
  if (!path) return -1;
  FILE* f = std::fopen(path, page_index <= 0 ? "w" : "a+");
  if (!f) return -1;
  HtmlOut out{f};
  if (page_index <= 0) {
    out.put(kDoctype);
    out.put("\n<HTML dir=\"RTL\">\n<HEAD>\n<TITLE></TITLE>\n");
    out.put("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-8-i\">\n");
    out.put("</HEAD>\n<BODY BGCOLOR=WHITE>\n");
  } else {
    out.put("<BR>\n<BR>\n");
  }
  uint32_t n = block && block_words >= 2 ? block[0] : 0;
  if (n > block_words - 2 && block_words >= 2) n = block_words - 2;
  std::string line;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t v = block[2 + i];
    if (v == 10 || v == 13) {
      paragraph(out, line);
      continue;
    }
    const char c = static_cast<char>(v & 0xFF);
    if (c == '<') line += "&lt;";
    else if (c == '>') line += "&gt;";
    else if (c == '&') line += "&amp;";
    else line += c;
  }
  paragraph(out, line);
  if (page_index >= page_count - 1) out.put("</BODY>\n</HTML>\n");
  if (std::fclose(f) != 0) out.failed = true;
  return out.failed ? -1 : 0;
}

int32_t exp_write_dbcs_rtf(const uint16_t* block, uint32_t block_words, int32_t language) {
  RtfDbcsWriter* w = rtf_dbcs_open(exp_file_io(false));
  if (!w) return open_failed("error dbcs open", kOutErrDbcsOpen);
  rtf_dbcs_set_option(w, 10, exp_codepage_of_language(language));
  rtf_dbcs_set_option(w, 11, 1);
  const int32_t n = rtf_dbcs_write(w, block, block_words);
  return rtf_dbcs_close(w) < 0 ? exp_fail_page(kOutErrOpen) : n;
}

int32_t exp_write_lwas_rtf(const uint16_t* block, uint32_t block_words, uint8_t substitution) {
  RtfDbcsWriter* w = rtf_lwas_open(exp_file_io(false), substitution);
  if (!w) return open_failed("error lwas2rtf open", kOutErrLwasOpen);
  rtf_lwas_set_option(w, 10, exp_codepage_of_language(g_export_job.language));
  rtf_lwas_set_option(w, 11, 1);
  const int32_t n = rtf_lwas_write(w, block, block_words, 1);
  return rtf_lwas_close(w) < 0 ? exp_fail_page(kOutErrOpen) : n;
}

int32_t exp_export_hebrew(ResultBlock& block, int32_t code, bool) {
  const ExportJob& job = g_export_job;
  int32_t n = -1;
  if (code == 14) {
    n = exp_append_rtl_text(block.words, block.size, '~', job.temp_output_path.c_str());
  } else if (code == 30) {
    n = exp_write_dbcs_rtf(block.words, block.size, job.language);
  } else if (code == 36) {
    // The page's place in the document: the HTML is closed after the last page only.
    n = exp_write_html_hebrew(job.temp_output_path.c_str(), block.words, block.size, job.current_page,
                              job.page_count);
    n = n < 0 ? exp_fail_page(kOutErrOpen) : (block.words && block.size ? block.words[0] : 0);
  }
  exp_release_block(block);
  return n;
}
