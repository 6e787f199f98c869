// The Learn dialog: during a run with learning on, the decision stage shows each doubtful word
// (its character images scaled into a picture, the current one highlighted), the current
// character's reading in a small edit box and a log of what was learnt; the user corrects the
// reading and presses a button, and the answer goes back to the decision stage. The decision
// stage drives the dialog through one callback (shim_learn_callback, commands 1 to 10) and the
// dialog reads the word back through the learn accessors.
//
// This header holds what does not need a window: the learn accessors as a table (the run's
// wiring installs the decision stage's, engine/wordcorrect/learn.h; a stand-in without a word
// until then; tests put doubles),
// the layout of a word in the picture, the place of the correction box, and the log with its
// pending text, trimming and positions counted from the first character ever written. The
// dialog itself is learn_dialog_win32.cpp.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"
#include "engine/wordcorrect/learn.h"

LearnAccess& learn_access();
// Back to the default table.
void learn_access_reset();
// Makes `access` the default table and the current one.
void learn_access_install(const LearnAccess& access);

// Button ids of dialog 116 and the answers they give.
enum LearnControl : int32_t {
  kLearnPicture = 5584,
  kLearnLog = 5585,
  kLearnCorrection = 5586,
  kLearnDelete = 5592,
  kLearnContinue = 5593,
  kLearnFinish = 5594,
  kLearnAccept = 5595,
  kLearnHidden = 5596,  // answer 1: no control of the dialog has this id
  kLearnUndo = 5598,
  kLearnAbandon = 5599,
};
constexpr int32_t kLearnDialog = 116;
// The answer of a button (1 to 7), 0 for another id.
int32_t ldlg_answer(int32_t button);

// A word laid out in the picture: display size, scale (source pixels x 256 per screen pixel)
// and the top-left corner of the image.
struct LearnLayout {
  int32_t width, height, scale, left, top;
};
// Fits a word of word_w x word_h pixels into the picture rectangle keeping its aspect, centred.
LearnLayout ldlg_layout_word(int32_t pic_left, int32_t pic_top, int32_t pic_width, int32_t pic_height,
                             int32_t word_w, int32_t word_h);
// The correction box under a character (cell left and right in word pixels): its x and width, at
// least five average character widths, centred on a narrow character, never left of 0.
void ldlg_box_place(int32_t cell_left, int32_t cell_right, const LearnLayout& layout, int32_t average_width,
                    int32_t* x, int32_t* width);

// The log's edit control as the log model uses it.
struct LearnLogControl {
  virtual ~LearnLogControl() = default;
  virtual int32_t length() = 0;
  virtual void select(int32_t start, int32_t end) = 0;
  virtual void selection(int32_t* start, int32_t* end) = 0;
  virtual void replace_selection(const char* text) = 0;
};

constexpr int32_t kLearnPendingSize = 200;  // bytes of pending log text with its end
constexpr int32_t kLearnLogMax = 5010;      // characters kept before the front is cut
constexpr int32_t kLearnLogCut = 3000;      // characters cut at a time

struct LearnLog {
  char pending[kLearnPendingSize];
  int32_t pending_length;
  int32_t trimmed;  // characters cut from the front so far
};
void ldlg_log_text(LearnLog* log, LearnLogControl* control, const char* text);
void ldlg_flush_log(LearnLog* log, LearnLogControl* control);
// Commands 7, 8, 9: positions counted from the first character ever written.
void ldlg_log_delete(LearnLog* log, LearnLogControl* control, const uint16_t* range);
void ldlg_log_get_selection(LearnLog* log, LearnLogControl* control, uint16_t* range);
void ldlg_log_set_selection(LearnLog* log, LearnLogControl* control, const uint16_t* range);

// The character set of the log font for a language (Greek 161, Central European 238, Cyrillic
// 204, Turkish 162, Baltic 186, others 0).
int32_t ldlg_charset(int32_t language);

// Windows only: the callback the decision stage drives the dialog with (commands 1 to 10); a
// dialog placed like a numeric keypad's keys over its owner (1 bottom-left .. 9 top-right); a
// window's client area painted white (1).
// Commands 7 to 10 pass the address of their data in the argument (32 bits wide in the
// shipped 32-bit interface).
extern "C" int32_t ZEL_CALL shim_learn_callback(void* word, int32_t command, intptr_t argument);
void ldlg_place(void* window, int32_t position);
// The open dialog's window, null while it is closed.
void* ldlg_window();
int32_t ldlg_paint_white(void* window, void* dc);
