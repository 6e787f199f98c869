// Two RTF writers that declare one Windows code page and write every character as a
// hexadecimal escape of it, with no layout: the double-byte RTF writer (rtf_dbcs_*) takes a
// plain sequence of 16-bit code-page values (one byte, or a lead byte high and a trail byte
// low), the Asian-language writer (rtf_lwas_*) walks a page's ResultStream and maps each UCOD
// character through the Unicode-to-code-page table of 932, 936, 949 or 950.
//
// Both share one header (code page, font table, colour table, paragraph defaults and the
// language block of the code page), the positioning on a file that already holds a document
// (back onto its final brace, then a section break and an empty paragraph) and the escapes.
// Every write is checked: a stream that took fewer bytes than given marks the writer failed,
// which the adapters turn into a failed page.
#pragma once
#include <cstdint>

#include "app/output/converter_io.h"

struct RtfDbcsWriter;

// The double-byte writer over the first eight slots (the readers are not used).
RtfDbcsWriter* rtf_dbcs_open(const ConverterIo& io);
// 10: code page, 11: script fonts; 1-6 and 8: flag bits without effect; others ignored.
void rtf_dbcs_set_option(RtfDbcsWriter* w, int32_t id, int32_t value);
// text: word 0 the count n, word 1 ignored, then n values (words: what the block holds).
// The values written as a signed 16-bit number, -1 without a writer or stream.
int32_t rtf_dbcs_write(RtfDbcsWriter* w, const uint16_t* text, uint32_t words);
// Closes the stream and frees the writer: 0, or -1 when a write or the close failed.
int32_t rtf_dbcs_close(RtfDbcsWriter* w);

// The Asian writer over the nine slots (the character reader included), with the character
// written for an unrecognised one.
RtfDbcsWriter* rtf_lwas_open(const ConverterIo& io, int32_t substitute);
// As rtf_dbcs_set_option, and 12: the user value handed to the character reader.
void rtf_lwas_set_option(RtfDbcsWriter* w, int32_t id, int32_t value);
// stream: the ResultStream words (word 0 the count). The characters written as a signed
// 16-bit number; -1 without a writer, stream or user value.
int32_t rtf_lwas_write(RtfDbcsWriter* w, const uint16_t* stream, uint32_t words, int32_t user);
int32_t rtf_lwas_close(RtfDbcsWriter* w);  // as rtf_dbcs_close
