// The Learn dialog's arithmetic and log model: the learn accessors' table, the word's layout in
// the picture, the correction box, the pending log text and the trimming of the log.
#include "engine/frame/learn_dialog.h"

#include <algorithm>
#include <cstring>

namespace {

// Without the decision stage's learning (a program that does not link it) there is no word.
int32_t no_len(void*) { return 0; }
const int16_t* no_box(void*) { return nullptr; }
const int16_t* no_cell(void*, int32_t) { return nullptr; }
const uint32_t* no_bitmap(void*, int32_t* w, int32_t* h, int32_t) {
  *w = *h = 0;
  return nullptr;
}
const UCOD* no_text(void*, int32_t) { return nullptr; }
int32_t no_set(void*, int32_t, const UCOD*, int32_t, int32_t) { return -1; }

constexpr LearnAccess kNoLearning = {no_len, no_len, no_box, no_cell, no_bitmap, no_text, no_set, no_len};
LearnAccess g_default = kNoLearning;
LearnAccess g_access = kNoLearning;

int32_t clamp16(int32_t v) { return std::clamp(v, 0, 0xFFFF); }

}  // namespace

LearnAccess& learn_access() { return g_access; }
void learn_access_reset() { g_access = g_default; }
void learn_access_install(const LearnAccess& access) { g_default = g_access = access; }

int32_t ldlg_answer(int32_t button) {
  switch (button) {
    case kLearnHidden: return 1;
    case kLearnDelete: return 2;
    case kLearnContinue: return 3;
    case kLearnFinish: return 4;
    case kLearnAccept: return 5;
    case kLearnUndo: return 6;
    case kLearnAbandon: return 7;
    default: return 0;
  }
}

LearnLayout ldlg_layout_word(int32_t pic_left, int32_t pic_top, int32_t pic_width, int32_t pic_height,
                             int32_t word_w, int32_t word_h) {
  LearnLayout l{};
  word_w = std::max(word_w, 1);
  word_h = std::max(word_h, 1);
  if (int64_t(pic_width) * word_h < int64_t(pic_height) * word_w) {
    l.width = pic_width;
    l.height = int32_t(int64_t(pic_width) * word_h / word_w);
  } else {
    l.width = int32_t(int64_t(pic_height) * word_w / word_h);
    l.height = pic_height;
  }
  l.width = std::max(l.width, 1);
  l.scale = std::max(int32_t(int64_t(word_w) * 256 / l.width), 1);
  l.left = pic_left + (pic_width - l.width) / 2;
  l.top = pic_top + (pic_height - l.height) / 2;
  return l;
}

void ldlg_box_place(int32_t cell_left, int32_t cell_right, const LearnLayout& layout, int32_t average_width,
                    int32_t* x, int32_t* width) {
  const int32_t w = (cell_right - cell_left) * 256 / layout.scale;
  const int32_t m = 5 * average_width;
  *x = cell_left * 256 / layout.scale + layout.left;
  *width = w;
  if (w < m) {
    *x = std::max(0, *x - (m - w) / 2);
    *width = m;
  }
}

namespace {

// Appends text at the end of the log, cuts the front while the log is too long, and leaves the
// caret at the end.
void append_to_log(LearnLog* log, LearnLogControl* control, const char* text) {
  const int32_t end = control->length();
  control->select(end, end);
  control->replace_selection(text);
  while (control->length() > kLearnLogMax) {
    control->select(0, kLearnLogCut);
    control->replace_selection("");
    log->trimmed += kLearnLogCut;
  }
  const int32_t last = control->length();
  control->select(last, last);
}

}  // namespace

void ldlg_flush_log(LearnLog* log, LearnLogControl* control) {
  if (log->pending_length == 0) return;
  log->pending[log->pending_length] = 0;
  append_to_log(log, control, log->pending);
  log->pending_length = 0;
  log->pending[0] = 0;
}

void ldlg_log_text(LearnLog* log, LearnLogControl* control, const char* text) {
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  if (log->pending_length + n >= kLearnPendingSize) ldlg_flush_log(log, control);
  if (n >= kLearnPendingSize) {
    append_to_log(log, control, text);  // too long to wait in the pending text
    return;
  }
  std::memcpy(log->pending + log->pending_length, text, static_cast<size_t>(n));
  log->pending_length += n;
  log->pending[log->pending_length] = 0;
}

void ldlg_log_delete(LearnLog* log, LearnLogControl* control, const uint16_t* range) {
  ldlg_flush_log(log, control);
  control->select(std::max(0, range[0] - log->trimmed), std::max(0, range[1] - log->trimmed));
  control->replace_selection("");
}

void ldlg_log_get_selection(LearnLog* log, LearnLogControl* control, uint16_t* range) {
  ldlg_flush_log(log, control);
  int32_t start = 0, end = 0;
  control->selection(&start, &end);
  range[0] = static_cast<uint16_t>(clamp16(start + log->trimmed));
  range[1] = static_cast<uint16_t>(clamp16(end + log->trimmed));
}

void ldlg_log_set_selection(LearnLog* log, LearnLogControl* control, const uint16_t* range) {
  ldlg_flush_log(log, control);
  control->select(std::max(0, range[0] - log->trimmed), std::max(0, range[1] - log->trimmed));
}

int32_t ldlg_charset(int32_t language) {
  if (language == 17) return 161;
  if ((language >= 18 && language <= 23) || language == 25 || language == 128) return 238;
  if (language == 24 || (language >= 32 && language <= 36)) return 204;
  if (language == 30 || language == 68) return 162;
  if ((language >= 38 && language <= 40) || language == 119 || language == 124) return 186;
  return 0;
}
