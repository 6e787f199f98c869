// The Learn dialog as a window: modeless dialog 116 of the engine's module, its procedure
// LearnDlgProc, the callback the decision stage drives it with (shim_learn_callback), the
// drawing of the word (each character's 1-bit image stretched onto the picture through a brush,
// the current one highlighted) and the answer wait: a message loop that runs until one of the
// answer buttons has been pressed.
#include <windows.h>

#include <cstring>

#include "engine/frame/api.h"
#include "engine/frame/instance.h"
#include "engine/frame/language.h"
#include "engine/frame/learn_dialog.h"
#include "engine/zelcore.h"

namespace {

constexpr DWORD kRopBrushWhereSet = 0x00E20746;  // DSPDxax: the brush where the source is set
constexpr UINT kOwnerNotice = WM_USER + 1;        // the owner hears the button pressed
constexpr WPARAM kUserButton = 8;                  // a button its parent paints (notification 1)

struct DialogState {
  RECT picture;  // left, top, width, height in dialog client coordinates (right/bottom: size)
  LearnLayout layout;
  int32_t box_cx, box_top, box_height, box_half;
  void* word;
  int32_t current;
  HCURSOR saved_cursor;
  bool waiting;
  int32_t button;
  bool closing;
  LearnLog log;
  HBRUSH highlight, normal;
  bool colour;
  HFONT log_font, box_font;
  bool finished;
  int32_t average_width;
};

HWND g_dialog = nullptr;
DialogState* g_state = nullptr;

// The log's edit control.
class LogEdit : public LearnLogControl {
 public:
  explicit LogEdit(HWND edit) : edit_(edit) {}
  int32_t length() override { return static_cast<int32_t>(GetWindowTextLengthA(edit_)); }
  void select(int32_t start, int32_t end) override { SendMessageA(edit_, EM_SETSEL, WPARAM(start), LPARAM(end)); }
  void selection(int32_t* start, int32_t* end) override {
    DWORD s = 0, e = 0;
    SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    *start = static_cast<int32_t>(s);
    *end = static_cast<int32_t>(e);
  }
  void replace_selection(const char* text) override {
    SendMessageA(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  }

 private:
  HWND edit_;
};

void flush_log() {
  LogEdit edit(GetDlgItem(g_dialog, kLearnLog));
  ldlg_flush_log(&g_state->log, &edit);
}

HWND owner() { return static_cast<HWND>(g_eng.owner_window); }

// Pumps the messages now queued (only the dialog's when the pump switch is set).
void pump_pending() {
  MSG msg;
  const HWND filter = g_eng.pump_switch ? g_dialog : nullptr;
  while (PeekMessageA(&msg, filter, 0, 0, PM_REMOVE)) {
    if (!g_dialog || !IsDialogMessageA(g_dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

int32_t word_len() { return learn_access().word_len(g_state->word); }

// Draws character pos of the word on dc (highlighted or not); 0, or -1 when its cell reaches
// right of the word box or it has no image.
int32_t draw_char(HDC dc, int32_t pos, bool highlighted) {
  const LearnAccess& a = learn_access();
  const int16_t* box = a.word_box(g_state->word);
  const int16_t* cell = a.cell(g_state->word, pos);
  if (!box || !cell || cell[3] > box[3]) return -1;
  int32_t w = 0, h = 0;
  const uint32_t* bits = a.cell_bitmap(g_state->word, &w, &h, pos);
  if (!bits || w <= 0 || h <= 0) return -1;
  const int32_t words = (w + 31) / 32;
  // Device-dependent rows: the first byte holds the leftmost pixels.
  uint8_t* rows = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size_t(words) * 4 * size_t(h)));
  if (!rows) return -1;
  for (int32_t i = 0; i < words * h; ++i) {
    const uint32_t v = bits[i];
    rows[4 * i] = uint8_t(v >> 24), rows[4 * i + 1] = uint8_t(v >> 16);
    rows[4 * i + 2] = uint8_t(v >> 8), rows[4 * i + 3] = uint8_t(v);
  }
  HBITMAP bitmap = CreateBitmap(words * 32, h, 1, 1, rows);
  HeapFree(GetProcessHeap(), 0, rows);
  if (!bitmap) return -1;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old_bitmap = SelectObject(src, bitmap);
  HGDIOBJ old_brush = SelectObject(dc, highlighted ? g_state->highlight : g_state->normal);
  // Set pixels (1) become the background colour, all ones: the brush is painted there.
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  const int32_t s = g_state->layout.scale;
  const int32_t top = cell[0], left = cell[1], bottom = cell[2], right = cell[3];
  StretchBlt(dc, left * 256 / s + 1, top * 256 / s + 1, (right - left) * 256 / s, (bottom - top) * 256 / s, src, 0, 0,
             w, h, kRopBrushWhereSet);
  SelectObject(dc, old_brush);
  SelectObject(src, old_bitmap);
  DeleteDC(src);
  DeleteObject(bitmap);
  return 0;
}

// Lays the word out in the picture: the control is moved to the display size and framed.
void layout_word() {
  const int16_t* box = learn_access().word_box(g_state->word);
  const int32_t ww = box ? box[3] + 1 : 1, wh = box ? box[2] + 1 : 1;
  const RECT& p = g_state->picture;
  g_state->layout = ldlg_layout_word(p.left, p.top, p.right, p.bottom, ww, wh);
  const LearnLayout& l = g_state->layout;
  MoveWindow(GetDlgItem(g_dialog, kLearnPicture), l.left - 1, l.top - 1, l.width + 5, l.height + 4, TRUE);
  HDC dc = GetDC(g_dialog);
  if (dc) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, l.left - 1, l.top - 1, l.left + l.width + 3, l.top + l.height + 2);
    SelectObject(dc, old);
    ReleaseDC(g_dialog, dc);
  }
}

int32_t draw_word(HDC dc) {
  const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  int32_t r = 0;
  for (int32_t i = 0; i < word_len(); ++i) {
    const int32_t c = draw_char(dc, i, i == g_state->current);
    if (c < 0) r = c;
  }
  SetCursor(previous);
  return r;
}

// The correction box under the current character, holding its reading.
void show_current() {
  const int16_t* cell = learn_access().cell(g_state->word, g_state->current);
  if (!cell) return;
  int32_t x = 0, width = 0;
  ldlg_box_place(cell[1], cell[3], g_state->layout, g_state->average_width, &x, &width);
  HWND box = GetDlgItem(g_dialog, kLearnCorrection);
  MoveWindow(box, x, g_state->box_top, width, g_state->box_height, TRUE);
  char text[4 * kLearnTextMax + 4] = {};
  UCOD codes[kLearnTextMax + 1] = {};
  if (const UCOD* t = learn_access().cell_text(g_state->word, g_state->current))
    for (int32_t i = 0; i < kLearnTextMax && t[i]; ++i) codes[i] = t[i];
  shim_ucod_to_ansi(codes, text, 0);
  text[kLearnTextMax] = 0;
  SetWindowTextA(box, text);
  SendMessageA(box, EM_SETSEL, 0, -1);
  EnableWindow(GetDlgItem(g_dialog, kLearnAccept), TRUE);
  SetFocus(box);
  g_state->button = 0;
}

void clear_picture() {
  HWND pic = GetDlgItem(g_dialog, kLearnPicture);
  HDC dc = GetDC(pic);
  if (!dc) return;
  ldlg_paint_white(pic, dc);
  ReleaseDC(pic, dc);
}

int32_t ldlg_open() {
  if (g_state) return -1;
  g_state = static_cast<DialogState*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DialogState)));
  if (!g_state) return -2;
  HDC screen = GetDC(nullptr);
  g_state->colour = GetDeviceCaps(screen, BITSPIXEL) + GetDeviceCaps(screen, PLANES) > 2;
  ReleaseDC(nullptr, screen);
  g_dialog = CreateDialogParamA(static_cast<HINSTANCE>(g_eng.module_handle), MAKEINTRESOURCEA(kLearnDialog), owner(),
                                reinterpret_cast<DLGPROC>(LearnDlgProc), 0);
  if (!g_dialog) {
    HeapFree(GetProcessHeap(), 0, g_state);
    g_state = nullptr;
    return -3;
  }
  g_state->saved_cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (g_state->colour) {
    g_state->highlight = CreateSolidBrush(RGB(0, 0, 78));
    g_state->normal = CreateSolidBrush(RGB(0, 128, 128));
  } else {
    g_state->highlight = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    g_state->normal = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  }
  // The average character width of the dialog font, the picture's and the box's places.
  HDC dc = GetDC(g_dialog);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(g_dialog, WM_GETFONT, 0, 0)));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(g_dialog, dc);
  g_state->average_width = tm.tmAveCharWidth;
  RECT r;
  GetWindowRect(GetDlgItem(g_dialog, kLearnPicture), &r);
  MapWindowPoints(nullptr, g_dialog, reinterpret_cast<POINT*>(&r), 2);
  g_state->picture = RECT{r.left, r.top, r.right - r.left, r.bottom - r.top};
  GetWindowRect(GetDlgItem(g_dialog, kLearnCorrection), &r);
  MapWindowPoints(nullptr, g_dialog, reinterpret_cast<POINT*>(&r), 2);
  g_state->box_cx = (r.left + r.right) / 2;
  g_state->box_half = (r.right - r.left) / 2;
  g_state->box_top = r.top;
  g_state->box_height = r.bottom - r.top;
  SendDlgItemMessageA(g_dialog, kLearnCorrection, EM_LIMITTEXT, kLearnTextMax, 0);
  EnableWindow(GetDlgItem(g_dialog, kLearnLog), FALSE);
  if (owner()) EnableWindow(owner(), FALSE);
  ShowWindow(g_dialog, SW_SHOW);
  return 0;
}

void ldlg_close() {
  SetCursor(g_state->saved_cursor);
  if (g_state->colour) {
    DeleteObject(g_state->highlight);
    DeleteObject(g_state->normal);
  }
  if (g_state->log_font) DeleteObject(g_state->log_font);
  if (g_state->box_font) DeleteObject(g_state->box_font);
  if (owner()) EnableWindow(owner(), TRUE);
  HWND dialog = g_dialog;
  DestroyWindow(dialog);
  g_dialog = nullptr;
  HeapFree(GetProcessHeap(), 0, g_state);
  g_state = nullptr;
  if (!g_eng.pump_switch) {
    MSG msg;
    while (PeekMessageA(&msg, dialog, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
}

int32_t ldlg_wait_decision() {
  flush_log();
  const int32_t undo = learn_access().undo_depth(g_state->word);
  EnableWindow(GetDlgItem(g_dialog, kLearnUndo), (undo & 0xFFFF) != 0);
  g_state->waiting = false;
  SetCursor(g_state->saved_cursor);
  pump_pending();
  g_state->waiting = true;
  g_state->button = 0;
  MSG msg;
  const HWND filter = g_eng.pump_switch ? g_dialog : nullptr;
  while (g_state->button == 0 && GetMessageA(&msg, filter, 0, 0) > 0) {
    if (!IsDialogMessageA(g_dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  g_state->waiting = false;
  const int32_t button = g_state->button;
  char text[kLearnTextMax + 1] = {};
  GetDlgItemTextA(g_dialog, kLearnCorrection, text, kLearnTextMax + 1);
  const int32_t answer = ldlg_answer(button);
  if (button == kLearnFinish) g_state->finished = true;
  if (owner()) SendMessageA(owner(), kOwnerNotice, WPARAM(button), 0);
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
  UCOD codes[kLearnTextMax + 1] = {};
  shim_ansi_to_ucod(text, codes, 0);
  learn_access().set_cell_text(g_state->word, g_state->current, codes, 0, answer);
  return 1;
}

// Fetches a host text into a control when the host's string callback gives one.
void host_text(HWND dialog, int32_t control, int32_t id) {
  char text[200] = {};
  if (!g_eng.string_callback || g_eng.string_callback(id, text, sizeof text) < 0) return;
  if (control == 0)
    SetWindowTextA(dialog, text);
  else
    SetDlgItemTextA(dialog, control, text);
}

void init_dialog(HWND dialog) {
  g_dialog = dialog;
  ldlg_place(dialog, 5);
  SetWindowLongA(dialog, GWL_STYLE, GetWindowLongA(dialog, GWL_STYLE) | 0x20);
  if (g_eng.string_callback) {
    char caption[200] = {};
    if (g_eng.string_callback(6452, caption, sizeof caption) >= 0 ||
        g_eng.string_callback(7054, caption, sizeof caption) >= 0)
      SetWindowTextA(dialog, caption);
    host_text(dialog, kLearnAccept, 6448);
    host_text(dialog, kLearnContinue, 6450);
    host_text(dialog, kLearnDelete, 7049);
    host_text(dialog, kLearnUndo, 7052);
    host_text(dialog, kLearnFinish, 6449);
    host_text(dialog, kLearnAbandon, 6451);
  }
  SendDlgItemMessageA(dialog, kLearnPicture, BM_SETSTYLE, kUserButton, TRUE);
  LOGFONTA lf{};
  GetObjectA(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  lf.lfCharSet = static_cast<BYTE>(ldlg_charset(g_eng.current_language));
  g_state->log_font = CreateFontIndirectA(&lf);
  if (!g_state->log_font) {
    MessageBoxA(dialog, "Windows can not create the correct screen font for this language", "Zela", MB_OK);
    return;
  }
  SendDlgItemMessageA(dialog, kLearnLog, WM_SETFONT, reinterpret_cast<WPARAM>(g_state->log_font), FALSE);
  lf.lfPitchAndFamily = FIXED_PITCH;
  g_state->box_font = CreateFontIndirectA(&lf);
  if (g_state->box_font)
    SendDlgItemMessageA(dialog, kLearnCorrection, WM_SETFONT, reinterpret_cast<WPARAM>(g_state->box_font), FALSE);
}

}  // namespace

// The callback the decision stage drives the dialog with.
extern "C" int32_t ZEL_CALL shim_learn_callback(void* word, int32_t command, intptr_t argument) {
  if (g_state) g_state->word = word;
  const bool done = g_state && g_state->finished;
  void* arg = reinterpret_cast<void*>(argument);
  switch (command) {
    case 1:
      return ldlg_open();
    case 2:
      if (!g_state) return 0;
      flush_log();
      g_state->closing = true;
      clear_picture();
      g_state->word = nullptr;
      ldlg_close();
      return 0;
    case 3:
      if (g_state) clear_picture();
      return 0;
    case 4: {
      if (!g_state || done) return 0;
      g_state->current = learn_access().cur_position(word);
      layout_word();
      HWND pic = GetDlgItem(g_dialog, kLearnPicture);
      HDC dc = GetDC(pic);
      const int32_t r = dc ? draw_word(dc) : -1;
      if (dc) ReleaseDC(pic, dc);
      show_current();
      return r < 0 ? r : 0;
    }
    case 5: {
      if (!g_state || done) return 0;
      HWND pic = GetDlgItem(g_dialog, kLearnPicture);
      HDC dc = GetDC(pic);
      if (!dc) return -1;
      draw_char(dc, g_state->current, false);
      g_state->current = learn_access().cur_position(word);
      draw_char(dc, g_state->current, true);
      ReleaseDC(pic, dc);
      show_current();
      return 0;
    }
    case 6:
      return g_state ? ldlg_wait_decision() : 1;
    case 7:
    case 8:
    case 9:
    case 10: {
      if (!g_state || done) return 0;
      LogEdit edit(GetDlgItem(g_dialog, kLearnLog));
      if (command == 7) ldlg_log_delete(&g_state->log, &edit, static_cast<const uint16_t*>(arg));
      if (command == 8) ldlg_log_get_selection(&g_state->log, &edit, static_cast<uint16_t*>(arg));
      if (command == 9) ldlg_log_set_selection(&g_state->log, &edit, static_cast<const uint16_t*>(arg));
      if (command == 10) {
        const UCOD* codes = *static_cast<const UCOD* const*>(arg);
        char text[kLearnPendingSize * 2] = {};
        UCOD part[kLearnPendingSize] = {};
        for (int32_t i = 0; codes && i < kLearnPendingSize - 1 && codes[i]; ++i) part[i] = codes[i];
        shim_ucod_to_ansi(part, text, 0);
        ldlg_log_text(&g_state->log, &edit, text);
      }
      return 0;
    }
    default:
      return -100;
  }
}

// Wherever this file is linked (zelcore.dll, which exports the dialog's procedure), every
// instance's learn callback is the dialog's.
namespace {
[[maybe_unused]] const bool g_learn_installed = (g_api_learn_callback = shim_learn_callback, true);
}  // namespace

void* ldlg_window() { return g_dialog; }

int32_t ldlg_paint_white(void* window, void* dc) {
  RECT r;
  GetClientRect(static_cast<HWND>(window), &r);
  FillRect(static_cast<HDC>(dc), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  return 1;
}

void ldlg_place(void* window, int32_t position) {
  HWND dialog = static_cast<HWND>(window);
  HWND parent = owner() ? owner() : GetDesktopWindow();
  RECT client, own;
  GetClientRect(parent, &client);
  GetWindowRect(dialog, &own);
  const LONG style = GetWindowLongA(parent, GWL_STYLE);
  int32_t free_w = client.right - (own.right - own.left);
  int32_t free_h = client.bottom - (own.bottom - own.top);
  if (style & WS_VSCROLL) free_w -= GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) free_h -= GetSystemMetrics(SM_CYHSCROLL);
  const int32_t column = (position - 1) % 3, row = (position - 1) / 3;  // row 0 bottom
  POINT p{column == 0 ? 0 : (column == 1 ? free_w / 2 : free_w), row == 0 ? free_h : (row == 1 ? free_h / 2 : 0)};
  ClientToScreen(parent, &p);
  const int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (p.x >= 0 && p.y >= 0 && p.x + (own.right - own.left) <= sw && p.y + (own.bottom - own.top) <= sh)
    SetWindowPos(dialog, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

extern "C" intptr_t ZEL_DLGCALL LearnDlgProc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!g_state) return 1;
  HWND dialog = static_cast<HWND>(window);
  switch (message) {
    case WM_INITDIALOG:
      init_dialog(dialog);
      return 1;
    case WM_COMMAND: {
      const int32_t id = LOWORD(wparam), code = HIWORD(wparam);
      if (id == kLearnPicture && code == 1) {
        HWND pic = GetDlgItem(dialog, kLearnPicture);
        HDC dc = GetDC(pic);
        if (dc) {
          draw_word(dc);
          ReleaseDC(pic, dc);
        }
        return 1;
      }
      if (ldlg_answer(id) != 0) {
        if (g_state->waiting)
          g_state->button = id;
        else
          MessageBeep(0);
        return 1;
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (wparam != 0 && g_state->closing) {
        HWND other = reinterpret_cast<HWND>(lparam);
        if (LOWORD(reinterpret_cast<uintptr_t>(other)) != 0) SetActiveWindow(other);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}
