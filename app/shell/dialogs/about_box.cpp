// The start-up picture and the About box as modeless dialog procedures, with their opening and
// closing (the logo flags). Both paint a bitmap
// resource over their whole client area; the About box writes the version lines over it,
// centred in a column on the left, then the info text cut into lines and the underlined link,
// whose rectangle is the hot spot for the hand cursor and the click. The link writes an
// internet shortcut into the temporary folder (the program folder is often read-only) and
// lets the shell open it.
#include "app/shell/dialogs/about_box.h"

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/dib_helpers.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/start/startup.h"

// In client coordinates of the About box. paint_about sets it and in_link tests it; until the
// first paint it is empty, so no point lies in it.
RECT g_about_link = {0, 0, 0, 0};
// g_logo set means the logo of template 113 is still due once the alternative picture closes;
// showing it clears the flag.
int32_t g_logo = 1, g_logo_alt = 0, g_wizard_after_logo = 0;
// Null means no such dialog is up. While the dialog is being created the slot holds the
// placeholder 1, so test it for null and don't use it as a window then.
HWND g_logo_dialog = nullptr, g_logo_alt_dialog = nullptr;
void (*g_edit_current_page)() = nullptr;

namespace {

// Catalog texts of the version lines (group 0x1B00).
constexpr uint32_t kTextCopyright = 0x1B00 + 228, kTextRights1 = 0x1B00 + 229, kTextRights2 = 0x1B00 + 230,
                   kTextMarks = 0x1B00 + 231;
constexpr int32_t kCopyrightYear = 2002;
constexpr int32_t kLineStep = 18, kInfoLineStep = 12;  // pixels between lines
constexpr int32_t kCentre = 5;                         // window placement: the keypad's centre
constexpr int32_t kLogoTemplate = 113, kLogoAltTemplate = 178;
constexpr int32_t kCommandWizard = 6177;
// Destroyed when the About box opens, since paint_about draws the text straight onto the client
// area.
const int kAboutControls[] = {5568, 1344, 1345, 1346, 1347, 1348, 1349, 1350, 5469, 5470, 5394};

void shell_open(HWND owner, const char* path) { ShellExecuteA(owner, "open", path, nullptr, nullptr, SW_HIDE); }
WebShellOpen g_shell_open = shell_open;

std::string text(uint32_t id) {
  char t[512];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}

// Expects one of two messages, both with a device context in wparam; whatever is not WM_ERASEBKGND
// is treated as WM_CTLCOLORSTATIC. The stock brush must not be deleted.
INT_PTR white_background(HWND dialog, UINT message, WPARAM wparam) {
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(dialog, &r);
    FillRect(reinterpret_cast<HDC>(wparam), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return TRUE;
  }
  SetBkColor(reinterpret_cast<HDC>(wparam), RGB(255, 255, 255));  // WM_CTLCOLORSTATIC
  return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
}

// The caller deletes the font. Outside charset 0 no face is named, so GDI picks one that suits the
// charset.
HFONT about_font(bool underline) {
  const int32_t charset = ui_charset_for_ui_language();
  return CreateFontA(14, 0, 0, 0, FW_LIGHT, FALSE, underline, FALSE, DWORD(charset), OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, charset == 0 ? "Arial" : nullptr);
}

void paint_about(HWND dialog) {
  // The empty BeginPaint/EndPaint pair validates the window; without it WM_PAINT would keep
  // coming. The drawing then uses GetDC, so it covers the whole client area and not just the
  // invalid part.
  PAINTSTRUCT ps;
  BeginPaint(dialog, &ps);
  EndPaint(dialog, &ps);
  dib_paint_resource(dialog, "splash");
  RECT client;
  GetClientRect(dialog, &client);
  HDC dc = GetDC(dialog);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF old_colour = SetTextColor(dc, RGB(0, 0, 0));
  HFONT font = about_font(false), link_font = about_font(true);
  HGDIOBJ old_font = SelectObject(dc, font);

  char year_line[512];
  // The catalog text is itself the format string and receives the year; a failed lookup gives an
  // empty line.
  std::snprintf(year_line, sizeof year_line, text(kTextCopyright).c_str(), kCopyrightYear);
  const std::string lines[] = {
      std::string(g_caption) + text(CAT_RELEASE) + text(CAT_7_5),
      std::string("Build ") + kBuildText,
      year_line,
      text(kTextRights1) + " " + text(kTextRights2),
      text(kTextMarks),
  };
  // With a client height of 300 the five lines stand at 100, 118, 136, 154 and 172, and the info
  // text starts at 208 after the empty line.
  int32_t y = client.bottom / 3;
  for (const std::string& line : lines) {
    const int32_t n = int32_t(line.size());
    TextOutA(dc, about_centred_x(client.right, ui_text_width(dc, line.c_str(), n)), y, line.c_str(), n);
    y += kLineStep;
  }
  y += kLineStep;  // one empty line
  const std::vector<std::string> info = about_info_lines(text(CAT_FOR_MORE_INFO_ON));
  for (size_t i = 0; i < info.size(); ++i) {
    TextOutA(dc, 4, y, info[i].c_str(), int32_t(info[i].size()));
    // The last info line doesn't advance y; the step after the loop does. Three lines from 208 end
    // at 232 and the link goes to 244.
    if (i + 1 < info.size()) y += kInfoLineStep;
  }
  y += kInfoLineStep;

  SelectObject(dc, link_font);
  SetTextColor(dc, RGB(0, 0, 255));
  const std::string link = std::string(" ") + kMakerWebSite + " ";
  const int32_t n = int32_t(link.size());
  TextOutA(dc, 4, y, link.c_str(), n);
  // Measured while the underlined font is still selected, so the hot spot matches the drawn text,
  // including its blank at each end.
  g_about_link = {4, y, 4 + ui_text_width(dc, link.c_str(), n), y + ui_text_height(dc, link.c_str(), n)};

  SetTextColor(dc, old_colour);
  // The old font goes back first, because a font still selected into a device context must not be
  // deleted.
  SelectObject(dc, old_font);
  DeleteObject(font);
  DeleteObject(link_font);
  ReleaseDC(dialog, dc);
}

bool in_link(LPARAM lparam) {
  // The casts to short keep the sign: a coordinate word of 65535 becomes -1, not a point far to
  // the right.
  const POINT p = {short(LOWORD(lparam)), short(HIWORD(lparam))};
  return PtInRect(&g_about_link, p) != 0;
}

HWND show_logo_from(int32_t templ) {
  HWND* slot = templ == kLogoTemplate ? &g_logo_dialog : &g_logo_alt_dialog;
  *slot = reinterpret_cast<HWND>(1);  // messages during creation already see a logo
  *slot = CreateDialogParamA(g_instance, MAKEINTRESOURCEA(templ), g_main_window,
                             templ == kLogoTemplate ? about_dlgproc : splash_dlgproc, 0);
  return *slot;
}

}  // namespace

void app_show_logo() {
  g_logo = 0;
  show_logo_from(kLogoTemplate);
}
void app_show_logo_alt() {
  g_logo_alt = 0;
  show_logo_from(kLogoAltTemplate);
}

void app_close_logo_dialogs(bool by_user) {
  // A close by the program also cancels the logo still due, so the branch below can't open it.
  if (!by_user) g_logo = 0;
  if (g_logo_alt_dialog) {
    DestroyWindow(g_logo_alt_dialog);
    g_logo_alt_dialog = nullptr;
    if (g_logo) {
      app_show_logo();
      // The second logo is now up, so the canvas and the wizard wait until that one is closed.
      return;
    }
  }
  if (g_logo_dialog) {
    HWND d = g_logo_dialog;
    // Cleared before the window goes, so messages sent during its destruction find no logo and
    // can't close it twice.
    g_logo_dialog = nullptr;
    DestroyWindow(d);
    if (g_toolbar) InvalidateRect(g_toolbar, nullptr, TRUE);
  }
  // The page is shown and edited in the zone canvas, made on the first close.
  if (!g_zone_canvas && g_edit_current_page) g_edit_current_page();
  // The wizard asked for at start-up follows a logo the user dismissed.
  if (by_user && g_wizard_after_logo && g_main_window) PostMessageA(g_main_window, WM_COMMAND, kCommandWizard, 0);
  // Cleared even when nothing was posted, so closing a later About box doesn't start the wizard.
  g_wizard_after_logo = 0;
}

INT_PTR CALLBACK splash_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      pv_place_window(dialog, kCentre);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(dialog, &ps);
      EndPaint(dialog, &ps);
      dib_paint_resource(dialog, "firstsplash");
      return TRUE;
    }
    case WM_ERASEBKGND:
    case WM_CTLCOLORSTATIC:
      return white_background(dialog, message, wparam);
    case WM_CLOSE:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
      app_close_logo_dialogs(true);
      return TRUE;
  }
  return FALSE;
}

// Serves as a logo while g_logo_dialog is set: no OK button, and a key or a click outside the link
// closes it through app_close_logo_dialogs. Otherwise the OK button stays and destroys the dialog
// directly.
INT_PTR CALLBACK about_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      pv_place_window(dialog, kCentre);
      for (int id : kAboutControls)
        if (HWND c = GetDlgItem(dialog, id)) DestroyWindow(c);
      if (g_logo_dialog) {
        if (HWND ok = GetDlgItem(dialog, IDOK)) DestroyWindow(ok);
        return TRUE;
      }
      SetFocus(GetDlgItem(dialog, IDOK));
      // FALSE tells the dialog manager to leave the focus just set alone.
      return FALSE;
    case WM_PAINT:
      paint_about(dialog);
      return TRUE;
    case WM_MOUSEMOVE:
      SetCursor(in_link(lparam) ? LoadCursorA(g_instance, "webhand") : LoadCursor(nullptr, IDC_ARROW));
      return TRUE;
    case WM_LBUTTONDOWN:
      // A click on the link leaves the box open; a click elsewhere is handled like a key or a
      // close.
      if (in_link(lparam)) {
        web_open_site();
        return TRUE;
      }
      [[fallthrough]];
    case WM_CLOSE:
    case WM_KEYDOWN:
      if (g_logo_dialog) app_close_logo_dialogs(true);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        if (g_logo_dialog) app_close_logo_dialogs(true);
        else DestroyWindow(dialog);
      }
      return TRUE;
    case WM_ERASEBKGND:
    case WM_CTLCOLORSTATIC:
      return white_background(dialog, message, wparam);
  }
  return FALSE;
}

int32_t web_open_site() {
  char folder[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, folder);
  // GetTempPathA returns the needed size when the buffer is too small. The margin of 10 holds the
  // eight characters of the file name and the terminating zero.
  if (n == 0 || n >= MAX_PATH - 10) return -1;
  const std::string path = std::string(folder) + "zela.url";
  FILE* f = std::fopen(path.c_str(), "wt");
  if (!f) return -1;
  const bool written = std::fprintf(f, "[InternetShortcut]\nURL=http://%s/\n", kMakerWebSite) > 0;
  // fclose comes first so the file is closed even after a failed write, and its result counts
  // because buffered text may fail only then.
  if (std::fclose(f) != 0 || !written) return -1;
  g_shell_open(g_main_window, path.c_str());
  return 0;
}

// Null restores the default; the returned previous function lets a caller put it back.
WebShellOpen web_set_shell_open(WebShellOpen open) {
  WebShellOpen old = g_shell_open;
  g_shell_open = open ? open : shell_open;
  return old;
}

void about_command(HWND, int32_t id, LPARAM) {
  // 370 opens the web site; 5393 shows the About box, unless one is already up.
  if (id == 370) web_open_site();
  else if (id == 5393 && !g_logo_dialog) app_show_logo();
}
