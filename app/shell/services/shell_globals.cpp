// Definitions and start values of the shell's program-wide state (see shell_globals.h).
#include "app/shell/services/shell_globals.h"

HINSTANCE g_instance = nullptr;
HWND g_main_window = nullptr;
HWND g_zone_canvas = nullptr;
char g_caption[20] = "FNE";
char g_app_name[20] = "FNE";
char g_short_name[10] = "FNE";
char g_title_name[100] = "FNE";
// Both folders start as the current directory and end in a backslash, because callers append a
// file name directly.
char g_program_dir[260] = ".\\";
char g_install_dir[260] = ".\\";

int32_t g_batch_mode = 0;
int32_t g_dde_mode = 0;
int32_t g_com_started = 0;

int32_t g_last_error = 0;
uint32_t g_error_level = 0;

// Starts at 1, since 0 would show ids such as x1510x instead of texts.
int32_t g_ui_language = 1;
int32_t g_catalog_hit = 0;
int32_t g_rtl_layout = 0;

int32_t g_progress_visible = 1;
int32_t g_colour_display = 1;
int32_t g_ui_idle = 1;
