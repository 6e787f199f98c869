// Services of later parts of the program that the shell calls: the output format tables, the
// main window's menu and toolbar, the page table, the DDE server, the zone table, the page
// view's window placement and the automation object's progress report. The functions here are
// stand-ins (later_parts.cpp) that keep what they were given in `g_later`, so the shell's tests
// can read it back; each later issue replaces its own with the real service.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/delivery/automation.h"  // the word-processor and spreadsheet deliveries
#include "app/shell/dialogs/image_dialogs.h"  // the Adjust Image dialog's page service
#include "platform/imaging/page_saving.h"  // what the image saves read of a page and the job

struct LaterPartsLog {
  int32_t format_allowed = 1;             // fmt_code_allowed's answer
  int32_t text_format_accepted = 0;       // the Text format dialog's answer
  std::vector<int32_t> handled;           // commands handed to a later part's handler
  bool page_image = false;                // the current page has an image
  int32_t graphics_format = 0;            // fmt_supports_graphics's answer
  int32_t confirm_new_document = 0;       // pipe_confirm_new_document's answer (-1: the user declines)
  std::string format_name = "Rich Text Format";  // the output format's row: name and extension
  std::string format_extension = ".rtf";
  int32_t can_append = 1;                 // fmt_can_append's answer
  struct Page {
    std::string source;  // source file name, empty for a scanned page
    int32_t reduction, rotation;
  };
  std::vector<Page> pages;                // the page table
  int32_t current_page = -1;              // index, -1 without a current page
  int32_t source_depth = 1;               // bits per pixel of the current page's source bitmap
  std::vector<std::string> added_pages;   // pipe_add_pages calls
  int32_t add_pages_answer = 1;           // pipe_add_pages's answer (negative: a failure)
  bool page_unrecognised = false;         // the current page has an image not yet recognised
};
extern LaterPartsLog g_later;

int32_t fmt_code_allowed(int32_t language);
int32_t fmt_text_format_dialog(HWND owner);
void tb_sync_with_settings();
// The main window's commands that later parts carry out (page table, acquisition, runs, image
// saves, scanner, printing, wizard, About ...).
void app_later_command(HWND window, int32_t id, LPARAM lparam);
// The recognition runs' commands (5909, 5549, 5907, 5910, 5911), installed by the program.
extern bool (*g_run_command_hook)(HWND window, int32_t id);
HWND tb_create_toolbar(HWND main_window);  // null until the toolbar exists
int32_t pipe_other_pages_text_zones();
bool pipe_has_page_image();
int32_t fmt_supports_graphics();
int32_t pipe_confirm_new_document();  // -1 when the user keeps the document
void pv_remeasure_canvas();
void bar_layout_page_selector();
void fmt_sync_format_choice();
// The output format's row named by `SettingsRecord.file_format_name`: its name and extension.
void fmt_output_row(std::string* name, std::string* extension);
int32_t fmt_can_append();
void rec_check_bank_folder();
int32_t exp_langid_of_language(int32_t language);  // 0 when unknown (the output language table)
void pv_place_window(HWND window, int32_t where);
int32_t pipe_page_count();
int32_t pipe_current_page();
int32_t pipe_current_source_depth();
bool pipe_current_page_unrecognised();
void pipe_empty_page_table();        // and its pages' temporary files
int32_t pipe_add_pages(const char* path);
// A later copy hands its request to the running copy by DDE; 0 when done.
int32_t dde_forward_to_running(const char* command_line, const char* file);
void dde_server_start(HWND main_window);
void dde_server_stop();
void bar_create_page_selector(HWND main_window);
int32_t __cdecl rec_progress_callback(int32_t kind, int32_t done, int32_t total);

// The zone canvas's private message: measure again after the frame moved it.
constexpr UINT kCanvasRemeasure = WM_USER + 101;
// The tool palette's cursor of a tool character on the canvas (the palette's own part).
void pv_set_tool_cursor(HWND window, int32_t tool);
extern int32_t g_no_zone_warning_off;  // the DDE switch of the "No windows defined" warning
// The page table's services of the image saves and pictures (page_images.cpp): a page's
// source bitmap, record values and temporary files; its bilevel image written to "mlt"; an
// image file loaded as the pipeline loads it (1 or a KitCode); the job's resolution, depth,
// quality and output code (its batch flag is g_batch_mode).
IsavePage pipe_image_page(int32_t page);
int32_t pipe_save_page_bilevel(int32_t page);
int32_t pipe_load_image_file(const char* path, KitBitmap* bm, int32_t option);
IsaveJob pipe_job_image_values();
// The page-image path the XML export fills in before it asks for the page image.
std::string exp_page_image_path();
// The current page as the Adjust Image dialog reads and changes it.
AdjustService pipe_adjust_service();
