// The zone field dialogs (templates 104, 105, 106, 117): one modal dialog per FieldPrompt, owned
// by the canvas, with the prompt's value buffers shown and read back; edits of digits refuse
// any other character.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/zones/zone_fields.h"

constexpr int32_t kFieldTemplates[5] = {104, 105, 106, 106, 117};  // by prompt kind

// Runs the dialog of prompt p; 1 for OK, 0 for Cancel or a dialog that cannot be made.
int32_t zt_field_dialog(HWND owner, FieldPrompt& p);
LRESULT CALLBACK zt_digits_edit_proc(HWND w, UINT message, WPARAM wp, LPARAM lp);
