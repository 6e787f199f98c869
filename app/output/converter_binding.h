// The binding of the outside format converter "brisolt.dll": stage 3 of the export of a page,
// the end of a multi-page HTML export, and the picture name and progress callback handed to
// the library. The library is reached through a host table (load and unload, progress dialog,
// the current page's values) that the shell fills with LoadLibrary and GetProcAddress and tests
// fill with a recorder; the order of the parameter calls is fixed here, once, for both.
//
// Failures never pass as success: a library or entry point that is missing, a negative answer
// of process (sticky error 34) or write (36) leaves the page counting no characters. Boxes go
// through the dispatcher's box hook, at most one per run and none in batch or DDE mode.
#pragma once
#include <cstdint>
#include <string>

#include "app/output/export_job.h"
#include "outside/brisolt/brisolt.h"

// The six entry points, null when the library lacks one.
struct ConverterEntries {
  BrisoltInit init = nullptr;
  BrisoltProcess process = nullptr;
  BrisoltWrite write = nullptr;
  BrisoltSetParam set_param = nullptr;
  BrisoltClose close = nullptr;
  BrisoltHtmlFlush html_flush = nullptr;
  bool complete() const { return init && process && write && set_param && close && html_flush; }
};

// What the current page gives the library (the addresses as values).
struct ConverterPageValues {
  int32_t bitmap_width = 0, bitmap_rows = 0;  // the page bitmap
  int32_t page_resolution = 0, output_resolution = 0;
  std::string program_folder;
  BrisoltValue bitmap_bits = 0, source_image = 0;
  int32_t langid = 0, charset = 0, codepage = 0;
  std::string generating_text;  // the progress dialog's text, catalog (0x1400, 25)
  // Callbacks: pictures (15 zone, 15 zone for PDF, 24 page picture, 32 page image save), the
  // error reporter (16) and the engine's readers (18 alternative, 19 number of alternatives,
  // 20 one, 21 coordinates).
  BrisoltValue zone_picture = 0, zone_picture_pdf = 0, page_picture = 0, page_callback = 0;
  BrisoltValue report_error = 0;
  BrisoltValue read_alternative = 0, read_nbr_alternatives = 0, read_one = 0, read_coordinates = 0;
  // The Arabic route: the picture of a zone of the zone table by its index (116) and the Arabic
  // recognizer's entries AOCRGatesToRtf, AOCRGatesToHtm and AOCRGatesToTxt (109, 110, 111).
  BrisoltValue zone_picture_by_index = 0;
  BrisoltValue gates_to_rtf = 0, gates_to_htm = 0, gates_to_txt = 0;
};

struct ConverterHost {
  // Loads the library and looks its entry points up: false when it does not load.
  bool (*load)(ConverterEntries* entries);
  void (*unload)();
  // The progress dialog (operations 12 open, 6 text, 8 range, 9 value, 3 close).
  intptr_t (*progress)(int32_t operation, intptr_t argument);
  void (*page_values)(ConverterPageValues* values);
  void (*free_picture)();  // the last encoded picture
};
// The table in use; exp_set_converter_host(null) restores the default, a library that never loads.
const ConverterHost& exp_converter_host();
void exp_set_converter_host(const ConverterHost* host);

// The job's values the binding reads besides g_export_job.
struct ConverterJob {
  int32_t thumbnails = 0, bookmarks = 0;
  std::string html_folder;  // collects a multi-page HTML export (codes 34, 35)
  std::string output_path;  // the destination
  int32_t job_page_index = 0;
  bool job_more_pages = false;  // the automation client announced more pages
};
extern ConverterJob g_converter_job;
extern std::string g_picture_name;

// The document kind (parameter 3) of a writer number, 0 when the converter does not write it;
// on the right-to-left route the Arabic table.
int32_t exp_converter_kind(int32_t writer, bool arabic_route = false);
// The option word (parameter 4) of an output code.
int32_t exp_converter_flags(int32_t code);

// Stage 3: converts one page (the block is freed); answers the page's characters, 0 on failure.
int32_t exp_convert_page(ResultBlock& block, int32_t code, bool file_existed);
// The Arabic route: converts the Arabic recognizer's result block (rtl_results.h) through a
// converter handle of its own, one block of parameters and one process per zone; answers the
// write's count, 0 on failure. The block, which owns the zone texts, is released once.
int32_t exp_export_arabic(ResultBlock& block, int32_t code, bool file_existed);
// Finishes a multi-page HTML export; ends the converter. An HTML job whose pages went by the
// Arabic route has its document whole in the temporary output: it is copied to the destination.
void exp_html_flush();
// Ends the converter handle's use and unloads the library.
void exp_converter_close();
int32_t BRISOLT_CALL exp_progress_callback(int32_t value, int32_t total);
void exp_picture_name();

constexpr const char* kConverterEntriesText = "entry points in brisolt.dll not available";
