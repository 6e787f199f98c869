// The page pipeline in the program: the page commands (previous, next, go to, delete, move,
// new document), opening and acquiring files, analyse and deskew, and the program's side of
// the pipeline's hooks (boxes through the gate, the progress dialog, the window's refresh).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "app/pages/pipeline.h"

// Commands 350-356, 360, 5488, 5550, 6151 and 6180.
void app_page_command(HWND window, int32_t id, LPARAM lparam);
// The hooks of the user's side; the engine's are added by the spine (app_install_page_pipeline).
PipeHost app_page_ui_host();
// The open dialog's selection: the number of files chosen (0 with a message beyond 100), and
// the full path of file n (from 0).
int32_t pipe_file_list_count();
std::string pipe_file_list_item(int32_t n);
// The pipeline's hooks with the engine's, and the pages' files in the private folder (start-up).
void app_install_page_pipeline();
