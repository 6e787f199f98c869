// The RTF and Unicode adapters over the file and memory bindings (see writer_adapters.h).
#include "app/output/writer_adapters.h"

#include <cstdio>

#include "app/output/converter_io.h"
#include "app/output/export_tables.h"
#include "app/output/lang_tables.h"
#include "app/output/output_host.h"
#include "app/output/rtf_writer.h"
#include "app/output/unicode_writer.h"

namespace {

// The answer is handed to uni_convert inverted: its last argument is 0 for Arabic and Hebrew and 1
// for other languages.
bool right_to_left(int32_t language) { return language == kLanguageArabic || language == kLanguageHebrew; }

// A writer that cannot be created: the line on the standard output, the report, the sticky error.
int32_t open_failed(const char* line, int32_t detail) {
  std::printf("%s\n", line);
  std::fflush(stdout);
  return exp_fail_page(detail);
}

// Sets the options that both Unicode adapters share, whichever binding io is; exp_write_unicode
// adds option 12 itself.
UniConverter* open_unicode(const ConverterIo& io, uint8_t substitution, bool merge_lines, int32_t language) {
  UniConverter* w = uni_open(io, substitution);
  uni_set_option(w, 1, merge_lines ? 1 : 0);
  uni_set_option(w, 10, exp_codepage_of_language(language));
  return w;
}

}  // namespace

int32_t exp_write_rtf(const uint16_t* block, uint32_t block_words, uint8_t substitution, bool merge_lines,
                      int32_t code, bool graphics, const RtfPageImage& image) {
  const ExportTables& t = exp_tables();
  if (!t.loaded) return -1;  // the failed load has been reported and has failed the job
  RtfWriter* w = rtf_open(exp_file_io(false), t.cvt, substitution, image.resolution, image.bitmap,
                          image.bytes_per_row, image.rows);
  if (!w) return open_failed("error rtf open", kOutErrRtfOpen);
  rtf_set_option(w, 1, merge_lines ? 1 : 0);
  // Options 8 to 10 carry the output code. Code 26 gives 0, 0, 0, code 37 gives 1, 1, 1 and code
  // 39 gives 0, 0, 1.
  rtf_set_option(w, 8, code == 25 || code == 26 || code == 38 || code == 39 ? 0 : 1);
  rtf_set_option(w, 9, code == 26 || code == 39 ? 0 : 1);
  rtf_set_option(w, 10, code >= 37 && code <= 39 ? 1 : 0);
  rtf_set_option(w, 11, exp_current_langid());
  rtf_set_option(w, 12, graphics ? 1 : 0);
  const int32_t n = rtf_write_page(w, block, block_words, 1);
  rtf_close(w);
  return n;
}

int32_t exp_write_unicode(const uint16_t* block, uint32_t block_words, uint8_t substitution, bool merge_lines,
                          int32_t language, bool utf8) {
  UniConverter* w = open_unicode(exp_file_io(true), substitution, merge_lines, language);
  if (!w) return open_failed("error uni open", kOutErrUniOpen);
  uni_set_option(w, 12, utf8 ? 1 : 0);
  const int32_t n = uni_convert(w, block, block_words, right_to_left(language) ? 0 : 1);
  uni_close(w);
  return n;
}

int32_t exp_uni_to_memory(const uint16_t* block, uint32_t block_words, uint8_t substitution, bool merge_lines,
                          int32_t language, uint8_t** out) {
  *out = nullptr;
  // The memory binding has one shared buffer, so what an earlier conversion left there is dropped
  // before the new writer opens on it.
  exp_memory_release();
  UniConverter* w = open_unicode(exp_memory_io(), substitution, merge_lines, language);
  if (!w) return open_failed("error uni open", kOutErrUniOpen);
  int32_t n = uni_convert(w, block, block_words, right_to_left(language) ? 0 : 1);
  static const uint8_t kTerminator[2] = {0, 0};
  // The terminator goes through the writer's own stream, so it lands right behind the text. This
  // has to come before uni_close, while w can still be used.
  if (n >= 0 && w->io.write(w->stream, kTerminator, 2) != 2) n = -1;
  uni_close(w);
  // A buffer that could not grow is known by its failed flag, so a good count from the writer is
  // not enough to accept the text.
  if (n >= 0 && exp_memory_buffer().failed) n = exp_fail_page(kOutErrNoMemory);
  // On failure the partial text is released and *out keeps the null set at the start.
  if (n < 0) {
    exp_memory_release();
    return 0;
  }
  uint32_t length = 0;
  *out = exp_memory_take(&length);
  // The length is in bytes and the answer in 16-bit units: a block of 12 bytes gives 6, the last
  // being the terminator.
  return static_cast<int32_t>(length / 2);
}
