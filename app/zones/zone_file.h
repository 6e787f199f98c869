// Layout files (".wdw"): the zones of a page kept to be applied again later.
//
// The text form starts with "WDW ASCII" and lists each zone's word ("TEXT", "TQ", "GRAPHIC",
// "TABLE"), point count and order number, then its outline two coordinates a line; it is
// written by zf_save_text and read by zf_load, which checks and merges each zone as the editor
// would and skips what it cannot read. The binary form holds the zone types, the definition
// tables and the whole zone table; it is written only. Both are written under a temporary
// name beside the target, every write checked, and renamed over the target when complete, so
// a failed save keeps the previous file.
//
// The binary form's section stream is cut into 256-byte blocks, each combined byte by byte
// with kZfScramble by exclusive or and packed with PackBits; every reference field is written
// as 0, so every build writes the same bytes.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr uint8_t kZfScramble = 0x5A;

int32_t zf_save_text(const char* name);
// One zone record; -1 without writing for a zone whose type family is neither 1 nor 2 (or a
// failed write).
int32_t zf_write_text_zone(int32_t index, FILE* f);
// 0 loaded; -1 not a text layout; -3 cannot be opened; -4 the zone reset failed; -5 no name.
// On -1, -3 and -5 the zones stay as they were.
int32_t zf_load(const char* name);
int32_t zf_is_text_layout(FILE* f);
int32_t zf_read_text(FILE* f);
int32_t zf_save_binary(const char* name);
