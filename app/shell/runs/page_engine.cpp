// The page pipeline's engine hooks through the program's engine table (page image, zoning,
// orientation, the zone list read back and zones dropped), its zone-editor hooks (the page
// entered handed to the view, to be prepared at the canvas's next paint; the editor's mouse
// operation ended), the zone model's engine and page-table hooks, and the pipeline's
// installation at start-up with the pages' files in the copy's private folder.
#include <windows.h>

#include "app/pages/pipeline.h"
#include "app/shell/frame/page_commands.h"
#include "app/shell/runs/private_temp.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/runs/zel_binding.h"
#include "app/shell/view/zone_canvas.h"
#include "app/shell/view/zone_editor.h"
#include "app/view/page_paint.h"
#include "app/zones/zone_host.h"

namespace {

bool ready() { return g_zel && g_engine; }

void give_page(PageBitmap* bm, int32_t resolution) {
  if (ready())
    g_zel->set_param(g_engine, kZelParamBitmap, bm->row_pointer, bm->width, bm->rows, bm->stride, kZelParamResolution,
                     resolution, kZelParamEnd);
}

int32_t set_value(int32_t id, int32_t value) {
  if (!ready()) return -1;
  return id == kZelParamDeleteAllZones ? g_zel->set_param(g_engine, id, kZelParamEnd)
                                       : g_zel->set_param(g_engine, id, value, kZelParamEnd);
}

int32_t do_zones() { return ready() && g_zel->do_zones ? g_zel->do_zones(g_engine) : -1; }

int32_t orientation() {
  int32_t found = 0;
  if (!ready() || g_zel->set_param(g_engine, kZelParamOrientationFound, &found, kZelParamEnd) != 0) return 0;
  return found;
}

void set_language(int32_t language) {
  if (ready() && g_zel->set_zel_language) g_zel->set_zel_language(g_engine, language);
}

void rotate_zones(int32_t kind) {
  if (ready() && g_zel->zel_rotate_zones) g_zel->zel_rotate_zones(g_engine, kind);
}

int32_t zone_count() {
  int16_t count = 0;
  if (!ready() || g_zel->set_param(g_engine, kZelParamZoneCount, &count, kZelParamEnd) != 0) return 0;
  return count;
}

int32_t read_zone(int32_t z, int16_t box[4], int16_t* kind, int16_t* edges, int32_t* type) {
  if (!ready()) return -1;
  return g_zel->set_param(g_engine, kZelParamReadZone, z, &box[0], &box[1], &box[2], &box[3], kind, edges, type,
                          kZelParamEnd);
}

int32_t read_edge(int32_t z, int32_t first, int16_t* y, int16_t* x0, int16_t* x1) {
  if (!ready()) return -1;
  return g_zel->set_param(g_engine, first ? kZelParamFirstEdge : kZelParamNextEdge, z, y, x0, x1, kZelParamEnd);
}

// The current page (or none) becomes the editor's page; command 5885 prepares its view at
// the canvas's next paint.
void show_page() {
  PvPage page;
  page.bitmap = g_page_bitmap;
  page.resolution = pipe_page_resolution();
  if (g_pt.current >= 0 && g_pt.current < g_pt.count) {
    page.source = &g_pt.pages[g_pt.current].source;
    page.palette = &g_pt.pages[g_pt.current].display_palette;
  }
  pv_set_page(page);
  g_zed_painted = 0;
  pv_invalidate();
}

}  // namespace

void app_install_page_pipeline() {
  PipeHost h = app_page_ui_host();
  h.give_page = give_page;
  h.set_value = set_value;
  h.do_zones = do_zones;
  h.orientation = orientation;
  h.set_language = set_language;
  h.rotate_zones = rotate_zones;
  h.zone_count = zone_count;
  h.read_zone = read_zone;
  h.read_edge = read_edge;
  h.show_page = show_page;
  h.end_mouse_op = [] { zed_end_mouse_op(g_zone_canvas); };
  pipe_set_host(h);
  ZoneHost zones = zone_default_host();
  zones.engine = [](int32_t id, int32_t arg) { return set_value(id, arg); };
  zones.zones_edited = pipe_mark_zones_edited;
  zone_set_host(zones);
  char folder[MAX_PATH] = "";
  if (g_temp_dir[0]) lstrcpynA(folder, g_temp_dir, sizeof folder);
  else GetTempPathA(sizeof folder, folder);
  pt_reset(&g_pt);
  g_pt.folder = folder;
}
