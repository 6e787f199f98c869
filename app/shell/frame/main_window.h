// The main window's frame: the menu bar built from one table, the menu modes and the states of
// the OCR commands, the command dispatcher (a table of ids to handlers behind the idle gate), the
// layout of the four children by their size properties, dropped image files, the image-file
// filter, and the three file dialogs of the shell (open images, save the text output, font
// dictionary) with their hook procedures on the program's templates.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>

extern HMENU g_main_menu;      // the menu bar built in code
extern HFONT g_ui_font;        // the main window's font in the UI language's character set
extern HWND g_toolbar, g_tool_palette, g_page_selector;
extern int32_t g_menu_mode;    // the last ui_set_menu_mode, -1 before the first
extern int32_t g_stop_job;     // the running job is asked to stop
extern int32_t g_run_interactive;  // the running job's copy of interactive learning
extern char g_open_selection[2260];  // the open dialog's selection

// One row of the menu bar's table: a top-level popup, a nested popup and its end, a command
// item or a separator. `arg` fills the text's %s or %i ("\1" stands for the caption).
enum class MenuRowKind : uint8_t { Popup, Sub, EndSub, Item, Greyed, Separator };
struct MenuRow {
  MenuRowKind kind;
  int32_t id;
  uint32_t text;
  const char* arg;
};
const MenuRow* app_menu_rows(size_t* count);

HMENU app_build_menu();
// Builds the menu bar again (UI language switch) and puts it on the main window.
void app_rebuild_menu();
void ui_enable_menu_item(HMENU menu, UINT id_or_position, UINT flags);
void ui_check_menu_item(HMENU menu, UINT id, UINT flags);
void ui_set_menu_mode(int32_t mode);
void ui_enable_popup(HMENU menu, int32_t position, bool grey);
void ui_update_ocr_commands(int32_t allow);

// The frame's messages (everything but the close and destroy steps of start-up's procedure).
LRESULT app_frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The dispatcher: 0 for a handled id (and for every id while the UI is busy), else the default
// window procedure's result.
LRESULT app_command_proc(HWND window, UINT message, WPARAM id, LPARAM lparam);
void app_send_command(int32_t command, LPARAM lparam);
void app_layout_children();
void app_drop_files(HWND window, HDROP drop);
int32_t app_confirm_default_settings(HWND window);

// The filter of the image files, '|' turned into NUL; empty when it does not fit `size`.
void app_image_filter(char* buffer, size_t size);
// 1 to 6 for ".tif", ".tiff", ".bmp", ".pcx", ".jpg", ".jpeg" in any case, else 0.
int32_t app_image_type_index(const char* extension);

int32_t app_open_dialog();
int32_t app_save_output_dialog();
int32_t app_dictionary_dialog(int32_t command);
// A chosen file name as it is kept: the full path with "." and ".." folders resolved and the
// name itself as given; empty when it does not fit `size` characters.
std::string app_canonical_path(const char* chosen, size_t size);

constexpr int32_t kOpenTemplate = 191, kSaveOutputTemplate = 175, kDictionaryTemplate = 174;
