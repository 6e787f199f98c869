// The main toolbar: a vertical bar of flat, captioned picture buttons at the main window's left
// edge (automatic OCR, acquire, sort, recognise, language, input source, page analysis,
// learning, output format, scanner settings) that light up under the mouse and post their
// commands to the main window; its tooltips and its agreement with the settings.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

extern HWND g_toolbar_tooltip;
extern HWND g_toolbar_hot;          // the button under the mouse, null when none
extern int32_t g_toolbar_language;  // the language the language button names, -1 at first
extern int32_t g_toolbar_active;    // buttons act and light up only while 1

LRESULT CALLBACK tb_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp);
LRESULT CALLBACK tb_button_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp);
// The picture a toolbar button shows now: the acquire button's by input source, a second
// picture while pressed (or disabled).
const char* tb_button_picture(HWND button);
// The caption and the tooltip text of the button of command id.
std::string tb_caption(int32_t id);
std::string tb_tooltip_text(int32_t id);
// The text of the menu item of command id, cut at its tab and without its first '&' (empty
// without a menu); the length.
int32_t tb_menu_item_text(HMENU menu, int32_t id, char* buffer, int32_t size);
