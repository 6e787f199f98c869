// The message-box gate: one check of the unattended flags before MessageBoxA, and the record
// of withheld boxes (debugger output through OutputDebugStringA, and a list in memory).
#include "app/shell/services/box_gate.h"

#include "app/shell/services/shell_globals.h"

namespace {
std::vector<GatedBox> g_gated;
// Read only when `ui_unattended()` is false, so a withheld box never reaches it and goes to the
// record instead.
int32_t (*g_answerer)(const GatedBox&) = nullptr;
}

void ui_set_box_answerer(int32_t (*answer)(const GatedBox& box)) { g_answerer = answer; }

bool ui_unattended() { return g_batch_mode || g_dde_mode || g_com_started; }

// The mask drops icon and modality flags, so `MB_OKCANCEL | MB_ICONWARNING` still gives IDCANCEL.
// A button set not listed here falls to IDOK.
int32_t ui_cautious_answer(uint32_t style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

int32_t ui_message_box(HWND owner, const char* text, const char* caption, uint32_t style) {
  if (!ui_unattended()) {
    if (g_answerer) return g_answerer(GatedBox{caption ? caption : "", text ? text : "", style, 0});
    return MessageBoxA(owner, text, caption, style);
  }
  // Null strings become empty ones first, because a `std::string` cannot be built from null.
  GatedBox box{caption ? caption : "", text ? text : "", style, ui_cautious_answer(style)};
  const std::string line = "box withheld: " + box.caption + ": " + box.text + "\n";
  OutputDebugStringA(line.c_str());
  g_gated.push_back(box);
  return box.answer;
}

// The reference is to the live list: the next withheld box or a clear changes it, so copy what
// must outlast either.
const std::vector<GatedBox>& ui_gated_boxes() { return g_gated; }
void ui_clear_gated_boxes() { g_gated.clear(); }
