// The zone field dialogs: one dialog procedure for the four templates, dispatching on the
// prompt's kind. Choices show the value buffers' labels ("1" checked) with OK enabled only once
// a choice is made; numbers, strings and dates show their buffers in edits limited to their
// widths, number and date edits subclassed to take digits only; every buffer is read back on
// OK and on Cancel, and a mandatory prompt loses its Cancel button.
#include "app/shell/dialogs/zone_fields_win32.h"

#include <cstring>

#include "app/shell/services/shell_globals.h"

namespace {

// Runs one modal prompt over a FieldPrompt that the caller owns. zt_field_dialog picks the
// template by kind and hands the prompt's address to field_dlgproc, which keeps it in DWLP_USER
// for later messages. init trims the template to the prompt's count and fills it, clicks on
// choices steer OK, and read_back copies the controls into the value buffers just before the
// dialog ends, so the prompt and its buffers must outlive the dialog. Digit edits carry their
// former window procedure in a window property, which read_back removes again.
constexpr int32_t kPromptItem = 5412;
constexpr int32_t kChoiceFirst = 5440, kChoiceLast = 5455;
constexpr int32_t kEditFirst = 5424, kEditLast = 5431, kSepFirst = 5432, kSepLast = 5438;
constexpr int32_t kDateItems[3] = {5413, 5414, 5415};
const char* const kOldProc = "GlyphoraDigitsProc";

// Swaps in zt_digits_edit_proc and parks the former procedure as a property of the edit itself, so
// each edit keeps its own and no table is needed.
void subclass(HWND edit) {
  if (!edit) return;
  const LONG_PTR old = SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(zt_digits_edit_proc));
  SetPropA(edit, kOldProc, reinterpret_cast<HANDLE>(old));
}

// Undoes subclass while the edit still exists; without the property nothing is changed, so a
// second call does no harm.
void unsubclass(HWND edit) {
  if (!edit) return;
  if (HANDLE old = RemovePropA(edit, kOldProc)) SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

// The edit items of the prompt in order: 5424.. or the date's three.
int32_t edit_item(const FieldPrompt& p, int32_t i) { return p.kind == 4 ? kDateItems[i] : kEditFirst + i; }

// Moves OK and Cancel up under the last row of choices (two a row) and shortens the dialog.
void fit_to_choices(HWND d, int32_t count) {
  // Finds the left item of the last row: for 5 choices (5 + 1) / 2 - 1 = 2, times 2 gives 4, so
  // item 5444 in the third row marks the bottom.
  HWND last = GetDlgItem(d, kChoiceFirst + ((count + 1) / 2 - 1) * 2);
  HWND ok = GetDlgItem(d, IDOK);
  if (!last || !ok) return;
  RECT l, o, w;
  GetWindowRect(last, &l);
  GetWindowRect(ok, &o);
  MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&l), 2);
  MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&o), 2);
  // Leaves a gap of one button height between the last row and OK; a shift of zero or less means
  // the choices already reach that far.
  const int32_t shift = o.top - (l.bottom + (o.bottom - o.top));
  if (shift <= 0) return;
  for (int32_t id : {IDOK, IDCANCEL}) {
    HWND b = GetDlgItem(d, id);
    if (!b) continue;
    RECT r;
    GetWindowRect(b, &r);
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
    MoveWindow(b, r.left, r.top - shift, r.right - r.left, r.bottom - r.top, FALSE);
  }
  GetWindowRect(d, &w);
  MoveWindow(d, w.left, w.top, w.right - w.left, w.bottom - w.top - shift, TRUE);
}

void init(HWND d, FieldPrompt& p) {
  SetWindowTextA(d, p.caption.c_str());
  SetDlgItemTextA(d, kPromptItem, p.prompt.c_str());
  if (p.no_cancel == 1)
    if (HWND c = GetDlgItem(d, IDCANCEL)) DestroyWindow(c);
  if (p.kind <= 1) {
    for (int32_t id = kChoiceFirst; id <= kChoiceLast; ++id) {
      const int32_t i = id - kChoiceFirst;
      if (i >= p.count) {
        if (HWND b = GetDlgItem(d, id)) DestroyWindow(b);
        continue;
      }
      SetDlgItemTextA(d, id, p.labels[i].c_str());
      CheckDlgButton(d, id, std::strcmp(p.values[i], "1") == 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    // OK stays grey until a click even when a buffer already holds "1"; field_dlgproc enables it.
    EnableWindow(GetDlgItem(d, IDOK), FALSE);
    fit_to_choices(d, p.count);
    return;
  }
  const int32_t edits = p.kind == 4 ? 3 : 8;
  for (int32_t i = 0; i < edits; ++i) {
    HWND e = GetDlgItem(d, edit_item(p, i));
    if (i >= p.count) {
      if (e) DestroyWindow(e);
      continue;
    }
    SendMessageA(e, EM_LIMITTEXT, WPARAM(p.widths[i]), 0);
    SetWindowTextA(e, p.values[i]);
    if (p.kind != 2) subclass(e);
  }
  if (p.kind != 4)
    for (int32_t id = kSepFirst; id <= kSepLast; ++id) {
      // Separators stand between edits, so 3 edits keep 5432 and 5433 and lose the rest.
      if (id - kSepFirst < p.count - 1) SetDlgItemTextA(d, id, p.separator.c_str());
      else if (HWND s = GetDlgItem(d, id)) DestroyWindow(s);
    }
  SetFocus(GetDlgItem(d, edit_item(p, 0)));
}

void read_back(HWND d, FieldPrompt& p) {
  for (int32_t i = 0; i < p.count; ++i) {
    if (p.kind <= 1) {
      const bool on = IsDlgButtonChecked(d, kChoiceFirst + i) == BST_CHECKED;
      std::strcpy(p.values[i], on ? "1" : "0");
      continue;
    }
    HWND e = GetDlgItem(d, edit_item(p, i));
    // The extra one is for the terminator, so each buffer must hold widths[i] + 1 characters.
    GetWindowTextA(e, p.values[i], p.widths[i] + 1);
    if (p.kind != 2) unsubclass(e);
  }
}

INT_PTR CALLBACK field_dlgproc(HWND d, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(d, DWLP_USER, lp);
      init(d, *reinterpret_cast<FieldPrompt*>(lp));
      // FALSE keeps the focus that init set; TRUE would let the dialog manager move it.
      return FALSE;
    }
    case WM_COMMAND: {
      auto* p = reinterpret_cast<FieldPrompt*>(GetWindowLongPtrA(d, DWLP_USER));
      if (!p) return FALSE;
      const int32_t id = LOWORD(wp);
      // Escape still sends IDCANCEL after its button was destroyed, so a mandatory prompt must
      // also ignore the command here.
      if (id == IDOK || (id == IDCANCEL && p->no_cancel != 1)) {
        read_back(d, *p);
        EndDialog(d, id == IDOK ? 1 : 0);
        return TRUE;
      }
      if (id >= kChoiceFirst && id < kChoiceFirst + p->count && HIWORD(wp) == BN_CLICKED) {
        if (p->kind == 0) {
          CheckRadioButton(d, kChoiceFirst, kChoiceFirst + p->count - 1, id);
          EnableWindow(GetDlgItem(d, IDOK), TRUE);
        } else {
          bool any = false;
          for (int32_t i = 0; i < p->count; ++i) any = any || IsDlgButtonChecked(d, kChoiceFirst + i) == BST_CHECKED;
          EnableWindow(GetDlgItem(d, IDOK), any);
        }
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

}  // namespace

LRESULT CALLBACK zt_digits_edit_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  const auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kOldProc));
  if (message == WM_CHAR && wp != VK_BACK && (wp < '0' || wp > '9')) {
    MessageBeep(0);
    return 0;
  }
  return old ? CallWindowProcA(old, w, message, wp, lp) : DefWindowProcA(w, message, wp, lp);
}

int32_t zt_field_dialog(HWND owner, FieldPrompt& p) {
  if (p.kind < 0 || p.kind > 4 || p.count <= 0) return 0;
  const INT_PTR r = DialogBoxParamA(g_instance, MAKEINTRESOURCEA(kFieldTemplates[p.kind]), owner, field_dlgproc,
                                    reinterpret_cast<LPARAM>(&p));
  return r == 1 ? 1 : 0;
}
