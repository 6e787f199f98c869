// Loading the export code tables through the output host's resources, and the byte of a
// character for the legacy byte stream.
#include "app/output/export_tables.h"

#include "app/output/lang_tables.h"
#include "app/output/output_host.h"

namespace {

ExportTables g_tables;

bool load(const char* name, uint8_t* out, uint32_t size) {
  return out_host().load_resource("cvt", name, out, size) == static_cast<int32_t>(size);
}

}  // namespace

int32_t exp_load_ucod_table(int32_t language) {
  g_tables.loaded = false;
  g_tables.language = language;
  if (!load(exp_code_table_name(language), g_tables.cvt, kCvtTableBytes) ||
      !load("pseudo", g_tables.pseudo, kPseudoTableBytes)) {
    ui_report_error(kOutErrGroup, kOutErrTableCode, kOutErrTableDetail);
    pipe_set_error(kJobErrorOutput);
    return kExpMissingTable;
  }
  g_tables.euro_byte = exp_euro_byte_of(g_tables.cvt);
  g_tables.loaded = true;
  return 0;
}

const ExportTables& exp_tables() { return g_tables; }
void exp_unload_tables() { g_tables.loaded = false; }

uint8_t exp_euro_byte_of(const uint8_t* cvt) {
  for (int b = 0x80; b < 0x100; ++b)
    if (cvt_byte_to_ucod(cvt, static_cast<uint8_t>(b)) == kUcodEuro) return static_cast<uint8_t>(b);
  return 0;
}

uint8_t exp_char_to_byte(UCOD c) {
  if (c == kUcodSubstitute) return 0xFF;
  // Characters beyond the table's front half (curly quotes, dashes ...) are found in its back
  // half; a character the code page lacks is the unknown character, never byte 0 (a break).
  const uint8_t byte = c == kUcodEuro ? g_tables.euro_byte : cvt_ucod_to_byte(g_tables.cvt, c);
  if (byte == 0) return 0xFF;
  return g_tables.pseudo[256 + byte];
}
