// The page view's window side. Rows reach the screen through a memory context holding a
// monochrome bitmap one row high: each row is loaded with SetBitmapBits and blitted with
// NOTSRCCOPY onto a context whose text and background colours are the paper and ink colours
// inverted, so 0 bits show the paper colour and 1 bits the ink. The colour path stretches
// the source image through the kit; the overlay uses XOR pens (a line in the style colour XOR
// the paper colour shows the style colour over paper) and a mask pen for the band.
#include "app/shell/view/page_view.h"
#include "app/shell/bars/tool_palette.h"
#include "app/shell/dialogs/zone_fields_win32.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/shell_globals.h"
#include "app/view/view_geometry.h"
#include "app/zones/zone_table.h"
#include "app/zones/zone_view.h"
#include "platform/imaging/imaging_win32.h"

namespace {

// Paints the page, its background and the zone overlay onto the zone canvas or a caller's device
// context, and hands the zone code its drawing callbacks. A target equal to g_zone_canvas means
// the window, whose context is fetched and released here; another non-null target is used as an
// HDC. pv_paint_page drives the main path: overlay calls, size and zoom, paint plan, pixels,
// overlay again. Rows and lines are drawn in phases (0 opens, 1 draws, 2 closes) with their state
// kept in g_blit and g_line, so one sequence of each kind can be open at a time.
bool is_canvas(void* target) { return target && g_zone_canvas && target == static_cast<void*>(g_zone_canvas); }
// The mask clears the top byte of the COLORREF, which GDI would otherwise read as a palette index
// or palette-relative flag.
uint32_t paper_colour() { return g_settings_record.colours[2] & 0xFFFFFF; }
uint32_t ink_colour() { return g_settings_record.colours[4] & 0xFFFFFF; }

// ---- the row blitter ----
struct Blitter {
  // A non-null dc marks an open sequence; canvas remembers whether that context must be released
  // at the end.
  HDC dc = nullptr, mem = nullptr;
  HBITMAP bitmap = nullptr, old_bitmap = nullptr;
  int old_map = 0, old_mem_map = 0;
  bool canvas = false;
} g_blit;

// ---- the line drawer ----
struct Liner {
  HDC dc = nullptr;
  // first_pen is the context's own pen, put back at the close; pen is the one made here for the
  // current style and must be deleted here.
  HPEN pen = nullptr, first_pen = nullptr;
  int old_rop = 0, old_map = 0, style = -1;
  bool open = false;
} g_line;

// There is one slot, so pv_wait_cursor and pv_restore_cursor go in pairs and do not nest.
HCURSOR g_kept_cursor = nullptr;

// The row's byte count is dropped because pv_row_blit works it out from the width.
int32_t blit_row(void* target, const uint8_t* row, int32_t, int32_t x, int32_t y, int32_t width) {
  return pv_row_blit(target, 1, row, x, y, width, 0, 0);
}

// Sends phase 1 only: on the canvas nothing appears unless the caller has opened a line sequence
// with phase 0.
void draw_segments(void* target, const std::vector<PvSegment>& s, int32_t style) {
  for (const auto& e : s) pv_line(target, e.x1, e.y1, e.x2, e.y2, 1, style);
}

// Works on its own copy and leaves the scroll offset in, since pv_line subtracts that itself.
std::vector<PvSegment> to_view(std::vector<PvSegment> s) {
  for (auto& e : s) {
    e.x1 = pv_image_to_view_x(e.x1), e.y1 = pv_image_to_view_y(e.y1);
    e.x2 = pv_image_to_view_x(e.x2), e.y2 = pv_image_to_view_y(e.y2);
  }
  return s;
}

// The ends (x1, y1, x2, y2) are converted before the strokes are built, so the strokes are worked
// out in view units, not image units.
void draw_arrow(void* target, const int32_t* ends, int32_t style) {
  draw_segments(target,
                pv_arrow_strokes(pv_image_to_view_x(ends[0]), pv_image_to_view_y(ends[1]),
                                 pv_image_to_view_x(ends[2]), pv_image_to_view_y(ends[3])),
                style);
}

// A picture of the kit: "bitmap.bck" in the program folder, else resource 1 of type "NULL_BCK".
bool load_background(KitBitmap* pic) {
  const std::string file = std::string(g_program_dir) + "bitmap.bck";
  // A file that exists but does not load falls through to the resource.
  if (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES && kit_load(file.c_str(), pic, 0, kKitBgr, 1) == kKitOk)
    return true;
  HRSRC res = FindResourceA(g_instance, MAKEINTRESOURCEA(1), "NULL_BCK");
  if (!res) return false;
  HGLOBAL h = LoadResource(g_instance, res);
  const void* data = h ? LockResource(h) : nullptr;
  const DWORD size = SizeofResource(g_instance, res);
  const bool ok = data && size && kit_load_mem(static_cast<const uint8_t*>(data), size, pic, 0, kKitBgr, 1) == kKitOk;
  if (h) FreeResource(h);
  return ok;
}

// The page's display palette on a palette device: made once per page from the source image.
HPALETTE page_palette(HDC dc, const KitBitmap* source) {
  if (!(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) return nullptr;
  // The kept palette stays with the page: the caller here selects it out after use but does not
  // delete it.
  void** kept = pv_page().palette;
  if (kept && *kept) return static_cast<HPALETTE>(*kept);
  HPALETTE p = nullptr;
  if (source->bits_per_pixel == 8) {
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(source->colours);
    for (int32_t i = 0; i < source->colours; ++i)
      lp->palPalEntry[i] = {source->palette[i][0], source->palette[i][1], source->palette[i][2], 0};
    p = CreatePalette(lp);
  } else {
    p = CreateHalftonePalette(dc);
  }
  if (kept) *kept = p;
  return p;
}

void redraw_overlay(void* target) {
  pv_clip_zones_to_page(target);
  pv_draw_zone_outlines(target, 1, -1);
  pv_draw_selection(target, -1, 2);
  pv_draw_order_arrows(target, 2, -1);
}

}  // namespace

int32_t pv_measure_canvas() {
  // Without a canvas the globals still get a usable size and aspect.
  if (!g_zone_canvas) {
    g_canvas_w = g_canvas_h = 100;
    g_pixel_aspect = 1;
    return 0;
  }
  RECT r{};
  GetClientRect(g_zone_canvas, &r);
  HDC dc = GetDC(g_zone_canvas);
  g_pixel_aspect = int16_t(pv_aspect_from(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES),
                                          GetDeviceCaps(dc, HORZSIZE), GetDeviceCaps(dc, VERTSIZE)));
  ReleaseDC(g_zone_canvas, dc);
  g_view_mark_size = 5;
  // A minimised window has an empty client area; the fallback of 100 keeps that zero size out of
  // the globals.
  g_canvas_w = int16_t(r.right - r.left > 0 ? r.right - r.left : 100);
  g_canvas_h = int16_t(r.bottom - r.top > 0 ? r.bottom - r.top : 100);
  return 0;
}

// The target counts in phase 0 only; later phases use the stored context. The width given at phase
// 0 sizes the bitmap, so the rows that follow must not be wider.
int32_t pv_row_blit(void* target, int32_t phase, const uint8_t* row, int32_t x, int32_t y, int32_t width,
                    int32_t partial, int32_t copy) {
  Blitter& b = g_blit;
  if (phase == 0) {
    if (b.dc || !target) return 0;
    b.canvas = is_canvas(target);
    b.dc = b.canvas ? GetDC(g_zone_canvas) : static_cast<HDC>(target);
    b.old_map = SetMapMode(b.dc, MM_TEXT);
    if (!b.canvas) {
      // A printer: black ink on white paper, with a plain copy (a PostScript driver does not
      // invert a bitmap on its way, so the inverted colours would come out as they are).
      SetBkColor(b.dc, 0);
      SetTextColor(b.dc, 0xFFFFFF);
    } else if (g_colour_display) {
      // In a monochrome-to-colour blit 0 bits take the text colour and 1 bits the background
      // colour. With paper 0xFFFFFF and ink 0, the text colour is 0 and the background 0xFFFFFF;
      // NOTSRCCOPY turns them back into white paper and black ink.
      SetBkColor(b.dc, ink_colour() ^ 0xFFFFFF);
      SetTextColor(b.dc, paper_colour() ^ 0xFFFFFF);
    } else {
      SetBkColor(b.dc, 0xFFFFFF);
      SetTextColor(b.dc, 0);
    }
    b.mem = CreateCompatibleDC(b.dc);
    b.old_mem_map = SetMapMode(b.mem, MM_TEXT);
    b.bitmap = CreateCompatibleBitmap(b.mem, width > 0 ? width : 1, 1);  // a fresh memory context: monochrome
    b.old_bitmap = static_cast<HBITMAP>(SelectObject(b.mem, b.bitmap));
    // A partial repaint must not erase, or the canvas around the repainted part would be lost.
    if (!partial && b.canvas) SendMessageA(g_zone_canvas, WM_ERASEBKGND, WPARAM(b.dc), 0);
    return 0;
  }
  if (phase == 1) {
    if (!b.dc) return 0;
    // -1 reports a row below the canvas: with a scroll of 50 and a height of 100, row 149 is drawn
    // and row 150 gives -1.
    if (y - g_scroll_y >= g_canvas_h) return -1;
    // SetBitmapBits expects rows padded to 16 bits: a width of 17 gives (17 + 15) / 16 = 2 words,
    // so 4 bytes.
    SetBitmapBits(b.bitmap, DWORD((width + 15) / 16 * 2), row);
    // With copy 0 the canvas gets NOTSRCCOPY and a printer SRCCOPY, matching the colours chosen in
    // phase 0; a non-zero copy swaps the two.
    BitBlt(b.dc, x - g_scroll_x, y - g_scroll_y, width, 1, b.mem, 0, 0,
           (copy != 0) == b.canvas ? SRCCOPY : NOTSRCCOPY);
    return 0;
  }
  if (b.dc) {
    // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
    // into a context.
    SelectObject(b.mem, b.old_bitmap);
    DeleteObject(b.bitmap);
    SetMapMode(b.mem, b.old_mem_map);
    DeleteDC(b.mem);
    SetMapMode(b.dc, b.old_map);
    if (b.canvas) ReleaseDC(g_zone_canvas, b.dc);
  }
  b = Blitter();
  return 0;
}

void pv_paint_picture(const KitBitmap* picture, void* target) {
  const bool canvas = is_canvas(target);
  HDC dc = canvas ? GetDC(g_zone_canvas) : static_cast<HDC>(target);
  if (!dc) return;
  if (canvas) SendMessageA(g_zone_canvas, WM_ERASEBKGND, WPARAM(dc), 0);
  HPALETTE palette = nullptr, old = nullptr;
  if ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) && (palette = CreateHalftonePalette(dc))) {
    old = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  // The picture takes the page's place in the view globals before the zoom is set, and its size
  // stays there after the return.
  g_view_page_w = int16_t(picture->width);
  g_view_page_h = int16_t(picture->height);
  pv_set_zoom('w');
  kit_paint(dc, picture, g_view_off_x, g_view_off_y, g_view_zoomed_w, g_view_zoomed_h, 0, 0, picture->width,
            picture->height);
  if (palette) {
    SelectPalette(dc, old, FALSE);
    DeleteObject(palette);
  }
  if (canvas) ReleaseDC(g_zone_canvas, dc);
}

void pv_wait_cursor(void* target) {
  if (is_canvas(target)) g_kept_cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void pv_restore_cursor(void* target) {
  if (!is_canvas(target)) return;
  // SetCursor returns null when no cursor was shown before; the arrow stands in then.
  SetCursor(g_kept_cursor ? g_kept_cursor : LoadCursor(nullptr, IDC_ARROW));
  g_kept_cursor = nullptr;
}

int32_t pv_message_box(HWND window, int32_t kind, const char* text, const char* caption) {
  // A message box disables only its owner, so the tool palette, a window of its own, is disabled
  // by hand while the box is up. IsWindow guards against a handle whose window has been destroyed.
  const bool palette = g_tool_palette && IsWindow(g_tool_palette);
  if (palette) EnableWindow(g_tool_palette, FALSE);
  const int32_t answer = ui_message_box(window, text, caption, kind == 2 ? MB_OKCANCEL : MB_OK);
  if (palette) EnableWindow(g_tool_palette, TRUE);
  return answer == IDOK ? 1 : 0;
}

int32_t pv_paint_page(void* target, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Sent messages and the warning box can lead to another paint request while this one runs; the
  // nested call returns without drawing. Each way out below must clear the flag, or no later paint
  // would happen.
  if (g_paint_busy) return 0;
  g_paint_busy = 1;
  // A null target only refreshes the page size and zoom.
  if (!target) {
    pv_take_page_size();
    pv_set_zoom(g_zoom_mode);
    g_paint_busy = 0;
    return 0;
  }
  const bool canvas = is_canvas(target);
  pv_wait_cursor(target);
  // XOR lines disappear only when drawn again at the same place over the same pixels, so these
  // calls must come before the size and zoom change and before new pixels arrive.
  pv_draw_order_arrows(target, 2, -1);
  pv_draw_selection(target, -1, 2);
  pv_draw_zone_outlines(target, 0, -1);
  const PvPage& page = pv_page();
  // A bitmap that fails the check counts as no bitmap, which leads to the background picture or a
  // blank page.
  PageBitmap* bitmap = page.bitmap && pbm_is_valid(page.bitmap) ? page.bitmap : nullptr;
  // When printing, the target is a device context and cannot own a box, so the main window is
  // passed.
  if (const int32_t warning = pv_take_page_size())
    pv_message(canvas ? target : static_cast<void*>(g_main_window), 1, warning);
  pv_set_zoom(g_zoom_mode);
  const PvPaintPlan plan = pv_plan_paint(x, y, w, h);
  // The overlay goes on after the pixels, which would cover it, and the busy flag is cleared last
  // so that the overlay is drawn under its protection too.
  auto finish = [&](bool painted) {
    redraw_overlay(target);
    if (bitmap) pbm_release_rows(bitmap);
    pv_restore_cursor(target);
    if (painted) g_view_painted = 1;
    g_paint_busy = 0;
    return 0;
  };
  if (!plan.visible) {
    // Passing partial as 1 prevents the erase, so this open and close leave the pixels as they
    // are.
    pv_row_blit(target, 0, nullptr, 0, 0, 1, 1, 0);
    pv_row_blit(target, 2, nullptr, 0, 0, 0, 0, 0);
    return finish(false);
  }
  const KitBitmap* source = page.source;
  if (g_settings_record.display_bilevel == 0 && bitmap && source && (source->flags & kKitAllocated)) {
    HDC dc = canvas ? GetDC(g_zone_canvas) : static_cast<HDC>(target);
    if (!plan.partial && canvas) SendMessageA(g_zone_canvas, WM_ERASEBKGND, WPARAM(dc), 0);
    HPALETTE palette = page_palette(dc, source), old = nullptr;
    if (palette) {
      old = SelectPalette(dc, palette, FALSE);
      RealizePalette(dc);
    }
    // The source rectangle kept inside the source image.
    const int32_t sx = std::min(plan.first_col, source->width), sy = std::min(plan.first_row, source->height);
    // A start beyond the edge leaves nothing to paint: with a width of 1000 and first_col 1200, sx
    // is 1000 and sw at most 0, so the test below skips the call.
    const int32_t sw = std::min(plan.cols, source->width - sx), sh = std::min(plan.end_row - plan.first_row, source->height - sy);
    if (sw > 0 && sh > 0)
      kit_paint(dc, source, plan.dest_x - g_scroll_x, plan.dest_y - g_scroll_y, plan.dest_w, plan.dest_h, sx, sy, sw, sh);
    if (palette) SelectPalette(dc, old, FALSE);
    if (canvas) ReleaseDC(g_zone_canvas, dc);
    return finish(true);
  }
  pv_row_blit(target, 0, nullptr, 0, 0, plan.dest_w, plan.partial, 0);
  auto blit = [&](const uint8_t* row, int32_t bytes, int32_t bx, int32_t by, int32_t width) {
    return blit_row(target, row, bytes, bx, by, width);
  };
  if (bitmap) {
    pv_paint_rows(plan, bitmap, blit);
  } else {
    KitBitmap picture{};
    if (load_background(&picture)) {
      // The picture is painted through a context of its own while the row sequence is still open;
      // no rows are sent in this case.
      pv_paint_picture(&picture, target);
      kit_free(&picture);
    } else {
      pv_paint_blank(plan, blit);
    }
  }
  pv_row_blit(target, 2, nullptr, 0, 0, 0, 0, 0);
  return finish(true);
}

// On the canvas, strokes need phase 0 before them and phase 2 after them. A printer target ignores
// phases 0 and 2 as well as the style.
void pv_line(void* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t phase, int32_t style) {
  if (!g_zone_canvas || !target) return;
  Liner& l = g_line;
  if (!is_canvas(target)) {  // printing: the context's own pen
    if (phase == 1) {
      HDC dc = static_cast<HDC>(target);
      MoveToEx(dc, x1 - g_scroll_x, y1 - g_scroll_y, nullptr);
      LineTo(dc, x2 - g_scroll_x, y2 - g_scroll_y);
    }
    return;
  }
  if (phase == 0) {
    // A second open is ignored, but the first close ends the sequence for both, so sequences must
    // not be nested.
    if (l.open) return;
    l.dc = GetDC(g_zone_canvas);
    l.old_map = SetMapMode(l.dc, MM_TEXT);
    l.old_rop = SetROP2(l.dc, R2_XORPEN);
    l.style = -1;
    l.open = true;
  } else if (phase == 1) {
    if (!l.open) return;
    if (style != l.style) {
      // Example: style colour 0x0000FF on paper 0xFFFFFF gives pen 0xFFFF00; XOR with the paper
      // shows 0x0000FF, and the same stroke again brings back 0xFFFFFF.
      HPEN pen = CreatePen(PS_SOLID, 1, (pv_style_colour(style, g_colour_display) ^ paper_colour()) & 0xFFFFFF);
      HGDIOBJ replaced = SelectObject(l.dc, pen);
      // Only the first pen replaced belongs to the context. Later ones were made here and can be
      // deleted once they are swapped out.
      if (!l.first_pen) l.first_pen = static_cast<HPEN>(replaced);
      else DeleteObject(replaced);
      l.pen = pen;
      l.style = style;
    }
    // LineTo leaves out the end pixel, so strokes joined end to start do not XOR their shared
    // point twice.
    MoveToEx(l.dc, x1 - g_scroll_x, y1 - g_scroll_y, nullptr);
    LineTo(l.dc, x2 - g_scroll_x, y2 - g_scroll_y);
  } else if (l.open) {
    // A sequence without strokes has made no pen, so there is nothing to put back or delete.
    if (l.first_pen) {
      SelectObject(l.dc, l.first_pen);
      DeleteObject(l.pen);
    }
    SetROP2(l.dc, l.old_rop);
    SetMapMode(l.dc, l.old_map);
    ReleaseDC(g_zone_canvas, l.dc);
    l = Liner();
  }
}

void pv_draw_polygon(void* target, const int16_t* coords, int32_t n, int32_t closed, int32_t style) {
  draw_segments(target, to_view(pv_polygon_segments(coords, n, closed)), style);
}

// n counts coordinates, not points: a rectangle has 8.
void pv_fill_zone_band(void* target, const int16_t* c, int32_t n, int32_t draw, int32_t style, int32_t order) {
  // Bands belong to the screen: a printed page gets the outlines alone.
  if (draw != 1 || !is_canvas(target) || n < 4) return;
  const KitBitmap* source = pv_page().source;
  if (style == 3 && g_settings_record.display_bilevel == 0 && source && (source->flags & kKitAllocated) &&
      source->bits_per_pixel > 7)
    return;
  std::vector<POINT> pts;
  // Each vertex adds two points at its own height, one at its x and one at the next vertex's x, so
  // the region has only horizontal and vertical edges. From (0,0) to (100,50) it runs through
  // (100,0). The modulo leads the last vertex back to the first x.
  for (int32_t i = 0; i < n; i += 2) {
    const int32_t y = pv_image_to_view_y(c[i + 1]) - g_scroll_y;
    pts.push_back({pv_image_to_view_x(c[i]) - g_scroll_x, y});
    pts.push_back({pv_image_to_view_x(c[(i + 2) % n]) - g_scroll_x, y});
  }
  HDC dc = GetDC(g_zone_canvas);
  HBRUSH brush = CreateSolidBrush(pv_style_tint(style, order != 0));
  // ANDing the same tint twice changes nothing more, so unlike the XOR lines a band cannot be
  // removed by drawing it again; the page beneath has to be repainted.
  const int old_rop = SetROP2(dc, R2_MASKPEN);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  HRGN region = CreatePolygonRgn(pts.data(), int(pts.size()), ALTERNATE);
  // FrameRgn paints with the brush through the raster mode set above (mask: AND with the screen).
  FrameRgn(dc, region, brush, 10, 10);
  DeleteObject(region);
  SelectObject(dc, old_pen);
  SetROP2(dc, old_rop);
  DeleteObject(brush);
  ReleaseDC(g_zone_canvas, dc);
}

void pv_draw_handles(void* target, const int16_t* coords, int32_t n, int32_t style) {
  const int32_t side = pv_handle_side(g_view_mark_size);
  for (const auto& h : pv_handle_points(coords, n)) {
    const int32_t cx = pv_image_to_view_x(h.x1), cy = pv_image_to_view_y(h.y1);
    // The square is filled with horizontal strokes: side 4 around cy 100 covers rows 98 to 102. On
    // the canvas a second call with the same values XORs it away.
    for (int32_t y = cy - side / 2; y <= cy - side / 2 + side; ++y)
      pv_line(target, cx - side / 2, y, cx - side / 2 + side, y, 1, style);
  }
}

int32_t pv_draw_order_arrow(void* target, int32_t zone) {
  int32_t ends[4];
  // Leaving before phase 0 means a zone without an arrow opens no sequence that would need
  // closing.
  if (pv_order_arrow_ends(zone, ends) < 0) return -1;
  pv_line(target, 0, 0, 0, 0, 0, 0);
  draw_arrow(target, ends, pv_zone_style(zone));
  pv_line(target, 0, 0, 0, 0, 2, 0);
  return 0;
}

// The callbacks capture nothing and read the globals when called, so they follow a canvas or zone
// table that is replaced later.
ZoneHost pv_zone_host() {
  ZoneHost h;
  h.text = [](int32_t index) {
    char buffer[256];
    return std::string(msg_get(0x1600, uint32_t(index), buffer, sizeof buffer) ? buffer : "");
  };
  h.message = [](int32_t kind, int32_t, const std::vector<std::string>&, const std::string& text) {
    char caption[256];
    if (!msg_get(0x1600, 7, caption, sizeof caption)) caption[0] = 0;
    return pv_message_box(g_zone_canvas ? g_zone_canvas : g_main_window, kind, text.c_str(), caption);
  };
  h.field_dialog = [](void*, FieldPrompt& p) { return zt_field_dialog(g_zone_canvas, p); };
  h.palette_line = [](int32_t type, const std::string& text) { bar_set_tool_count(type, text.c_str()); };
  h.draw = [](void* target, ZoneDrawPiece piece, int32_t zone, const int16_t* c, int32_t n) {
    // A negative zone asks for the order arrows as a whole and needs no zone table.
    if (piece == kDrawArrow && zone < 0) {
      pv_draw_order_arrows(target, 0, -1);
      return;
    }
    // An index outside the table draws nothing, so the style and order lookups below get a valid
    // zone.
    if (zone < 0 || !g_zone_table || zone >= zt_count(g_zone_table)) return;
    const int32_t style = pv_zone_style(zone);
    // The band fetches its own context, so it returns before a line sequence is opened.
    if (piece == kDrawBand) {
      pv_fill_zone_band(target, c, n, 1, style, ze_read(g_zone_table, zone).order);
      return;
    }
    pv_line(target, 0, 0, 0, 0, 0, 0);
    if (piece == kDrawOutline) pv_draw_polygon(target, c, n, 1, style);
    if (piece == kDrawHandles) pv_draw_handles(target, c, n, style);
    // The arrow reads exactly four coordinates, hence the check on n.
    if (piece == kDrawArrow && n == 4) {
      const int32_t ends[4] = {c[0], c[1], c[2], c[3]};
      draw_arrow(target, ends, style);
    }
    pv_line(target, 0, 0, 0, 0, 2, 0);
  };
  return h;
}
