// The start-up picture (template 178), the About box (template 113) with its version lines and
// the web link, and the link itself: an internet shortcut written to the temporary folder and
// handed to the shell. The shell call goes through a seam that tests replace.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/periphery/about_text.h"  // build_number
#include "app/shell/start/startup.h"            // the logo flags, app_show_logo, app_close_logo_dialogs

constexpr const char* kMakerWebSite = "www.orva.example";

INT_PTR CALLBACK splash_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK about_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The About box's link in client coordinates, set each time the box is painted.
extern RECT g_about_link;

// Writes "zela.url" into the temporary folder and has the shell open it; 0, or -1 when the file
// cannot be written.
int32_t web_open_site();
// What opens the shortcut (ShellExecuteA "open" by default); returns the old one.
using WebShellOpen = void (*)(HWND owner, const char* path);
WebShellOpen web_set_shell_open(WebShellOpen open);
// The main window's commands 370 (the maker on the Internet) and 5393 (About).
void about_command(HWND window, int32_t id, LPARAM lparam);
