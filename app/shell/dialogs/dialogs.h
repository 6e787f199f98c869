// The dialog launcher with the user-interface language's adjustments (right-to-left layout
// for Arabic and Hebrew, the system font for Japanese, Korean and Chinese), and the two
// language dialogs on template 101: the recognition language (from the lexicons in the
// program folder) and the user-interface language (the base language and the libraries).
#pragma once
#include <windows.h>

#include <cstdint>

constexpr int32_t kLanguageTemplate = 101;
constexpr int32_t kLanguageCombo = 5377;

INT_PTR ui_run_dialog(HINSTANCE instance, int32_t template_id, HWND owner, DLGPROC procedure);
// -1 when the template is missing.
INT_PTR ui_dialog_with_system_font(HINSTANCE instance, int32_t template_id, HWND owner, DLGPROC procedure,
                                   LPARAM parameter);

INT_PTR CALLBACK ui_ocr_language_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void ui_fill_ocr_languages(HWND dialog, HWND combo);
int32_t ui_apply_ocr_language(HWND dialog, HWND combo);  // 0, or -1 (the old language stays)

INT_PTR CALLBACK ui_menu_language_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void ui_add_ui_language(HWND dialog, int32_t language);
