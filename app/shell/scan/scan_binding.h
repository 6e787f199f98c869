// The program's side of the scanner modules: loading a module by name and source index (once
// for the same pair), the queries of its named exports with their defaults, the scan session
// (opened, cached, closed), the message-loop hook, the source choice of command 5494, and the
// scan of one page: parameters, feeder, start with Retry and Cancel, and the transfer of the
// rows or the packed DIB into a page (a kit bitmap for grey, colour and DIB pages, a bilevel
// page bitmap for bilevel rows). The page road calls pipe_scan_page, pipe_scan_transfer and
// pipe_scan_close per page, or scan_acquire_pages for a whole feeder.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>

#include "app/images/page_bitmap.h"
#include "app/pages/pipeline.h"
#include "app/shell/scan/scan_module.h"
#include "platform/imaging/imaging.h"

// The module loaded, or null: the module handle and the source index it was loaded for.
HMODULE scan_load_module(const char* name, int32_t index, HWND window);
void scan_unload_module();
const char* scan_loaded_module_name();  // "" when none
int32_t scan_loaded_module_index();     // -1 when none
// Command 100 + index (when index >= 0), then ordinal 10; "" without a name.
const char* scan_module_model_name(HMODULE module, int32_t index);
// The model name of the settings' scanner module and source; "" when it cannot be loaded.
const char* scan_settings_model_name();

ScanSession* scan_open_session(HMODULE module, HWND window);
void scan_close_session(HMODULE module, ScanSession* session);
void scan_release_session(HMODULE module, ScanSession* session);
// The module's ProcessMsg answer for a message of the program's loop; 0 without a hook.
int32_t scan_forward_message(const MSG* message, HWND window);

bool scan_scanner_selected();
int32_t scan_must_cache_stream();
int32_t scan_twain_model();
int32_t scan_must_impose_feeder();
int32_t scan_current_source_index();
int32_t scan_colour_smoothing();
int32_t scan_must_invalidate();
int32_t scan_supports_invert(int32_t value);
int32_t scan_command(int32_t code);  // ordinal 11 of the loaded module, 0 without one
// 1 (after a warning box) while the module has scans pending: the caller gives up.
int32_t scan_warn_pending(HWND owner);
int32_t scan_feeder_available();
int32_t scan_feeder_loaded(ScanSession* session);
// 0, or -1 (no name, busy, not loadable, no ordinal 11).
int32_t scan_configure(HWND window, const char* name, int32_t index, int32_t ask);
void scan_choose_source(HWND window);  // command 5494

// The session cache switch (WIN.INI "cache_dstream", else the module's MustCacheDstream).
extern int32_t g_scan_cache_dstream;
extern int32_t g_scan_feeder;

// One scanned page: a kit bitmap (grey, colour, or the module's DIB of any depth) or a bilevel
// page bitmap (rows of 1 = black), with the resolution of both axes.
struct ScanPage {
  KitBitmap source{};
  PageBitmap* bilevel = nullptr;
  int32_t resolution = 0;
  int32_t rows = 0;
};
void scan_page_free(ScanPage* page);

// 1 scanning started, 0 cancelled by the user, -1 failure, -2 module not loadable, -3 no valid
// scanner in WIN.INI, -4 the scanner is not the input, -5 no session, kScanFeederEnded the
// feeder ran empty in a multi-page scan (its normal end). `pages_expected` 2 or more is a
// multi-page feeder scan; `first_page` decides the feeder switch.
constexpr int32_t kScanFeederEnded = -6;
int32_t pipe_scan_page(HWND window, int32_t pages_expected, bool first_page);
void pipe_scan_set_params(ScanSession* session);
// Rows read into `page` (0 none); -1 (after a warning, none in a job) when what the module
// handed back does not fit: a DIB whose header lies, or sizes that disagree.
int32_t pipe_scan_transfer(ScanPage* page);
void pipe_scan_close();
// Scans pages until the feeder ends (one page without feeder), handing each to `add`
// (which takes the page over); the module is unloaded at the end. The pages added, or the
// negative result of the first page's scan.
int32_t scan_acquire_pages(HWND window, bool multi_page, const std::function<void(ScanPage*)>& add);

// The page road's scanner hooks: a page scanned into the page table (command 5550 with the
// scanner as input), the feeder flag, the module's smoothing, the module unloaded at the end.
void scan_fill_pipe_host(PipeHost* host);

// Command 5381 (the scan options dialog), run when WIN.INI holds no valid scanner; tests may
// replace it. Answers the dialog's result.
extern int32_t (*g_scan_options_command)(HWND window);
