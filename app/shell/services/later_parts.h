// What the shell's services call in the rooms above them: the output format tables, the main
// window's menu and toolbar, the page table, the DDE server, the zone table, the page view's
// window placement, the scanner's commands and the automation object's progress report. Each
// is defined in the room that owns it and found when the program links, so no service includes
// a higher room. later_parts.cpp routes the commands the frame hands on (recognition runs,
// scanner) and records them in `g_later` for the window tests.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/page_saving.h"  // what the image saves read of a page and the job

struct LaterPartsLog {
  std::vector<int32_t> handled;  // the commands app_later_command was handed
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
// The frame's menu bar built again (UI language switch).
void app_rebuild_menu();
// 1 when the word processor's automation server resolves (delivery).
int32_t exp_word_installed();
// The scanner: the model's name in the settings, the Select Source and Scanner Options commands.
const char* scan_settings_model_name();
void scan_choose_source(HWND window);
int32_t scan_options_command(HWND window);
