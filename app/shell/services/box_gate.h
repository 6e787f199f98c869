// The one road of every message box of the program. While nobody can answer (an automation
// job, a DDE command, or a process COM started) no box is shown: its caption and text go to
// the debugger output and to a record that tests read back, and the caller gets the cautious
// answer of the box's buttons (Cancel, No, Abort, else OK).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct GatedBox {
  std::string caption;
  std::string text;
  uint32_t style;
  int32_t answer;
};

// True while `g_batch_mode`, `g_dde_mode` or `g_com_started` is set.
bool ui_unattended();

// The answer a box of these buttons gets when nobody is there.
int32_t ui_cautious_answer(uint32_t style);

// MessageBoxA behind the gate: the button pressed, or the cautious answer when unattended.
int32_t ui_message_box(HWND owner, const char* text, const char* caption, uint32_t style);

// Stands in for the user (tests): while set, a box that would be shown is handed to it instead
// of MessageBoxA, and its answer is the button pressed. Null shows boxes again.
void ui_set_box_answerer(int32_t (*answer)(const GatedBox& box));

// The boxes withheld so far, oldest first.
const std::vector<GatedBox>& ui_gated_boxes();
void ui_clear_gated_boxes();
