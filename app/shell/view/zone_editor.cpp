// The zone editor's commands and mouse. zed_command dispatches on the command id: edit
// commands end any gesture and run the zone model's operations, zoom commands set the mode
// and scroll through the canvas, mouse events step the state machine whose states name the
// gesture under way. The palette's type line and tool reach the zone model through its host
// hooks; the menu states are set on the main window's menu through the canvas's helpers.
#include "app/shell/view/zone_editor.h"
#include "app/shell/bars/tool_palette.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/pages/pipeline.h"
#include "app/shell/services/catalog.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/view/page_view.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/services/title.h"
#include "app/shell/view/zone_canvas.h"
#include "app/view/page_paint.h"
#include "app/view/view_geometry.h"
#include "app/zones/zone_edit.h"
#include "app/zones/zone_file.h"
#include "app/zones/zone_host.h"
#include "app/zones/zone_table.h"
#include "app/zones/zone_view.h"

// Reshaping, moving and paste placing are set together with mouse capture, and finish_drag
// releases both. The other states run between clicks without capture.
int32_t g_zed_state = kZedIdle;
char g_zed_tool = 'r';
// Cleared by zed_open and set once the first paint of the page has run.
int32_t g_zed_painted = 0;
// Holds 120 characters and the terminator; snprintf cuts a longer name. An empty name leaves the
// suffix off the window title.
char g_zed_layout_name[121] = "";
char g_zed_title[120] = "";
int32_t g_tool_span = 180;

namespace {

// Read in parallel with kZoomModes: the id at an index is the menu item of the mode at the same
// index, so both arrays must keep the same order. 5649, for example, belongs to 'w'.
constexpr int32_t kZoomIds[5] = {5649, 5652, 5650, 5651, 5648};
constexpr char kZoomModes[5] = {'w', 'l', '5', '1', '2'};

int32_t zoom_id(char mode) {
  for (int32_t i = 0; i < 5; ++i)
    if (kZoomModes[i] == mode) return kZoomIds[i];
  return 0;
}

int32_t line_of_type(int32_t type) {
  for (int32_t l = 0; l < 16; ++l)
    if (g_type_list_map[l] == type) return l;
  return -1;
}

bool any_selected() {
  if (!g_zone_table) return false;
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i)
    if (ze_flags(g_zone_table, i) & kZfSelected) return true;
  return false;
}

// Gives 0 when there is no table yet, so the menu updates need no check of their own.
int32_t zone_count() { return g_zone_table ? zt_count(g_zone_table) : 0; }

void menu_state(int32_t id, bool on) {
  if (on) pv_menu_enable(id);
  else pv_menu_gray(id);
}

// The Edit menu from the table, the selection, the clipboard and the undo copy.
void update_edit_menu() {
  const bool selected = any_selected(), zones = zone_count() > 0;
  menu_state(5635, selected);
  menu_state(5634, selected);
  menu_state(5636, g_zone_clip && selected);
  menu_state(5637, g_zone_clip && zt_count(g_zone_clip) > 0);
  menu_state(5638, zones);
  menu_state(5680, zones);
  menu_state(5633, g_zone_undo != nullptr);
}

// Has to run while the table still holds the zones that are drawn, so callers erase first, then
// change or replace the table, then call draw_overlay.
void erase_overlay(HWND w) {
  pv_draw_order_arrows(w, 0, -1);
  pv_draw_selection(w, -1, 0);
  pv_draw_zone_outlines(w, 0, -1);
}

void draw_overlay(HWND w) {
  pv_draw_zone_outlines(w, 1, -1);
  pv_draw_order_arrows(w, 1, -1);
}

// Empties the clipboard in place. The allocation stays, because the copy item 5636 is offered only
// while g_zone_clip exists.
void clear_clipboard() {
  if (g_zone_clip) std::memset(g_zone_clip->bytes, 0, kZoneTableBytes);
}

// Keeps the tool and its cursor in step. start_numbering later changes the cursor alone, which is
// why ending the numbering calls this again with 'n'.
void set_tool(HWND w, char tool) {
  g_zed_tool = tool;
  pv_set_tool_cursor(w, tool);
}

// A zoom: kept centre (menu), centred point (keys) or neither; 'w' scrolls to the origin, 'l'
// keeps the vertical offset.
enum class Keep { Nothing, Centre, Point };
// Takes the page point under the old scale, switches mode, then scrolls so that the point lands in
// the middle of the canvas. vx and vy count only for Keep::Point, since Keep::Centre overwrites
// them and Keep::Nothing ignores the result.
void zoom(HWND w, char mode, Keep keep, int32_t vx = 0, int32_t vy = 0) {
  if (mode != g_zoom_mode) {
    for (int32_t id : kZoomIds) pv_menu_uncheck(id);
    pv_menu_check(zoom_id(mode));
  }
  // The page point to keep: under the canvas centre or under the mouse, clamped into the page.
  pv_set_zoom(g_zoom_mode);
  // View coordinates include the scroll offset: a canvas 800 wide scrolled by 200 has its centre
  // at 600.
  if (keep == Keep::Centre) vx = g_canvas_w / 2 + g_scroll_x, vy = g_canvas_h / 2 + g_scroll_y;
  int32_t px = pv_view_to_image_x(vx), py = pv_view_to_image_y(vy);
  if (keep == Keep::Point) {
    px = std::clamp(px, 0, std::max(g_view_page_w - 1, 0));
    py = std::clamp(py, 0, std::max(g_view_page_h - 1, 0));
  }
  // The mode must change before the scroll bars are set, and pv_set_zoom then runs a second time
  // so that the conversions below use the new scale.
  g_zoom_mode = mode;
  // The scroll bars of the new mode change the canvas size: the centre is taken after them.
  pv_set_scroll_bars();
  pv_set_zoom(mode);
  int32_t sx = g_scroll_x, sy = g_scroll_y;
  if (keep != Keep::Nothing) {
    // A point at 900 in the new scale on a canvas 800 wide gives a scroll of 500. One at 300 would
    // give -100 and is held at 0, so points near the edge don't reach the centre.
    sx = std::max(pv_image_to_view_x(px) - g_canvas_w / 2, 0);
    sy = std::max(pv_image_to_view_y(py) - g_canvas_h / 2, 0);
  }
  if (mode == 'w') sx = sy = 0;
  if (mode == 'l') sx = 0;
  pv_scroll_to(sx, sy);
  pv_invalidate();
}

// The end of a drag of states 2, 3 and 6 at the point.
void finish_drag(HWND w, int32_t x, int32_t y) {
  if (g_zed_state == kZedReshaping) zed_reshape_zone(w, 2, x, y);
  else if (g_zed_state == kZedMoving) zed_move_zones(w, 2, x, y);
  else if (g_zed_state == kZedPastePlacing) zed_paste_zones(w, 2, x, y);
  else return;
  g_zed_state = kZedIdle;
  pv_capture_mouse(0);
}

// A waiting paste takes the click before any tool does. After that the 'n' tool works on existing
// zones, and the other tools draw. In the calls that start a gesture, step 0 returning 0 means it
// began, and only then does the state change.
void left_down(HWND w, int32_t x, int32_t y, int32_t shift, int32_t control, int32_t alt) {
  if (g_zed_state == kZedPasteWaiting) {
    if (zed_paste_zones(w, 0, x, y) == 0) {
      g_zed_state = kZedPastePlacing;
      pv_capture_mouse(1);
    } else {
      g_zed_state = kZedIdle;
    }
    return;
  }
  if (g_zed_tool == 'n') {
    if (g_zed_state == kZedNumbering) {
      // Each click passes one point to the numbering; a return of 1 means it is complete, and the
      // 's' cursor gives way to the tool's own.
      if (zed_sort_zones(w, 1, x, y) == 1) {
        g_zed_state = kZedIdle;
        set_tool(w, 'n');
      }
      return;
    }
    // A return of 0 means the click has been used up, so neither a reshape nor a selection
    // follows.
    if (zed_zone_info(w, x, y, alt) == 0) return;
    // Reshaping is tried before selecting, so a click that can start a reshape never changes the
    // selection or starts a move.
    if (zed_reshape_zone(w, 0, x, y) == 0) {
      g_zed_state = kZedReshaping;
      pv_capture_mouse(1);
      return;
    }
    if (zed_select_at(w, x, y, shift, control) != 0) {
      if (zed_move_zones(w, 0, x, y) == 0) {
        g_zed_state = kZedMoving;
        pv_capture_mouse(1);
      } else {
        pv_draw_selection(w, -1, 0);
      }
    }
    return;
  }
  if (g_zed_state == kZedDrawing) {
    // The 'r' tool needs two clicks: the first starts the zone and the second closes it with step
    // 3. The other drawing tool adds a point per click with step 2 until that returns -1.
    if (g_zed_tool == 'r') {
      zed_draw_zone(w, 3, x, y);
      g_zed_state = kZedIdle;
    } else if (zed_draw_zone(w, 2, x, y) == -1) {
      g_zed_state = kZedIdle;
    }
    return;
  }
  // Any state other than idle ignores the click here, so a second gesture can't start on top of a
  // running one.
  if (g_zed_state == kZedIdle && zed_draw_zone(w, 0, x, y) == 0) g_zed_state = kZedDrawing;
}

// Paste room: the table and the clipboard together within the table's limits and the types'
// maximum counts.
bool paste_room(HWND w) {
  if (!g_zone_clip || !g_zone_table) return false;
  if (zt_count(g_zone_table) + zt_count(g_zone_clip) > kZoneMax ||
      zt_vertex_used(g_zone_table) + zt_vertex_used(g_zone_clip) > kZoneVertexPool ||
      zt_text_used(g_zone_table) + zt_text_used(g_zone_clip) > kZoneTextPoolBytes) {
    pv_message(w, 1, 29);
    return false;
  }
  g_zed_state = kZedPasteWaiting;
  for (int32_t t = 0; t < g_zone_type_count; ++t) {
    const ZoneType ty = ztype_read(t);
    // A max_count of 0 means no limit. With a limit of 1, one such zone in the table and one on
    // the clipboard make 2, and the whole paste is refused.
    if (ty.max_count && zt_type_zones(g_zone_table, t) + zt_type_zones(g_zone_clip, t) > ty.max_count) {
      pv_message(w, 1, 36, {std::to_string(ty.max_count), ty.name});
      g_zed_state = kZedIdle;
      return false;
    }
  }
  return true;
}

// A display switch: 5653 all types, 5654 one type (each switching the other off).
void display_switch(HWND w, int32_t id) {
  // Order arrows go only with the display of all types. They are erased when that display is about
  // to go off, and whenever 5654 is used. Turning all types on from off skips this, as no arrows
  // are showing.
  if (id == 5653 ? g_show_all_types : 1) {
    pv_draw_order_arrows(w, 0, -1);
    g_show_order = 0;
    pv_menu_uncheck(5667);
  }
  // The old outlines are erased under the old switches, which decide what was drawn; the new ones
  // are drawn after both switches have changed.
  pv_draw_selection(w, -1, 0);
  pv_draw_zone_outlines(w, 0, -1);
  if (id == 5653) {
    g_show_one_type = 0;
    pv_menu_uncheck(5654);
    pv_menu_toggle(5653);
    g_show_all_types = !g_show_all_types;
  } else {
    g_show_all_types = 0;
    pv_menu_uncheck(5653);
    pv_menu_toggle(5654);
    g_show_one_type = !g_show_one_type;
  }
  pv_draw_zone_outlines(w, 1, -1);
}

// Brings the view into the state numbering needs, with mode 'w', the 'n' tool, all types and the
// arrows on, before it asks the zone model to begin. If that declines, these settings stay but the
// state doesn't become numbering.
void start_numbering(HWND w) {
  if (g_zed_state == kZedPasteWaiting) g_zed_state = kZedIdle;
  pv_draw_selection(w, -1, 0);
  if (g_zoom_mode != 'w') zoom(w, 'w', Keep::Nothing);
  set_tool(w, 'n');
  // display_switch toggles, so it is called only when all types are off. It may clear
  // g_show_order, so that flag is set afterwards.
  if (!g_show_all_types) display_switch(w, 5653);
  g_show_order = 1;
  pv_menu_check(5667);
  if (zed_sort_zones(w, 0, 0, 0) == 0) {
    g_zed_state = kZedNumbering;
    pv_set_tool_cursor(w, 's');
  }
}

// With check set, a type that is still short of zones keeps the editor open and gives -1.
// Otherwise the overlay is erased before the windows it is drawn in are destroyed.
int32_t leave(HWND w, bool check) {
  if (check && zed_select_short_type(w) >= 0) return -1;
  erase_overlay(w);
  zed_undo_drop();
  pv_destroy_windows();
  return 0;
}

int32_t save_layout(HWND w, bool text) {
  char name[260] = "";
  // Cancelling returns 0 and leaves the layout name and the undo copy as they were.
  if (!zf_layout_dialog(w, name, sizeof name, 5)) return 0;
  std::snprintf(g_zed_layout_name, sizeof g_zed_layout_name, "%s", name);
  const int32_t r = text ? zf_save_text(name) : zf_save_binary(name);
  if (r < 0) pv_message(w, 1, 20);
  zed_undo_drop();
  pv_menu_gray(5633);
  return 0;
}

// 5885: the first paint of a page.
void first_paint(HWND w) {
  g_zed_painted = 1;
  g_scroll_x = g_scroll_y = 0;
  pv_paint_page(w, 0, 0, 0, 0);
  pv_scroll_to(0, 0);
  menu_state(5650, pv_zoom_50_offered());
  menu_state(5648, pv_zoom_200_offered());
  pv_draw_order_arrows(w, 1, -1);
  if (!g_zone_clip) g_zone_clip = new (std::nothrow) ZoneTable();
  if (g_zone_clip) clear_clipboard();
  else pv_message(w, 1, 28);
}

}  // namespace

void zed_use_host() {
  ZoneHost h = pv_zone_host();
  // The engine and the page table stay as the program wired them.
  h.engine = zone_host().engine;
  h.zones_edited = zone_host().zones_edited;
  // The catalog's text, or the base English one where a language library lacks it.
  h.text = [catalog = h.text](int32_t index) {
    std::string t = catalog(index);
    return t.empty() ? zone_default_host().text(index) : t;
  };
  // Falls back to type 0 when the selected line is out of range or has no type mapped to it.
  h.palette_type = [] {
    const int32_t t = g_type_list_sel >= 0 && g_type_list_sel < 16 ? g_type_list_map[g_type_list_sel] : 0;
    return t >= 0 ? t : 0;
  };
  h.palette_tool = [] { return g_zed_tool == 'p' ? 1 : 0; };
  // A type without a palette line, such as a hidden one, leaves the selection alone. The button is
  // pressed only under the 'r' tool.
  h.palette_select = [](int32_t type) {
    const int32_t l = line_of_type(type);
    if (l >= 0) g_type_list_sel = int16_t(l);
    if (l >= 0 && g_zed_tool == 'r') bar_press_tool(l);
  };
  zone_set_host(h);
}

// Rebuilds the palette lines with their zone counts, the line to type map, the selection, the menu
// states and the window title. It has to follow any change of the type list, since the map holds
// type numbers.
void zed_refresh_palette(HWND window) {
  int32_t line = 0;
  std::fill(std::begin(g_type_list_map), std::end(g_type_list_map), int16_t(-1));
  bar_tool_reset();
  for (int32_t t = 0; t < g_zone_type_count; ++t) {
    const ZoneType ty = ztype_read(t);
    if (ty.hidden) continue;
    char text[64];
    std::snprintf(text, sizeof text, "[%d] %s", int(zt_type_zones(g_zone_table, t)), ty.name);
    bar_tool_take_count(text);
    g_type_list_map[line++] = int16_t(t);
  }
  const int32_t first = zed_first_short_type(window, 0);
  const int32_t l = line_of_type(first);
  g_type_list_sel = int16_t(l >= 0 ? l : 0);
  if (g_zed_tool == 'r') bar_press_tool(g_type_list_sel);
  for (int32_t id : {5633, 5635, 5636, 5637}) pv_menu_gray(id);
  menu_state(5634, zone_count() > 0);
  menu_state(5638, zone_count() > 0 && g_zed_tool == 'n');
  std::string title = zone_host().text(1);
  if (title.empty()) title = g_caption;
  if (g_zed_layout_name[0]) title += std::string(" - ") + g_zed_layout_name;
  if (g_main_window) SetWindowTextA(g_main_window, title.c_str());
}

// Erases the marks of the old zones before the table is replaced. A failed load still refreshes
// the palette and draws the overlay again, so the screen matches whatever the table holds, and
// gives -1.
int32_t zed_load_layout(HWND window, const char* file_name) {
  zed_end_mouse_op(window);
  erase_overlay(window);
  int32_t result = 0;
  if (zf_load(file_name) < 0) {
    pv_message(window, 1, 18);
    result = -1;
  }
  zed_refresh_palette(window);
  pv_clip_zones_to_page(window);
  draw_overlay(window);
  clear_clipboard();
  return result;
}

// A captured drag is left running, since only finish_drag gives the mouse back. Drawing and
// numbering are ended through the zone model, and a waiting paste is simply dropped.
void zed_end_mouse_op(HWND window) {
  if (g_zed_state == kZedReshaping || g_zed_state == kZedMoving || g_zed_state == kZedPastePlacing) return;
  if (g_zed_state == kZedDrawing || g_zed_state == kZedNumbering) zed_end_gesture(window);
  if (g_zed_state == kZedNumbering) set_tool(window, 'n');
  g_zed_state = kZedIdle;
}

// Drawing and paste placing have their own redraw steps, 4 and 3, which are given no real point.
void zed_redraw_band(HWND window) {
  if (g_zed_state == kZedDrawing) zed_draw_zone(window, 4, 0, 0);
  if (g_zed_state == kZedPastePlacing) zed_paste_zones(window, 3, 0, 0);
}

// The host hooks must be in place before the palette is refreshed, which reads the title through
// them, and the windows are created before the menus are set and shown last. Returns -2 if no zone
// table can be had.
int32_t zed_open(HWND window, const char* title, const char* layout_name) {
  if (!g_zone_table && (ztype_reset_notify() < 0 || !g_zone_table)) return -2;
  if (!(g_layout_header[2] & 0x40)) zt_init(1);
  zed_use_host();
  zed_editor_open();
  g_zed_painted = 0;
  pv_create_windows(layout_name, window);
  if (layout_name && layout_name[0]) {
    std::snprintf(g_zed_layout_name, sizeof g_zed_layout_name, "%s", layout_name);
    zf_load(layout_name);
  }
  set_tool(window, 'r');
  g_zed_state = kZedIdle;
  pv_measure_canvas();
  zed_refresh_palette(window);
  g_zoom_mode = 'w';
  g_scroll_x = g_scroll_y = 0;
  pv_menu_check(5649);
  // Provisional states until the first paint asks which of these zooms are offered.
  pv_menu_enable(5650);
  for (int32_t id : {5648, 5650, 5651, 5652}) pv_menu_uncheck(id);
  pv_menu_gray(5648);
  g_show_all_types = 1, g_show_one_type = 0, g_show_order = 1;
  pv_menu_check(5653);
  pv_menu_uncheck(5654);
  pv_menu_check(5667);
  // Zones come in with their display bits set (new zones carry the arrow bit): clear them so
  // the overlay's toggles start from nothing drawn.
  if (g_zone_table)
    for (int32_t i = 0; i < zt_count(g_zone_table); ++i)
      ze_set_flags(g_zone_table, i, uint16_t(ze_flags(g_zone_table, i) & ~kZfDisplay));
  std::snprintf(g_zed_title, sizeof g_zed_title, "%s", title ? title : "");
  clear_clipboard();
  pv_show_windows();
  return 0;
}

// Returns -1 when the open dialog is cancelled, a load fails or leaving is refused, and 0
// otherwise. The early returns skip the menu update at the end, which matters after leaving, when
// the windows are gone.
int32_t zed_command(HWND w, int32_t id, int32_t line, int32_t x, int32_t y, int32_t shift, int32_t control,
                    int32_t alt, const char* file_name) {
  int32_t result = 0;
  // These ids step or end gestures themselves, so they must not cancel one first. 5880 lies in the
  // range but is left out: it ends the gesture and does nothing more.
  const bool mouse = id >= 5878 && id <= 5887 && id != 5885 && id != 5880;
  if (!mouse && id != 5885) zed_end_mouse_op(w);
  switch (id) {
    case 5633:
      erase_overlay(w);
      zed_undo_restore(w);
      zed_refresh_palette(w);
      draw_overlay(w);
      pv_invalidate();
      break;
    case 5634:
      zed_delete_zones(w, 0);
      zed_select_short_type(w);
      pv_invalidate();
      break;
    case 5635:
      // The snapshot must come before the deletion, which takes the zones out of the table.
      zt_snapshot(w, 0, 0);
      zed_delete_zones(w, 0);
      zed_select_short_type(w);
      pv_invalidate();
      break;
    case 5636: zt_snapshot(w, 0, 1); break;
    case 5637:
      paste_room(w);
      pv_invalidate();
      break;
    case 5638:
      pv_draw_selection(w, -1, 1);
      break;
    case 5639: {
      char name[260] = "";
      if (!zf_layout_dialog(w, name, sizeof name, 6)) return -1;
      std::snprintf(g_zed_layout_name, sizeof g_zed_layout_name, "%s", name);
      result = zed_load_layout(w, name);
      break;
    }
    case 5640:
      g_zed_layout_name[0] = 0;
      erase_overlay(w);
      ztype_reset_notify();
      zed_refresh_palette(w);
      draw_overlay(w);
      clear_clipboard();
      break;
    case 5641: result = zed_load_layout(w, file_name ? file_name : ""); break;
    case 5648: zoom(w, '2', Keep::Centre); break;
    case 5649: zoom(w, 'w', Keep::Nothing); break;
    case 5650: zoom(w, '5', Keep::Centre); break;
    case 5651: zoom(w, '1', Keep::Centre); break;
    case 5652: zoom(w, 'l', Keep::Nothing, 0, 0); break;
    case 5653:
    case 5654: display_switch(w, id); break;
    case 5655: zoom(w, '5', Keep::Point, x, y); break;
    case 5656: zoom(w, '1', Keep::Point, x, y); break;
    case 5657: zoom(w, 'w', Keep::Nothing); break;
    case 5664: zoom(w, '2', Keep::Point, x, y); break;
    case 5665: start_numbering(w); break;
    case 5666:
      // The arrows are erased while the orders they follow still exist.
      pv_draw_order_arrows(w, 0, -1);
      zt_clear_orders(w);
      break;
    case 5667:
      // Arrows are shown only along with all types, so the switch does nothing in the other
      // displays.
      if (!g_show_all_types) break;
      pv_draw_selection(w, -1, 0);
      pv_menu_toggle(5667);
      g_show_order = !g_show_order;
      pv_draw_order_arrows(w, g_show_order ? 1 : 0, -1);
      break;
    case 5668: zoom(w, 'l', Keep::Nothing); break;
    case 5680:
      if (pv_select_small_zones(w)) {
        zed_delete_zones(w, 0);
        zed_select_short_type(w);
      }
      pv_invalidate();
      break;
    case 5681:
    case 5682: return leave(w, id == 5681);
    case 5683:
    case 5684: result = save_layout(w, id == 5684); break;
    case 5712:
    case 5713:
    case 5714:
      if (pipe_has_page_image()) pipe_rotate_page(id == 5712 ? 9000 : id == 5713 ? 18000 : 27000, 1);
      break;
    case 5856:
    case 5857:
    case 5858:
      pv_menu_set_type(w, id);
      zed_select_short_type(w);
      pv_invalidate();
      break;
    case 5859:
      pv_menu_delete_zone(w);
      zed_select_short_type(w);
      pv_invalidate();
      break;
    case 5877:
      pv_measure_canvas();
      // Mode 'w' is set again because the canvas has just been measured anew; the other modes keep
      // their scale.
      if (g_zoom_mode == 'w') pv_set_zoom('w');
      menu_state(5650, pv_zoom_50_offered());
      break;
    case 5878:
    case 5879:
      finish_drag(w, x, y);
      if (id == 5878) pv_invalidate();
      break;
    case 5881:
      if (g_zed_state == kZedReshaping) zed_reshape_zone(w, 1, x, y);
      if (g_zed_state == kZedMoving) zed_move_zones(w, 1, x, y);
      if (g_zed_state == kZedPastePlacing) zed_paste_zones(w, 1, x, y);
      break;
    case 5882:
      // Moves the band of a zone being drawn. If a drag state is still set when this event comes,
      // finish_drag ends it at this point.
      if (g_zed_state == kZedDrawing && zed_draw_zone(w, 1, x, y) < 0) g_zed_state = kZedIdle;
      finish_drag(w, x, y);
      break;
    case 5883:
      // When idle, this switches between the 'w' view and mode '1' centred on the point. During
      // drawing it closes the zone instead.
      if (g_zed_state == kZedIdle) {
        if (g_zoom_mode == 'w') zoom(w, '1', Keep::Point, x, y);
        else zoom(w, 'w', Keep::Nothing);
      } else if (g_zed_state == kZedDrawing) {
        zed_draw_zone(w, 3, x, y);
        g_zed_state = kZedIdle;
        pv_invalidate();
      }
      break;
    case 5884: left_down(w, x, y, shift, control, alt); break;
    case 5885: first_paint(w); break;
    case 5886:
      if (g_zed_state == kZedDrawing || g_zed_state == kZedNumbering) zed_end_mouse_op(w);
      pv_draw_selection(w, -1, 0);
      // The tool strip is split into thirds: with a span of 180, x below 60 picks 'r', below 120
      // 'p', and the rest 'n'.
      set_tool(w, x < g_tool_span / 3 ? 'r' : x < 2 * g_tool_span / 3 ? 'p' : 'n');
      break;
    case 5887:
      // Ignores the line already selected and lines without a type.
      if (line != g_type_list_sel && line >= 0 && line < 16 && g_type_list_map[line] >= 0) {
        if (g_show_one_type) {
          pv_draw_selection(w, -1, 0);
          pv_draw_zone_outlines(w, 0, -1);
        }
        // The model may answer with a different type from the one clicked, and the selection
        // follows its answer. If that type has no line, the clicked line is taken.
        g_type_list_sel = int16_t(line_of_type(zed_first_short_type(w, g_type_list_map[line])));
        if (g_type_list_sel < 0) g_type_list_sel = int16_t(line);
        bar_press_tool(g_type_list_sel);  // the palette shows the line's drawing button
        if (g_show_one_type) pv_draw_zone_outlines(w, 1, -1);
      }
      break;
    default: break;
  }
  // The first paint updates the menu even without a canvas; other commands do so only while one
  // exists.
  if (g_zone_canvas || id == 5885) update_edit_menu();
  return result;
}
