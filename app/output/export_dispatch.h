// The export dispatcher: turns one recognised page into output. A page's result block goes by
// its job's output code and the recognition language to one writer: a legacy word-processor
// writer (through the byte stream and the layout converter), one of the program's own
// adapters (8-bit, double-byte, Unicode and RTF text, table text, the clipboard), the right-
// to-left routes, or the outside converter.
//
// The routing is one constant table by writer number; exp_route_for resolves a row for a
// language into the calls it makes, and exp_export_page runs them. Every writer and route is
// reached through one table of function pointers (ExportWriters), so that tests put recorders
// in it; the program's shell fills the hooks it owns (boxes, dialog 127, the status log).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/output/converter_io.h"  // g_export_path, the dispatcher's copy of the path
#include "app/output/export_job.h"
#include "app/output/table_adapters.h"
#include "app/output/wp_layout.h"
#include "app/output/writer_adapters.h"  // RtfPageImage

// The memory codes: output goes to the clipboard block, never to a file.
bool exp_is_memory_code(int32_t code);
bool exp_is_cjk(int32_t language);  // 37, 55, 56, 57

// The stage-2 routes as the table names them.
enum class Stage2 : uint8_t { kNone, kEightBit, kRightToLeft, kRtfFamily, kClipboardTable, kTableSemicolon,
                              kTableTab, kUtf16, kUtf8, kEightBitRtlOnly };
// One row of the routing table.
struct ExportRoute {
  Legacy legacy;
  Stage2 stage2;
  bool stage3;           // the outside converter
  bool not_implemented;  // the box "WP not implemented -> ASCII" first
};
ExportRoute exp_route_of(int32_t writer);

// What a writer number does for a language: the legacy writer, the one adapter of stage 2
// and whether stage 3 runs.
enum class Call : uint8_t { kNone, kAnsiText, kDbcsText, kRtlAppend, kArabic, kHebrew, kLwasRtf, kRtf,
                            kClipboardTable, kTableSemicolon, kTableTab, kUtf16, kUtf8 };
struct ResolvedRoute {
  Legacy legacy;
  Call call;
  bool converter;
  bool not_implemented;
};
ResolvedRoute exp_route_for(int32_t writer, int32_t language);

// exp_set_writers(null) restores the program's own writers (exp_writers, export_job.h, answers
// the table in use).
void exp_set_writers(const ExportWriters* writers);
// The program's own writers with services that do nothing (a base for a shell or a test).
ExportWriters exp_default_writers();

// The byte stream of the legacy writers: each character through exp_char_to_byte, 254 a
// blank, 0 a line or zone break, table marks 253 '&' n (and "///BLOCK[n]" for code 18) in
// table mode (settings codes 16-19), 252 at the end. Its capacity is the room the page asks.
CountedText exp_make_byte_stream(const uint16_t* block, uint32_t size, int32_t settings_format);
// Whether a page's result stream holds text: a character of a text zone. Picture zones, zone
// starts, blanks and line breaks alone are no text (a picture-only or blank page).
bool exp_stream_has_text(const uint16_t* block, uint32_t size, int32_t language);

// Exports one page into g_export_job.temp_output_path (or the clipboard block): 0 when the
// page was handled, -1 when its stream is empty or the output file cannot be opened (sticky
// error 36). The block is freed on every path; the page's characters are added to the job,
// none for a page a legacy writer refused (sticky error 34).
int32_t exp_export_page(ResultBlock block, ClipboardBlock* clip);
