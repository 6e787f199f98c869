// The page pipeline: leaving and entering pages (only the current page keeps its bilevel image
// and zones in memory; the others live in their temporary files), adding pages from image
// files through the acquisition road (load and normalise, aspect, Digital Camera, resolution,
// reduction, deskew, binarisation, orientation and page analysis into the zone table),
// deleting and moving pages, the new document, and the single steps repeated on the current
// page (analyse, deskew, rotate). What lies outside (the engine, message boxes, the progress
// dialog, the window's refresh, the sticky job error) is reached through PipeHost hooks, so
// the whole road runs in native tests as in the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/images/page_bitmap.h"
#include "app/pages/page_table.h"

extern PageBitmap* g_page_bitmap;  // the current page's bilevel image, null without one

struct PipeHost {
  // ---- the engine (each may be null: nothing is asked) ----
  // set_param 2 and 38: the page image and its resolution.
  void (*give_page)(PageBitmap* bm, int32_t resolution);
  // set_param with one value (48, 49, 56, 103 ...); 104 with none.
  int32_t (*set_value)(int32_t id, int32_t value);
  int32_t (*do_zones)();
  int32_t (*orientation)();                     // set_param 50: 0 upright, 1 to 3 turned
  void (*set_language)(int32_t language);       // set_zel_language and the language's characters
  void (*rotate_zones)(int32_t kind);           // zel_rotate_zones
  int32_t (*zone_count)();                      // set_param 96
  // set_param 97: left, right, top, bottom, kind (order), edges, type; 0 on success.
  int32_t (*read_zone)(int32_t z, int16_t box[4], int16_t* kind, int16_t* edges, int32_t* type);
  // set_param 98 (first) and 99: the edge row's y, left and right x; 0 on success.
  int32_t (*read_edge)(int32_t z, int32_t first, int16_t* y, int16_t* x0, int16_t* x1);
  // ---- the user ----
  int32_t (*retry_temp_file)(const char* path);   // "Can not create temporary file": 1 retry
  // A file states no usable resolution: `dpi`, the one its text gives, proposed ("Invalid
  // resolution ..."): 1 OK, 0 Cancel.
  int32_t (*assume_resolution)(const char* path, int32_t dpi);
  void (*log_note)(const char* line);             // a line on the program's debug log
  void (*not_valid)(const char* path);            // "File %s is not a valid image file"
  int32_t (*ask_new_document)();                  // 1 Yes, 0 No, -1 Cancel
  void (*no_document_to_rotate)();
  void (*beep)();
  // The progress dialog: a catalog text (with an argument) and a phase; the bar; closing.
  void (*progress_open)(int32_t text, const char* argument, int32_t phase);
  void (*progress)(int32_t done, int32_t total);
  void (*progress_close)();
  void (*page_changed)();  // title, command states, menus, page selector and canvas
  // The current page handed to the zone editor (g_page_bitmap, null for an empty document);
  // the editor prepares its view at the next paint.
  void (*show_page)();
  // The zone editor's pending mouse operation ended before the page or its zones change
  // (without the hook the zone model's gesture is ended).
  void (*end_mouse_op)();
  void (*set_error)(int32_t code);  // the sticky job error
  void (*new_status_document)(const char* path, int32_t pages);
  bool (*batch_mode)();  // an automation job runs: no boxes
  bool (*dde_mode)();    // a DDE command runs
  void (*set_idle)(int32_t idle);  // 0 while a page is acquired: commands are ignored
  // ---- the scanner (null: pages come from files only) ----
  // Scans the next page of an acquisition (`first`: its first page; `expected`: the pages
  // expected so far) into `source` (grey, colour or the module's DIB) or `*bilevel` (bilevel
  // rows, 1 = black), with its resolution: the rows read; 0 when the feeder ran empty (the end
  // of a feeder scan, no page), less on a failure.
  int32_t (*scan_page)(bool first, int32_t expected, KitBitmap* source, PageBitmap** bilevel, int32_t* resolution);
  bool (*scan_feeder)();        // the acquisition's feeder is on: scanning goes on until it is empty
  int32_t (*scan_smoothing)();  // the module's colour smoothing answer
  void (*scan_end)();           // the acquisition ended: the module is unloaded
};

void pipe_set_host(const PipeHost& host);
const PipeHost& pipe_host();

// Automation job values read during acquisition and analysis.
struct PipeJob {
  int32_t rotation = 0;  // FOLIAN rotation code (1 CW90, 2 CW180, 3 CCW90)
  int32_t region = 0;    // 0 all, 1 text and tables only, 2 photos only
};
extern PipeJob g_pipe_job;

// Text zones of the pages other than the current one (their counts when last left).
int32_t pipe_other_pages_text_zones();
int32_t pipe_page_count();
int32_t pipe_current_page();
bool pipe_has_page_image();
int32_t pipe_current_source_depth();  // bits per pixel of the current page's source
bool pipe_current_page_unrecognised();
int32_t pipe_page_resolution();
// The current page's zones were edited by hand: zone state 2 (kept in its "lyt" file), the
// engine's analysis no longer stands.
void pipe_mark_zones_edited();

int32_t pipe_save_page_bilevel();
int32_t pipe_load_page_bilevel(int32_t index);
int32_t pipe_leave_page(int32_t index);
void pipe_save_page_zones(int32_t index);
int32_t pipe_goto_page(int32_t index);
void pipe_restore_zones(int32_t index);
int32_t pipe_add_pages(const char* path);
void pipe_delete_page(int32_t index);
void pipe_delete_temp_files();
void pipe_empty_page_table();
int32_t pipe_confirm_new_document();
void pipe_release_all();
// The page commands 350 to 356 and 360.
void pipe_page_command(int32_t id, intptr_t lparam);
// Opening files (5488): each file's pages appended after the last page; stops at a failure.
int32_t pipe_open_files(const std::vector<std::string>& paths);

int32_t pipe_acquire_page();
int32_t pipe_load_file_page();
int32_t pipe_binarize_page(int32_t index, int32_t a, int32_t b);
int32_t pipe_deskew_command();
int32_t pipe_autorotate(int32_t kind);
int32_t pipe_rotate_page(int32_t angle, int32_t rotate_zones);
int32_t pipe_rotate_zones(int32_t degrees, int32_t width, int32_t height);
int32_t pipe_analyse_page(int32_t rebuild, int32_t detect);
void pipe_analyse_command();
void pipe_add_full_page_zone(int32_t kind);
void pipe_drop_zones_by_region(int32_t region);
void pipe_map_error(int32_t code);
