// The scan dialogs: the scan options dialog (template 112) that probes the scanner's
// capabilities through a session after its first paint and writes the choices into the
// settings and WIN.INI; the scanner list (template 125) of every source of every module in the
// program folder; and the one-page reminder (template 176). None of them is shown while nobody
// can answer (an automation job or a DDE command).
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/settings/settings_record.h"

// Command 5381: the options dialog, then the module unloaded. The dialog's result, or -1
// (pending scans, or nobody to answer).
int32_t scan_options_command(HWND window);
INT_PTR CALLBACK scan_options_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
int32_t scan_read_capabilities(HWND dialog, SettingsRecord* settings, int32_t index, int32_t from_settings,
                               int32_t resolution, int32_t paper);
void scan_update_ok(HWND dialog);
void scan_show_exposure(HWND dialog);
// True once the options dialog has read the capabilities after its first paint.
bool scan_options_ready();

INT_PTR CALLBACK scan_list_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// 0 go on, -1 the user cancelled the reminder.
int32_t scan_one_page_check(HMODULE module, int32_t index, HWND window);
INT_PTR CALLBACK scan_one_page_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Dialog ids.
enum : int32_t {
  kScanOptionsDialog = 112,
  kScanListDialog = 125,
  kScanOnePageDialog = 176,
};
