// The 512-byte code tables of the legacy writers: the first half maps a pseudo code to the
// target character set, the second half a target byte back to its pseudo code (255 where
// none). Selector 0 is the program's "pseudo" table (ANSI), 8 the "ebcdt500" table (EBCDIC
// code page 500), and 9 the "pseudo" table with its first half converted to the system's OEM
// character set one byte at a time, its second half unchanged.
#pragma once
#include <cstdint>

constexpr int32_t kWpTableBytes = 512;
constexpr int32_t kWpTableAnsi = 0;
constexpr int32_t kWpTableEbcdic = 8;
constexpr int32_t kWpTableOem = 9;

// Fills table (512 bytes) with the table of the selector and answers it; null for any other
// selector or when the resource is missing or short, the buffer then left as it was.
uint8_t* wp_load_code_table(uint8_t* table, int32_t selector);

// One ANSI byte in the system's OEM character set: on Windows the platform's conversion, in
// the native build a table generated from code pages 1252 and 437.
uint8_t wp_ansi_to_oem(uint8_t c);
