// Padding to a 128-byte record: reads the partial last record, fills it with 0x1A and writes
// it back in place.
#include "app/output/wp_pad.h"

#include <cstring>

#include "app/output/output_host.h"
#include "app/output/wp_layout.h"

int wp_pad_to_128(FILE* stream) {
  if (!stream || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(stream);
  if (length <= 0) return 0;
  const long rest = length % 128;
  unsigned char record[128];
  std::memset(record, 0x1A, sizeof record);
  bool ok = std::fseek(stream, length - rest, SEEK_SET) == 0 &&
            std::fread(record, 1, static_cast<size_t>(rest), stream) == static_cast<size_t>(rest) &&
            std::fseek(stream, length - rest, SEEK_SET) == 0 && std::fwrite(record, 1, 128, stream) == 128;
  ok = std::fflush(stream) == 0 && ok;
  if (ok) return 0;
  ui_report_error(kWpErrGroup, kWpErrSeverity, kWpErrPadWrite);
  return -1;
}
