// The program's start-up as the first copy: names, command line, folders, UI language, window
// classes, the main window, the settings, the engine, the DDE server and the event hook; the
// command line's file opened as the document; the engine's requests for texts; and the main
// window's end (the close request and the clean-up of WM_DESTROY).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "app/startup/start_rules.h"

extern int32_t g_auto_flags;        // kAutoMode, kAutoLearn, kAutoNext
extern std::string g_auto_boot;     // the boot file named after "-auto"
extern std::string g_cmdline_file;  // the command line's input file, empty when none
extern int32_t g_logo, g_logo_alt, g_wizard_after_logo;  // the three logo flags
extern HWND g_logo_dialog, g_logo_alt_dialog;
extern int32_t g_startup_done;      // start-up has finished (reported to the engine)
extern int32_t g_cache_dstream;     // WIN.INI "cache_dstream", for the scanner modules
extern int32_t g_close_enabled;     // 0 while a DDE script keeps the main window from closing
extern std::string g_image_comment; // the comment of image files the program saves

constexpr int32_t kEngineVersion = 2049;

// 1 ready, 0 the process must end. first_copy starts the DDE server; com_started runs hidden.
int32_t app_startup(HINSTANCE instance, const char* command_line, int32_t show, int32_t reserved, bool first_copy,
                    bool com_started);
// 1; -1 when the program's own path is unknown.
int32_t app_find_program_folder();
// 1 when the engine's version is the one this program needs, or the user chose to go on.
int32_t app_check_engine_version();
void app_open_command_line_file();
// The engine's request for a UI text: 6452 the glyph-bank mode and path, else a catalog text.
int32_t __cdecl rec_string_callback(int32_t id, char* buffer, int32_t size);
// Moves a window back onto the screen when less than 10 pixels of it show; 1 when it moved.
int32_t app_keep_window_on_screen(HWND window);

void app_show_logo();
void app_show_logo_alt();
void app_close_logo_dialogs(bool by_user);
// Starts zone editing on the current page, which creates the zone canvas; called by
// app_close_logo_dialogs while the canvas is missing. Wired by the start-up; null: nothing.
extern void (*g_edit_current_page)();

// The main window's answer to WM_CLOSE (and WM_QUERYENDSESSION): true when it may go, the
// engine then ended.
bool app_close_request(HWND window);
// WM_DESTROY: DDE server, temporary files, event hook, quit message.
void app_on_destroy();
// The window procedure of the main window.
LRESULT CALLBACK app_main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
