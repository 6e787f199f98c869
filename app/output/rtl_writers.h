// The writers of the outside recognizers' pages and of the Asian pages, and their adapters:
// the right-to-left HTML document of a Hebrew result (one right-aligned paragraph per line,
// the document opened by its first page and closed by its last), the double-byte RTF of a
// Hebrew result, the Asian RTF of a ResultStream, and the Hebrew route of the export.
//
// Every adapter checks its writes: a file that cannot be opened or written fails the page
// (the report, the sticky output error 36) and answers -1.
#pragma once
#include <cstdint>

struct ResultBlock;

// The Hebrew result as HTML: created ("w") for page index 0 or less, else appended; the
// closing tags when page_index >= page_count - 1. Text mode, so each line feed reaches the
// file as CR LF on Windows. '<', '>' and '&' of the text are written as references.
// 0, or -1 when the file cannot be opened or written (nothing is reported here).
int32_t exp_write_html_hebrew(const char* path, const uint16_t* block, uint32_t block_words, int32_t page_index,
                              int32_t page_count);

// The 16-bit code-page text (the Hebrew result) as double-byte RTF appended to g_export_path
// in the code page of the language: the values written, -1 on failure ("error dbcs open").
int32_t exp_write_dbcs_rtf(const uint16_t* block, uint32_t block_words, int32_t language);
// The page's ResultStream as Asian RTF appended to g_export_path: the characters written, -1
// on failure ("error lwas2rtf open").
int32_t exp_write_lwas_rtf(const uint16_t* block, uint32_t block_words, uint8_t substitution);

// The Hebrew route: code 14 the text appended, 30 the double-byte RTF, 36 the HTML (the page's
// place in the document from g_export_job); -1 for any other code. Frees the block.
int32_t exp_export_hebrew(ResultBlock& block, int32_t code, bool file_existed);
