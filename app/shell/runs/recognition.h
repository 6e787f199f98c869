// The recognition driver of the running program (recognition.cpp): the current page through
// zelcore.dll with the settings' language, character set, pitch, zones and glyph banks, the
// resolution question (dialog 192) and the engine's progress in the progress dialog.
#pragma once
#include <windows.h>

#include <cstdint>

// Recognises the current page into the movable global block `result`: 0, or -1 without a page
// image, when the resolution was refused (the run is stopped) or when the engine failed.
int32_t rec_run_page(HGLOBAL result);
// The engine's progress report: 0 go on, -1 stop (the user pressed Stop).
int32_t rec_progress(int32_t phase, int32_t done, int32_t total);
// The language's "chset" resource to the engine (set_param 35): 0, -1 missing, -2 unreadable.
int32_t rec_set_charset(int32_t language);
// The language's "cvt" resource into the program's code table: 1 for the Cyrillic table.
int32_t rec_load_code_table(int32_t language);
extern uint8_t g_rec_code_table[1792];
// 1 go on, 0 stop: the resolution rule, and where a user is there dialog 192.
int32_t rec_check_resolution(int32_t dpi);
// Where the glyph banks live: the settings' bank file, or in an unattended job one in the
// copy's private folder (a job never overwrites the user's banks).
const char* rec_job_bank_path();
INT_PTR CALLBACK rec_resolution_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
constexpr int32_t kResolutionDialog = 192;
