// The program-wide state the shell's services share: the module that holds the resources,
// the program's names and folder, the unattended-run flags that gate every message box, the
// sticky job error and the error count, the user-interface language and the progress flags.
// Start-up fills the names and the folder; until then they hold the defaults below.
#pragma once
#include <windows.h>

#include <cstdint>

extern HINSTANCE g_instance;     // module holding the string tables, templates and pictures
extern HWND g_main_window;       // null until the main window exists
extern HWND g_zone_canvas;       // null until the zone canvas exists
extern char g_caption[20];       // the window caption and box title
extern char g_app_name[20];      // the caption up to its first blank: the WIN.INI section
extern char g_short_name[10];    // help file and default names
extern char g_title_name[100];   // the name in the main window's title
extern char g_program_dir[260];  // the program folder, ending in a backslash
extern char g_install_dir[260];  // the program folder without a final "bin\" (the default boot file)

// Unattended runs: an automation job, a DDE command, or a process COM started.
extern int32_t g_batch_mode;
extern int32_t g_dde_mode;
extern int32_t g_com_started;

extern int32_t g_last_error;    // first failure of a job (FolianDefinitionLib error codes)
extern uint32_t g_error_level;  // counted error messages shown since the last reset

extern int32_t g_ui_language;   // WIN.INI "menu": 0 ids, 1 base language, else a language number
extern int32_t g_catalog_hit;   // the last msg_get text came from the UI language
extern int32_t g_rtl_layout;    // the right-to-left layout is in force

extern int32_t g_progress_visible;  // 0: progress reports go to the automation client
extern int32_t g_colour_display;    // the display shows colours (the progress bar's colour)
extern int32_t g_ui_idle;           // 0 while a page is acquired or prepared: commands are ignored
