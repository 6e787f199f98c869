// The zone editor's command handler: every Edit and View menu command, accelerator, palette
// click and canvas mouse event of the zone editor arrives at zed_command with its id. Mouse
// events drive a small state machine (idle, drawing, reshaping, moving, numbering, paste
// waiting, paste placing) over the editing operations of the zone model; menu zooms keep the
// page point under the canvas centre, key zooms centre the mouse point; after every command
// the Edit menu's items are enabled or grayed from the zone table, the selection, the
// clipboard and the undo copy.
#pragma once
#include <windows.h>

#include <cstdint>

// Mouse states.
enum : int32_t {
  kZedIdle = 0,
  kZedDrawing = 1,
  kZedReshaping = 2,
  kZedMoving = 3,
  kZedNumbering = 4,
  kZedPasteWaiting = 5,
  kZedPastePlacing = 6,
};

extern int32_t g_zed_state;   // the mouse state
extern char g_zed_tool;       // 'r' rectangle, 'p' polygon, 'n' selection
extern int32_t g_zed_painted; // 0 until the canvas's first paint of the page
extern char g_zed_layout_name[121];
extern char g_zed_title[120];
extern int32_t g_tool_span;   // width of the palette's tool row: thirds choose the tool

// Opens the editor on the current page: 0, or -2 when the zone table cannot be made.
int32_t zed_open(HWND window, const char* title, const char* layout_name);
// Runs one command; x, y are canvas points plus the scroll offsets. 0, or -1 when a layout
// load fails or leaving with 5681 is refused.
int32_t zed_command(HWND window, int32_t id, int32_t line, int32_t x, int32_t y, int32_t shift, int32_t control,
                    int32_t alt, const char* file_name);
void zed_refresh_palette(HWND window);
int32_t zed_load_layout(HWND window, const char* file_name);
// Ends drawing, numbering or a waiting paste; drags are left to their release.
void zed_end_mouse_op(HWND window);
void zed_redraw_band(HWND window);
// The zone model's hooks for the editor: the page view's painter with the palette's type line
// and tool taken from the editor; the engine and the page table's hooks in use are kept.
void zed_use_host();
