// Recognition runs of the running program (runs.cpp): the commands that hand a page to the
// engine (5909), recognise every page into one output (5549), run automatic OCR (5907, 5910,
// 5911); the OCR and output steps of each page, the choice of the run's temporary output and
// the status log "status.log".
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// Carries out one of the run commands; false for an id that is not one.
bool run_command(HWND window, int32_t id);

void pipe_ocr_step();
void pipe_format_step(HWND window);
void pipe_prepare_output();

extern int32_t g_output_write_mode;     // 5569 create, 5570 append
extern int32_t g_run_has_text;
extern int32_t g_run_finished;          // set at the end of a run (a waiting DDE client sees it)
extern int32_t g_output_path_from_dde;  // the DDE [OUTPUT] command has set the output path
extern int32_t g_no_windows_warning_off;  // the DDE [DISABLEWNGNOWINDOW] command
extern std::string g_temp_output_path;
extern int32_t g_temp_output_is_temp;
// Installs the runs' hooks into the page pipeline and the export dispatcher.
void runs_install();
