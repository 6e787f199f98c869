// The OCR wizard: six modal pages (templates 181 to 186) that lead through the settings of one
// recognition run: welcome, image source, scanner, document language, output, and a last page
// whose Go starts automatic OCR. Back and Next walk the pages (an image file as the source
// skips the scanner page both ways); Cancel on any page puts the settings record and the
// settings kept beside it back as they were when the wizard started.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

extern HWND g_wizard_page;  // the page shown, null while no wizard runs

// 0 when the user finished with Go (5910 is posted to the main window), -1 when cancelled.
int32_t wiz_run(HWND main_window);
// Clears the start-up request and cancels the wizard when a page is shown.
void wiz_close();
// Places a page, sets its caption and the texts of its buttons.
void wiz_init_page(HWND page);
// The catalog texts first to last of the group joined and formatted with the program caption.
std::string wiz_page_text(uint32_t group, int32_t first, int32_t last);
// Page 3's values: the scanner's model, resolution, paper format and brightness.
void wiz_show_scanner(HWND page);
// The main window's command 6177.
void wiz_command(HWND window, int32_t id, LPARAM lparam);
