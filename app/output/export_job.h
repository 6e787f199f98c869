// The export's job as the dispatcher and its routes share it: the output codes and write
// modes, the job state the pipeline sets for every page, the result block a page comes in, and
// the table of writers and services the dispatcher calls. The routes (the converter binding,
// the 8-bit text and the right-to-left writers) include this header, not the dispatcher's, so
// that the dispatcher (export_dispatch.h), which calls them, stays above them. The job state
// lives in export_job.cpp; the functions declared here are the dispatcher's (export_dispatch.cpp).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/output/table_adapters.h"   // ClipboardBlock
#include "app/output/wp_layout.h"        // CountedText
#include "app/output/writer_adapters.h"  // RtfPageImage

// Output codes: the writer number is the code without the delivery bits.
constexpr int32_t kDeliveryBits = 0x780;
constexpr int32_t kDeliverWordProcessor = 0x80, kDeliverSpreadsheet = 0x100, kDeliverWordPad = 0x180;
constexpr int32_t kMaxWriter = 61;  // a writer number above it is "not implemented"
inline int32_t exp_writer_of(int32_t code) { return code & ~kDeliveryBits; }

// Write modes of the output file.
constexpr int32_t kWriteCreate = 5569, kWriteAppend = 5570;

// The legacy writers (stage 1).
enum class Legacy : uint8_t { kNone, kDisplayWrite, kMsWord, kMultiMate, kWordPerfect42, kWordStar,
                              kWordStar2000, kDca, kText, kMemory };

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
// The table in use (exp_set_writers of export_dispatch.h replaces it).
const ExportWriters& exp_writers();

// The characters of a stream: elements' texts, blanks, breaks and zone starts.
int32_t exp_count_chars(const uint16_t* block, uint32_t size);

// Sticky errors and texts of the dispatcher.
constexpr int32_t kJobErrorFormat = 34;  // the layout failed, a writer refused the page, or the converter is missing
constexpr const char* kNotImplementedText = "WP not implemented -> ASCII";
constexpr const char* kLayoutFailedText = "fmt_par error ";
constexpr const char* kConverterMissingText = "Can not load brisolt.dll";
constexpr const char* kLayoutDumpFile = "fmtbug.int";
