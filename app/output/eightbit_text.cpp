// The 8-bit and double-byte text exports (see eightbit_text.h): the Unicode writer's memory
// conversion, then a per-unit mapping, appended to the output file in binary mode.
#include "app/output/eightbit_text.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/output/export_job.h"
#include "app/output/export_tables.h"
#include "app/output/lang_tables.h"
#include "app/output/output_host.h"
#include "app/output/wide_code_pages.h"
#include "app/output/writer_adapters.h"
#include "engine/base/cvt_table.h"

namespace {

constexpr uint8_t kEuroByte = 128, kEuroByteCyrillic = 136;

// Appends bytes to the file; the units on success, a failed page otherwise.
int32_t append_bytes(const char* path, const uint8_t* bytes, size_t n, int32_t answer) {
  FILE* f = path ? std::fopen(path, "ab") : nullptr;
  if (!f) return exp_fail_page(kOutErrOpen);
  const bool ok = std::fwrite(bytes, 1, n, f) == n;
  if (std::fclose(f) != 0 || !ok) return exp_fail_page(kOutErrOpen);
  return answer;
}

// The memory conversion of the page with the job's merge setting and language.
int32_t to_memory(const uint16_t* block, uint32_t block_words, uint8_t substitution, uint8_t** units) {
  return exp_uni_to_memory(block, block_words, substitution, g_export_job.merge_lines == 1,
                           g_export_job.language, units);
}

}  // namespace

int32_t rec_unicode_to_8bit(const uint8_t* table, const uint16_t* codes, uint8_t* out, bool tilde, bool euro_alt) {
  int32_t n = 0;
  for (; *codes; ++codes) {
    const uint16_t c = *codes;
    uint8_t b = 0;
    if (tilde && c == kUcodSubstitute) b = '~';
    else if (c == 13 || c == 10) b = static_cast<uint8_t>(c);
    else if (c == kUcodEuro) b = euro_alt ? kEuroByteCyrillic : kEuroByte;
    else b = cvt_ucod_to_byte(table, c);
    if (b) out[n++] = b;
  }
  out[n] = 0;
  return n;
}

int32_t exp_write_ansi_text(const uint16_t* block, uint32_t block_words, uint8_t substitution, const char* path) {
  uint8_t* units = nullptr;
  const int32_t n = to_memory(block, block_words, substitution, &units);
  if (n <= 0 || !units) return 0;
  const ExportTables& t = exp_tables();
  if (!t.loaded) {
    mem_free(units);
    return -1;  // the failed load has been reported and has failed the job
  }
  std::vector<uint16_t> codes(static_cast<size_t>(n));
  std::memcpy(codes.data(), units, codes.size() * 2);  // the memory text is host-order UTF-16
  mem_free(units);
  codes.back() = 0;
  std::vector<uint8_t> bytes(codes.size() + 1);
  const bool cyrillic = std::strcmp(exp_code_table_name(g_export_job.language), "ucod2cyr") == 0;
  const int32_t length = rec_unicode_to_8bit(t.cvt, codes.data(), bytes.data(), true, cyrillic);
  return append_bytes(path, bytes.data(), static_cast<size_t>(length), n);
}

int32_t exp_write_dbcs_text(const uint16_t* block, uint32_t block_words, uint8_t substitution, const char* path) {
  uint8_t* units = nullptr;
  const int32_t n = to_memory(block, block_words, substitution, &units);
  if (n <= 0 || !units) return 0;
  std::vector<uint16_t> codes(static_cast<size_t>(n));
  std::memcpy(codes.data(), units, codes.size() * 2);
  mem_free(units);
  const int32_t page = exp_codepage_of_language(g_export_job.language);
  if (!exp_has_wide_table(page)) {
    ui_report_error(kOutErrGroup, kOutErrPageCode, kOutErrNoWideTable);
    return -1;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(codes.size() * 2 + 2);
  int32_t mapped = 0;
  for (size_t i = 0; i + 1 < codes.size(); ++i, ++mapped) {
    // ASCII controls (CR, LF, tab) are their own code in every page; a unit the page lacks
    // becomes the substitution character, never a zero byte inside the text.
    const uint16_t u = codes[i];
    const uint16_t v = u < 0x20 ? u : exp_unicode_to_wide(page, u);
    if (v >= 256) bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(v ? static_cast<uint8_t>(v) : substitution);
  }
  bytes.push_back('\r');
  bytes.push_back('\n');
  return append_bytes(path, bytes.data(), bytes.size(), mapped);
}
