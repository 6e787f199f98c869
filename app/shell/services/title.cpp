// Title and page texts assembled from catalog pieces; the busy text drives the progress
// dialog through its operation codes.
#include "app/shell/services/title.h"

#include <cstdio>
#include <string>

#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/pages/page_table.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/shell_globals.h"

namespace {
// A failed lookup gives the empty string, so callers can append the result without a test of their
// own.
std::string text_of(uint32_t id) {
  char t[200];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}
}  // namespace

char* ui_page_description(char* buffer, uint32_t size, int32_t page) {
  // With no room even for the terminator the buffer goes back untouched; from here on it holds a
  // terminated text on every return.
  if (size == 0) return buffer;
  buffer[0] = 0;
  if (page < 0 || page >= pipe_page_count()) return buffer;
  const PageRecord& p = g_pt.pages[page];
  std::string d = p.name[0] ? std::string(p.name) : std::string(scan_settings_model_name());
  if (p.reduction) d += " " + text_of(CAT_REDUCED);
  // Only the three quarter turns are named; a rotation of 0 adds nothing.
  if (p.rotation == 90) d += " " + text_of(CAT_ROTATED_RIGHT);
  if (p.rotation == 180) d += " " + text_of(CAT_UPSIDE_DOWN);
  if (p.rotation == 270) d += " " + text_of(CAT_ROTATED_LEFT);
  std::snprintf(buffer, size, "%s", d.c_str());
  return buffer;
}

void ui_set_title() {
  if (!g_main_window) return;
  std::string title = std::string(g_title_name) + " " + text_of(CAT_TITLE_FOR) + " Tarvel-Quist";
  const int32_t current = pipe_current_page();
  if (current >= 0) {
    char d[300];
    title += " - ";
    title += ui_page_description(d, sizeof d, current);
  }
  if (pipe_page_count() > 0) {
    // The index counts from 0 and the title from 1: current 1 in a document of 3 pages fills in
    // "2" and "3".
    title += msg_fill(text_of(CAT_TITLE_PAGE_OF).c_str(), {std::to_string(current + 1), std::to_string(pipe_page_count())});
  }
  SetWindowTextA(g_main_window, title.c_str());
}

void ui_busy_text(const char* text) {
  if (!text) {
    ui_progress(3, 0);
    return;
  }
  ui_progress(11, 0);
  ui_progress(5, 0);
  // The text's address travels as the integer argument, after the codes that set the dialog up.
  ui_progress(6, reinterpret_cast<intptr_t>(text));
  ui_progress(2, 0);
}
