// The page selector: a bar along the main window's bottom with one numbered button per page
// (at most 50 at a time), arrow buttons to the previous and next page when not all fit,
// tooltips describing each page and a popup menu per page button. Everything it asks for is a
// command to the main window.
#pragma once
#include <windows.h>

#include <cstdint>

extern HWND g_selpage_tooltip;
extern int32_t g_selpage_first;  // page index on button 1000

LRESULT CALLBACK bar_selpage_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp);
LRESULT CALLBACK bar_selpage_button_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp);
// Places and shows the buttons for the page table's count and current page; -1 without the bar
// or with an empty client area.
int32_t bar_layout_selpage();
// The popup menu of page index `page` (items 353 to 356 with their enabling); the caller
// destroys it.
HMENU bar_selpage_menu(int32_t page);
