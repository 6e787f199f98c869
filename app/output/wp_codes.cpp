// The loader of the legacy code tables: the "CVT" resources of the program, read through the
// output host, with the OEM form built from "pseudo" byte by byte.
#include "app/output/wp_codes.h"

#include <cstring>

#include "app/output/output_host.h"

uint8_t* wp_load_code_table(uint8_t* table, int32_t selector) {
  const char* name = selector == kWpTableEbcdic                            ? "EBCDT500"
                     : selector == kWpTableAnsi || selector == kWpTableOem ? "PSEUDO"
                                                                           : nullptr;
  if (!table || !name) return nullptr;
  uint8_t loaded[kWpTableBytes];
  if (out_host().load_resource("CVT", name, loaded, kWpTableBytes) != kWpTableBytes) return nullptr;
  if (selector == kWpTableOem)
    for (int i = 0; i < kWpTableBytes / 2; ++i) loaded[i] = wp_ansi_to_oem(loaded[i]);
  std::memcpy(table, loaded, kWpTableBytes);
  return table;
}
