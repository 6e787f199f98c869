// The OEM form of an ANSI byte on Windows: the platform's conversion of the system's ANSI
// character set to its OEM character set, one byte at a time (0 stays 0).
#include <windows.h>

#include "app/output/wp_codes.h"

uint8_t wp_ansi_to_oem(uint8_t c) {
  if (!c) return 0;
  char in[2] = {static_cast<char>(c), 0};
  char out[2] = {0, 0};
  CharToOemA(in, out);
  return static_cast<uint8_t>(out[0]);
}
