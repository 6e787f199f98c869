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
#include "app/output/table_adapters.h"
#include "app/output/wp_layout.h"
#include "app/output/writer_adapters.h"  // RtfPageImage

// Output codes: the writer number is the code without the delivery bits.
constexpr int32_t kDeliveryBits = 0x780;
constexpr int32_t kDeliverWordProcessor = 0x80, kDeliverSpreadsheet = 0x100, kDeliverWordPad = 0x180;
constexpr int32_t kMaxWriter = 61;  // a writer number above it is "not implemented"
inline int32_t exp_writer_of(int32_t code) { return code & ~kDeliveryBits; }
// The memory codes: output goes to the clipboard block, never to a file.
bool exp_is_memory_code(int32_t code);
bool exp_is_cjk(int32_t language);  // 37, 55, 56, 57

// Write modes of the output file.
constexpr int32_t kWriteCreate = 5569, kWriteAppend = 5570;

// The legacy writers (stage 1).
enum class Legacy : uint8_t { kNone, kDisplayWrite, kMsWord, kMultiMate, kWordPerfect42, kWordStar,
                              kWordStar2000, kDca, kText, kMemory };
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

// The page's result block as the pipeline hands it over: the words (word 0 the count, word 1
// a second value, then the stream) and how to free it. exp_release_block frees it once.
struct ResultBlock {
  const uint16_t* words = nullptr;
  uint32_t size = 0;  // words in the block
  void (*release)(void* context) = nullptr;
  void* context = nullptr;
};
void exp_release_block(ResultBlock& block);

// The job state the dispatcher reads (set by the pipeline for every page).
struct ExportJob {
  int32_t output_code = 14;         // the job's full output code
  int32_t settings_format = 14;     // the settings' output code (table mode of the byte stream)
  int32_t language = 1;
  std::string temp_output_path;     // where the page goes
  int32_t write_mode = kWriteCreate;
  int32_t current_page = 0, page_count = 1;
  bool batch_mode = false, dde_mode = false;
  int32_t merge_lines = 0, include_graphics = 0, plain_layout = 0;
  uint8_t preset_decimal_sep = 0;   // the DDE preset, 0 when none
  int32_t char_total = 0;           // the job's characters, read by delivery
  RtfPageImage page_image;          // the page's resolution and bitmap: the RTF paper and pictures
};
extern ExportJob g_export_job;

// Boxes the dispatcher may show; the hook decides whether anyone sees them (none in batch and
// DDE runs).
enum class ExportBox : uint8_t { kNotImplemented, kLayoutFailed, kOpenFailed, kConverterMissing };

// The writers and services the dispatcher calls. Stage-2 adapters take the page's stream
// (block words) and answer a count, negative on failure.
struct ExportWriters {
  int32_t (*ansi_text)(const uint16_t* b, uint32_t n, uint8_t substitution, const char* path);
  int32_t (*dbcs_text)(const uint16_t* b, uint32_t n, uint8_t substitution, const char* path);
  int32_t (*rtl_append)(const uint16_t* b, uint32_t n, uint8_t substitution, const char* path);
  int32_t (*rtf)(const uint16_t* b, uint32_t n, uint8_t substitution, bool merge, int32_t code, bool graphics);
  int32_t (*lwas_rtf)(const uint16_t* b, uint32_t n, uint8_t substitution);
  int32_t (*unicode)(const uint16_t* b, uint32_t n, uint8_t substitution, bool merge, int32_t language, bool utf8);
  int32_t (*table_text)(const uint16_t* b, uint32_t n, uint8_t separator);
  int32_t (*clipboard_table)(const uint16_t* b, uint32_t n, ClipboardBlock* clip);
  // The right-to-left recognizers' routes and the converter; each frees the block itself.
  int32_t (*arabic)(ResultBlock& block, int32_t code, bool file_existed);
  int32_t (*hebrew)(ResultBlock& block, int32_t code, bool file_existed);
  int32_t (*converter)(ResultBlock& block, int32_t code, bool file_existed);
  // A legacy writer's header, body and post-step (the body's arguments as wp_legacy.h). The
  // body answers 0 when it wrote the page, negative when the writer refused it (reported).
  int32_t (*legacy_header)(Legacy writer, FILE* file, const char* path);
  int32_t (*legacy_body)(Legacy writer, const CountedText& formatted, CountedText& staging, FILE* file,
                         uint8_t substitution, const uint8_t* table, int32_t language, ClipboardBlock* clip);
  int32_t (*legacy_post)(Legacy writer, FILE* file);
  // Services of the shell.
  void (*show_box)(ExportBox which, const char* text);
  uint8_t (*ask_decimal_sep)();                   // dialog 127: ',' or '.'
  void (*status_chars)(int32_t count, int32_t page);
  void (*free_coords)();                          // the engine's coordinate tables
  void (*wait_cursor)(bool on);
};
// The table in use; exp_set_writers(null) restores the program's own writers.
const ExportWriters& exp_writers();
void exp_set_writers(const ExportWriters* writers);
// The program's own writers with services that do nothing (a base for a shell or a test).
ExportWriters exp_default_writers();

// The byte stream of the legacy writers: each character through exp_char_to_byte, 254 a
// blank, 0 a line or zone break, table marks 253 '&' n (and "///BLOCK[n]" for code 18) in
// table mode (settings codes 16-19), 252 at the end. Its capacity is the room the page asks.
CountedText exp_make_byte_stream(const uint16_t* block, uint32_t size, int32_t settings_format);
// The characters of a stream: elements' texts, blanks, breaks and zone starts.
int32_t exp_count_chars(const uint16_t* block, uint32_t size);
// Whether a page's result stream holds text: a character of a text zone. Picture zones, zone
// starts, blanks and line breaks alone are no text (a picture-only or blank page).
bool exp_stream_has_text(const uint16_t* block, uint32_t size, int32_t language);

// Exports one page into g_export_job.temp_output_path (or the clipboard block): 0 when the
// page was handled, -1 when its stream is empty or the output file cannot be opened (sticky
// error 36). The block is freed on every path; the page's characters are added to the job,
// none for a page a legacy writer refused (sticky error 34).
int32_t exp_export_page(ResultBlock block, ClipboardBlock* clip);

// Sticky errors and texts of the dispatcher.
constexpr int32_t kJobErrorFormat = 34;  // the layout failed, a writer refused the page, or the converter is missing
constexpr const char* kNotImplementedText = "WP not implemented -> ASCII";
constexpr const char* kLayoutFailedText = "fmt_par error ";
constexpr const char* kConverterMissingText = "Can not load brisolt.dll";
constexpr const char* kLayoutDumpFile = "fmtbug.int";
