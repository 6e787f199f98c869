// Delivery of a job's output and the output dialogs of the running program (delivery.cpp,
// format_dialogs.cpp): see those files.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "app/output/export_dispatch.h"
#include "app/output/table_adapters.h"

// After the last page: clipboard, application hand-overs, the copy to the destination, the
// status log's output entry and the summary. A failed copy keeps the temporary output (its
// path in g_delivery_kept_output), sets the job's error 36 and shows no summary.
void exp_deliver(ClipboardBlock* clip);
void exp_open_wordpad(const char* path, int32_t name_id);
void exp_show_message(const char* message);
// Puts the shell's boxes, dialog 127 and cursor into the export dispatcher, the shell's memory,
// error reporter, job error and language into the output's host, and the profile's
// "all_formats" into the format rules.
void exp_install_shell_writers();
// The current page into the job before it is written: its resolution and bitmap (the RTF
// writer's paper and pictures) and the settings' Include graphics.
void exp_job_take_page(ExportJob* job);
extern std::string g_delivery_kept_output;
// The status log's output entry (runs.cpp).
void pipe_status_write_output(const char* path);

// Dialog 127: ',' or '.'.
uint8_t exp_ask_decimal_sep();
INT_PTR CALLBACK exp_decimal_sep_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Dialog 118 and the format texts it (and the setup wizard) shows.
INT_PTR fmt_settings_info_dialog(HWND owner);
void fmt_fill_format_info(HWND dialog);
