// The zone canvas: the child window of the main window ("ppc") that shows the page view with
// its zones and turns mouse input into zone-editor events. It scrolls in image pixels, scrolls
// by itself while a drag holds the capture outside it, tells a right click from a right
// double-click with two timers, shows the context menu (View zooms, the zone's type, delete,
// undo), the Coordinates dialog and the layout file dialogs, and passes the commands it does
// not handle to the main window's dispatcher.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/images/page_bitmap.h"

constexpr UINT kCanvasContextMenu = WM_USER + 100;  // 1124: the context menu at the cursor
constexpr UINT kPaletteButtonState = 1028;          // (id, 1 pressed / 2 released) to the tool palette
constexpr int32_t kCoordsTemplate = 115, kLayoutOpenTemplate = 175;

extern HWND g_coords_dialog;
extern int32_t g_mouse_captured;
extern UINT_PTR g_click_timer, g_menu_block_timer;
extern int32_t g_last_click_x, g_last_click_y;
extern int32_t g_menu_zone;
extern int32_t g_layout_all_pages;

LRESULT CALLBACK pv_canvas_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void pv_create_windows(const char* layout_name, HWND main_window);
void pv_show_windows();
void pv_destroy_windows();
void pv_invalidate();
void pv_get_scroll(int32_t* x, int32_t* y);
void pv_scroll_to(int32_t x, int32_t y);
void pv_set_scroll_bars();
void pv_capture_mouse(int32_t on);
void pv_show_coordinates(int32_t x, int32_t y);
INT_PTR CALLBACK pv_coords_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The main window's menu items (5472 ignored); check and uncheck mirror the zoom buttons
// 5649, 5651 and 5652 on the tool palette.
void pv_menu_enable(int32_t id);
void pv_menu_gray(int32_t id);
void pv_menu_check(int32_t id);
void pv_menu_uncheck(int32_t id);
void pv_menu_toggle(int32_t id);
void pv_update_commands();

// The context menu at a client point (view point for the zone under it); -1 outside the page.
int32_t pv_context_menu(HWND window, int32_t cx, int32_t cy, int32_t vx, int32_t vy);
int32_t pv_menu_delete_zone(HWND window);
int32_t pv_menu_set_type(HWND window, int32_t id);

int32_t zf_open_dialog(HWND window);
int32_t zf_file_dialog(HWND window, char* buffer, int32_t size, const char* title, int32_t save);
int32_t zf_layout_dialog(HWND window, char* buffer, int32_t size, int32_t index);
UINT_PTR CALLBACK zf_open_hook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Zone editing of the current page (leaving a running editor first); zed_open's answer.
int32_t zed_edit_page(const char* layout_name, HINSTANCE instance, HWND main_window, PageBitmap* bitmap);
