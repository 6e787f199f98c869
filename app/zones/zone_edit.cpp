// Zone editing operations, rule check and undo. Each gesture keeps its state here between its
// steps (grab, follow, release); outlines are built in the work buffer's vertex scratch, merged
// with the zones of the same type they overlap (poly_fuse) and added through the zone table.
#include "app/zones/zone_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/zones/poly.h"
#include "app/zones/zone_host.h"
#include "app/zones/zone_merge.h"
#include "app/zones/zone_view.h"

// Turns pointer gestures and commands into changes of the zone table, and holds the single undo
// copy and the clipboard. A gesture is a run of calls to one function with a step number: step 0
// sets up file-level state, later steps return -1 or do nothing without it, and the last step
// merges, checks and commits. The rule check is shared by draw, reshape, move and paste; a refusal
// in the last three puts the undo copy back, so the copy has to be taken before the table is
// touched. Pointer positions arrive in view pixels, while outlines are in page pixels.
ZoneTable* g_zone_undo = nullptr;
// Clipboard table, allocated on the first editor open and reused. During a paste drag its outlines
// are really moved, so whatever ends the drag must shift them back by g_moved_x and g_moved_y.
ZoneTable* g_zone_clip = nullptr;

namespace {

ZoneTable* g_undo_block = nullptr;  // allocated once; g_zone_undo points at it while a copy is held

// Drawing state.
int32_t g_draw_count = 0;
int32_t g_draw_axis = 0;   // 0 undecided, 1 horizontal, 2 vertical
// Axis of a polygon's first edge. The outline form must begin with a horizontal edge, so a drawing
// that began vertically needs a different closing step when it is finished.
int32_t g_first_axis = 0;
bool g_drawing = false;

// Drag state of reshape, move and paste.
enum class Drag { None, Reshape, Move, Paste };
// Only one of reshape, move and paste can be in progress; their later steps return -1 unless this
// value names them.
Drag g_drag = Drag::None;
// Valid during a reshape. The zone is a table index, so nothing may be deleted before the release.
// A part below the coordinate count n is a vertex; part n + o is edge o.
int32_t g_drag_zone = -1, g_drag_part = -1;
int32_t g_anchor_x = 0, g_anchor_y = 0;  // image point of the last step
int32_t g_moved_x = 0, g_moved_y = 0;    // total move of a paste
int32_t g_range[4] = {};                 // allowed image point: x0, y0, x1, y1

// Next reading-order number to give out; 0 means that no ordering gesture is running.
int32_t g_sort_counter = 0;

std::string type_name(int32_t type) { return ztype_read(type).name; }

int32_t image_x(int32_t x) { return pv_view_to_image_x(x); }
int32_t image_y(int32_t y) { return pv_view_to_image_y(y); }
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The tolerance for finding a zone under a click: 10 view pixels in page pixels, the larger axis.
int32_t click_tolerance() {
  // Subtracting two converted points cancels any offset of the view, leaving just its scale.
  return std::max(pv_view_to_image_x(10) - pv_view_to_image_x(0), pv_view_to_image_y(10) - pv_view_to_image_y(0));
}

int32_t zone_at(int32_t x, int32_t y) {
  int32_t t = click_tolerance();
  return pv_find_zone_at(image_x(x), image_y(y), &t);
}

void set_flag(int32_t i, uint16_t bit, bool on) {
  const uint16_t f = ze_flags(g_zone_table, i);
  ze_set_flags(g_zone_table, i, on ? uint16_t(f | bit) : uint16_t(f & ~bit));
}

// Entries are handled by value, so a change takes effect once the whole entry is written back.
void set_order(int32_t i, int32_t order) {
  ZoneEntry e = ze_read(g_zone_table, i);
  e.order = int16_t(order);
  ze_write(g_zone_table, i, e);
}

// Tells the engine to let go of the zone's id and then stores -1, so a second call sends nothing
// for the same id. The edit is reported to the host even when the zone had no id.
void leave_engine(int32_t i) {
  ZoneEntry e = ze_read(g_zone_table, i);
  if (e.engine_id >= 0) zone_host().engine(103, e.engine_id);
  e.engine_id = -1;
  ze_write(g_zone_table, i, e);
  zone_host().zones_edited();
}

// Cancels an edit on screen and in the table. Arrows, selection and outlines are taken off while
// the edited table is still in place, because the drawing calls work from its contents; the
// outlines are drawn again after the copy is back.
void restore_undo(void* window) {
  pv_draw_order_arrows(window, 0, -1);
  pv_draw_selection(window, -1, 0);
  pv_draw_zone_outlines(window, 0, -1);
  zed_undo_restore(window);
  pv_draw_zone_outlines(window, 1, -1);
}

// Bounding box of the selected zones of a table (or all with `all`).
bool bounding_box(const ZoneTable* t, bool all, int32_t box[4]) {
  // Returns false, with the box left unset, when no zone qualifies; callers must test the result
  // before using the box.
  int16_t c[kZoneVertexPool];
  bool any = false;
  for (int32_t i = 0; i < zt_count(t); ++i) {
    if (!all && !(ze_flags(t, i) & kZfSelected)) continue;
    const int32_t n = ze_outline(t, i, c);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t axis = k & 1;
      // The first coordinate pair seeds both axes: k & ~1 is the index of the pair's x and the
      // next one its y. Without the seed, minimum and maximum would start from unset values.
      if (!any) box[0] = box[2] = c[k & ~1], box[1] = box[3] = c[(k & ~1) + 1];
      any = true;
      box[axis] = std::min<int32_t>(box[axis], c[k]);
      box[axis + 2] = std::max<int32_t>(box[axis + 2], c[k]);
    }
  }
  return any;
}

// Mouse range of a drag that keeps the box on the page (upper limits even).
void set_range(const int32_t box[4], int32_t ax, int32_t ay) {
  // The limits apply to the pointer, not to the box. On a page 1000 wide, a box from x 100 to 300
  // grabbed at 150 gives 50 as the lower limit (box at 0) and (150 + 699) & ~1 = 848 as the upper
  // one (right side at 998).
  g_range[0] = ax - box[0];
  g_range[1] = ay - box[1];
  g_range[2] = (ax + (g_view_page_w - 1 - box[2])) & ~1;
  g_range[3] = (ay + (g_view_page_h - 1 - box[3])) & ~1;
  // Rounding down to even can put the upper limit below the lower one: a box as wide as the page
  // grabbed at 151 gives 151 and 150. Raising the upper limit to 151 then means no movement on
  // that axis.
  if (g_range[2] < g_range[0]) g_range[2] = g_range[0];
  if (g_range[3] < g_range[1]) g_range[3] = g_range[1];
}

// Adds dx to the even (x) and dy to the odd (y) coordinates. Nothing is limited here, so the
// caller must pass a move that keeps the outlines on the page.
void shift_table(ZoneTable* t, bool selected_only, int32_t dx, int32_t dy) {
  int16_t c[kZoneVertexPool];
  for (int32_t i = 0; i < zt_count(t); ++i) {
    if (selected_only && !(ze_flags(t, i) & kZfSelected)) continue;
    const int32_t n = ze_outline(t, i, c);
    for (int32_t k = 0; k < n; ++k) c[k] = int16_t(c[k] + ((k & 1) ? dy : dx));
    ze_set_outline(t, i, c);
  }
}

void reset_drawing() {
  g_drawing = false;
  g_draw_count = 0;
  g_draw_axis = 0;
  g_first_axis = 0;
}

}  // namespace

// Starts with an empty clipboard, no undo copy and no gesture. The clipboard is cleared on each
// open, also when its block already exists; if it can't be allocated, snapshot and paste return
// -1.
void zed_editor_open() {
  if (!g_zone_clip) g_zone_clip = new (std::nothrow) ZoneTable();
  if (g_zone_clip) std::memset(g_zone_clip->bytes, 0, kZoneTableBytes);
  zed_undo_drop();
  reset_drawing();
  g_drag = Drag::None;
  g_sort_counter = 0;
}

void zed_editor_close() {
  // The gesture is ended before the undo copy is dropped, since the last step of a reshape or move
  // may need that copy to take back a refused edit.
  zed_end_gesture(nullptr);
  zed_undo_drop();
}

// ---- rule check ----

int32_t zed_check_zone(const int16_t* c, int32_t n, int32_t type, int32_t excluded, ZoneRuleResult* r) {
  ZoneRuleResult local;
  if (!r) r = &local;
  r->type = type;
  r->other_type = -1;
  std::fill(std::begin(r->relation), std::end(r->relation), int8_t(-1));
  // An outline of 4 coordinates is a rectangle and can't cross itself, so the test starts above 4.
  if (n > 4 && poly_self_intersects(c, n)) return kRuleSelfCrossing;
  int32_t work[kPolyMaxCoords];
  // The area is counted in units of 1024 square pixels, so an outline with a very small area can
  // be refused as empty too, not just one with no width or height.
  if (n < 4 || n > kPolyMaxCoords || poly_area_profile(c, n, work, 1) == 0) return kRuleEmpty;
  const ZoneType ty = ztype_read(type);
  const int32_t zones = zt_count(g_zone_table);
  int16_t z[kZoneVertexPool];
  // Loads zone i into the shared buffer z and returns its count. Used inside a call that also
  // passes z, it works in either argument order, because z is passed as a pointer and filled
  // before the call starts.
  auto outline_of = [&](int32_t i) { return ze_outline(g_zone_table, i, z); };

  // A type that needs a parent must lie inside one single zone of the parent type. An outline
  // equal to the parent doesn't count as inside, nor does one spread over two parents.
  if (ty.flags & kZtInParent) {
    bool inside = false;
    for (int32_t i = 0; i < zones && !inside; ++i)
      if (i != excluded && ze_read(g_zone_table, i).type == ty.parent)
        inside = poly_inclusion(c, n, z, outline_of(i)) == kRelAInB;
    if (!inside) {
      r->other_type = ty.parent;
      return kRuleOutsideParent;
    }
  }
  // The reverse rule: a zone whose parent type is this type must lie inside the new outline or
  // inside another zone of the type. It catches a parent that was moved or shrunk away from its
  // contents.
  for (int32_t i = 0; i < zones; ++i) {
    if (i == excluded) continue;
    const int32_t it = ze_read(g_zone_table, i).type;
    const ZoneType other = ztype_read(it);
    if (!(other.flags & kZtInParent) || other.parent != type) continue;
    const int32_t ni = outline_of(i);
    // Copied out of z because the search for another parent below loads further outlines into the
    // same buffer.
    std::vector<int16_t> inner(z, z + ni);
    if (poly_inclusion(c, n, inner.data(), ni) == kRelBInA) continue;
    bool held = false;
    for (int32_t k = 0; k < zones && !held; ++k)
      if (k != excluded && k != i && ze_read(g_zone_table, k).type == type)
        held = poly_inclusion(inner.data(), ni, z, outline_of(k)) == kRelAInB;
    if (!held) {
      r->other_type = it;
      return kRuleParentLost;
    }
  }
  for (int32_t i = 0; i < zones; ++i) {
    if (i == excluded) continue;
    const int32_t it = ze_read(g_zone_table, i).type;
    const ZoneType other = ztype_read(it);
    const int32_t rel = poly_inclusion(c, n, z, outline_of(i));
    if (it == type) {
      r->relation[i] = int8_t(rel);
      // A rectangle type may not even share a side with a zone of its own type, since contact
      // along a side counts as overlap and would lead to a fusion.
      if ((ty.flags & kZtRectangles) && (n > 4 || rel == kRelOverlap)) return kRuleNotRectangle;
    } else if (rel == kRelOverlap && ty.family != 0 && ty.family != 2 && other.family != 0 && other.family != 2 &&
               !(ty.family == 1 && other.family == 1 && ty.kind != other.kind)) {
      // Reached for an overlap with another type when neither family is 0 or 2, and not when both
      // are family 1 with different kinds. One zone lying inside the other is no overlap and
      // passes.
      r->other_type = it;
      return kRuleOverlapOtherType;
    }
  }
  // Repeats the rectangle test for the case where the table holds no other zone of this type, so
  // the loop above never made it.
  if ((ty.flags & kZtRectangles) && n > 4) return kRuleNotRectangle;
  bool overlap = false, contains = false;
  // Done after the loop over the whole table, so a conflict with another type is reported in
  // preference to lying inside a zone of the same type.
  for (int32_t i = 0; i < zones; ++i) {
    if (r->relation[i] == kRelAInB || r->relation[i] == kRelEqual) return kRuleInsideSameType;
    overlap |= r->relation[i] == kRelOverlap;
    contains |= r->relation[i] == kRelBInA;
  }
  return overlap ? 1 : contains ? 2 : 0;
}

void zed_rule_message(void* window, int32_t code, const ZoneRuleResult* r) {
  const std::string checked = r ? type_name(r->type) : "", other = r && r->other_type >= 0 ? type_name(r->other_type) : "";
  switch (code) {
    case kRuleSelfCrossing: pv_message(window, 1, 25); break;
    case kRuleEmpty: pv_message(window, 1, 26); break;
    case kRuleInsideSameType: pv_message(window, 1, 31); break;
    case kRuleParentLost: pv_message(window, 1, 40, {checked, other}); break;
    case kRuleOverlapOtherType: pv_message(window, 1, 39, {checked, other}); break;
    case kRuleNotRectangle: pv_message(window, 1, 38, {checked}); break;
    case kRuleOutsideParent: pv_message(window, 1, 37, {checked, other}); break;
    default: break;
  }
}

// ---- undo ----

int32_t zed_undo_save(void* window) {
  if (!g_zone_table) return -1;
  if (!g_undo_block) g_undo_block = new (std::nothrow) ZoneTable();
  if (!g_undo_block) {
    pv_message(window, 1, 30);
    return -1;
  }
  *g_undo_block = *g_zone_table;
  for (int32_t i = 0; i < zt_count(g_undo_block); ++i)
    ze_set_flags(g_undo_block, i, uint16_t(ze_flags(g_undo_block, i) & ~kZfDisplay));
  g_zone_undo = g_undo_block;
  return 0;
}

// Puts the copy back and gives it up, so a second call returns -1 until the next save.
int32_t zed_undo_restore(void* window) {
  if (!g_zone_undo || !g_zone_table) return -1;
  // Must come before the assignment, which overwrites the ids held by the live table. The ids that
  // come back with the copy are then set to -1, as they no longer stand for anything the engine
  // holds.
  zt_drop_engine_ids();
  *g_zone_table = *g_zone_undo;
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    ZoneEntry e = ze_read(g_zone_table, i);
    e.engine_id = -1;
    ze_write(g_zone_table, i, e);
  }
  g_zone_undo = nullptr;
  return 0;
}

// The block stays allocated for the next save; only the pointer that marks a held copy is cleared.
void zed_undo_drop() { g_zone_undo = nullptr; }

// ---- drawing ----

int32_t zed_draw_zone(void* window, int32_t step, int32_t x, int32_t y) {
  if (!g_zone_table || !g_zone_work) return -1;
  const int32_t type = zone_host().palette_type();
  const ZoneType ty = ztype_read(type);
  const bool polygon = zone_host().palette_tool() == 1;
  int16_t* c = g_zone_work->scratch;
  // Coordinates left in the vertex pool shared by the zones. The limits are tested on every step,
  // so a drawing in progress is also dropped when the smallest outline, 4 coordinates, no longer
  // fits.
  const int32_t room = kZoneVertexPool - zt_vertex_used(g_zone_table);
  auto stop = [&]() {
    reset_drawing();
    return -1;
  };
  if (room < 4 || zt_count(g_zone_table) >= kZoneMax) {
    pv_message(window, 1, 24);
    return stop();
  }
  if (ty.max_count && zt_type_zones(g_zone_table, type) >= ty.max_count) {
    pv_message(window, 1, 36, {std::to_string(ty.max_count), ty.name});
    return stop();
  }
  int32_t px = image_x(x), py = image_y(y);
  // A press outside the page starts nothing, whereas later points are pulled back to the page
  // border.
  if (step == 0 && (px < 0 || py < 0 || px >= g_view_page_w || py >= g_view_page_h)) return -1;
  px = clamp(px, 0, g_view_page_w - 1);
  py = clamp(py, 0, g_view_page_h - 1);
  if (step != 0 && !g_drawing) return -1;

  if (step == 0) {
    std::fill(c, c + 2048, int16_t(-1));
    g_draw_count = 2;
    // The second point starts on top of the first, so the rubber outline is defined before the
    // pointer moves.
    c[0] = c[2] = int16_t(px);
    c[1] = c[3] = int16_t(py);
    g_draw_axis = g_first_axis = 0;
    if (!polygon) g_draw_count = 4;
    g_drawing = true;
    if (window) zone_host().draw(window, kDrawRubber, -1, c, g_draw_count);
    return 0;
  }
  auto follow = [&]() {
    if (!polygon) {
      c[2] = int16_t(px);
      c[3] = int16_t(py);
      return;
    }
    // The larger distance from the start picks the first axis, and a tie gives horizontal. From
    // (10,10) to (14,30) the first edge is vertical. Later edges alternate, so this choice is made
    // once.
    if (g_draw_axis == 0) {
      g_draw_axis = std::abs(py - c[1]) > std::abs(px - c[0]) ? 2 : 1;
      g_first_axis = g_draw_axis;
    }
    // The point being dragged has its x at index 2 * (count / 2) and its y right after it. Only
    // the coordinate along the current axis changes, which keeps the edge straight.
    if (g_draw_axis == 2)
      c[2 * (g_draw_count / 2) + 1] = int16_t(py);
    else
      c[2 * (g_draw_count / 2)] = int16_t(px);
  };
  if (step == 1) {
    follow();
    if (window) zone_host().draw(window, kDrawRubber, -1, c, g_draw_count);
    return 0;
  }
  if (step == 4) {
    if (window) zone_host().draw(window, kDrawRubber, -1, c, g_draw_count);
    return 0;
  }
  if (step == 2) {
    if (!polygon) return 0;
    // No axis yet means the pointer has not been followed since the press, so the click just
    // relocates the starting point.
    if (g_draw_axis == 0) {
      c[0] = c[2] = int16_t(px);
      c[1] = c[3] = int16_t(py);
      return 0;
    }
    follow();
    // Fixing an edge normally adds one coordinate. A vertical first edge adds two, from 2 to 4,
    // because the x at index 2, equal to the starting x, becomes fixed together with the y at
    // index 3.
    int32_t grow = 1;
    if (g_draw_axis == 2 && ((g_draw_count + 1) & 1)) grow = 2;
    g_draw_count += grow;
    // The next point is written at the count and the slot after it, so both the room in the pool
    // and the end of the scratch buffer are tested before the drawing goes on.
    if (g_draw_count < room && g_draw_count + 2 < 2048) {
      g_draw_axis = g_draw_axis == 1 ? 2 : 1;
      // An even count means a complete point was fixed; the next point starts as a copy of it, so
      // that the coordinate across the new edge is already right.
      if (!(g_draw_count & 1)) {
        c[g_draw_count] = c[g_draw_count - 2];
        c[g_draw_count + 1] = c[g_draw_count - 1];
      }
      return 0;
    }
    pv_message(window, 1, 23);
    return stop();
  }
  if (step != 3) return 0;

  // Finish.
  int32_t n = g_draw_count;
  if (polygon) {
    // Closes a vertical start by making the last fixed x the first coordinate, which puts a
    // horizontal edge in front. Points (0,0), (0,10), (20,10) are held as 0,0,0,10,20; the result
    // is 20,0,0,10, a rectangle. With an even count the final y is dropped as well, and the
    // closing edge returns along the first y.
    if (g_first_axis == 2) {
      if (n & 1) {
        c[0] = c[n - 1];
        n -= 1;
      } else {
        c[0] = c[n - 2];
        n -= 2;
      }
    }
    // After a horizontal start an odd count ends in an x that no vertical edge uses. Dropping it
    // lets the last horizontal edge run back to the starting x.
    if (n & 1) --n;
    // Closing can leave edges of length zero. For a rectangle with such an edge the removed count
    // is 4, so n falls to 0 and the drawing is abandoned.
    n = n >= 4 ? n - poly_simplify(c, n) : n;
    if (n < 4) return stop(), 0;
  }
  poly_orient(c, n);
  ZoneRuleResult r;
  const int32_t code = zed_check_zone(c, n, type, -1, &r);
  if (code < 0) {
    zed_rule_message(window, code, &r);
    return stop(), 0;
  }
  int32_t order = 0;
  // Fusing may change the outline, its count and the order number. It works from the relations the
  // check has just filled in, so the table must not change in between.
  if (zed_fuse_same_type(c, &n, r.relation, type, -1, -1, &order) < 0) {
    pv_message(window, 1, 32);
    return stop(), 0;
  }
  // With no number taken over from a merged zone, the new one follows the highest number in use.
  if (order == 0) {
    for (int32_t i = 0; i < zt_count(g_zone_table); ++i)
      order = std::max<int32_t>(order, ze_read(g_zone_table, i).order);
    ++order;
  }
  // Saved this late so that a refused drawing leaves the earlier undo copy alone; the first change
  // to the table comes below.
  zed_undo_save(window);
  // If some zone of a family other than 0 is still without a number, the new one gets 0 too
  // instead of a number in a half-finished order.
  bool unnumbered = false;
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    const ZoneEntry e = ze_read(g_zone_table, i);
    unnumbered |= ztype_read(e.type).family != 0 && e.order == 0;
  }
  if (ty.family == 0 || unnumbered) order = 0;
  pv_draw_order_arrows(window, 0, -1);
  // The relations are indexed by table position, so the merged zones must go before the new zone
  // is added.
  zed_delete_merged(window, r.relation, false);
  // Deleting merged zones can leave the number too high: order 5 with two zones left becomes 3.
  if (zt_count(g_zone_table) < order) order = zt_count(g_zone_table) + 1;
  const int32_t added = zt_add_zone(window, c, n, type, order, -1, 1);
  pv_draw_order_arrows(window, 1, -1);
  if (added >= 0) pv_draw_zone_outlines(window, 1, added);
  reset_drawing();
  return 0;
}

// ---- reshape ----

int32_t zed_reshape_zone(void* window, int32_t step, int32_t x, int32_t y) {
  if (!g_zone_table) return -1;
  const int32_t px = clamp(image_x(x), 0, g_view_page_w - 1), py = clamp(image_y(y), 0, g_view_page_h - 1);
  int16_t c[kPolyMaxCoords];
  if (step == 0) {
    int32_t part = -1;
    const int32_t zone = pv_hit_handle(image_x(x), image_y(y), &part);
    if (zone < 0 || part < 0) return -1;
    const ZoneEntry e = ze_read(g_zone_table, zone);
    if (e.flags & kZfNoReshape) {
      pv_message(window, 1, 45, {type_name(e.type)});
      return -1;
    }
    leave_engine(zone);
    zed_undo_save(window);
    pv_draw_order_arrows(window, 0, -1);
    const int32_t n = e.count;
    int32_t cursor;
    if (part < n) {
      ze_outline(g_zone_table, zone, c);
      // Vertex o: top-left and bottom-right corners take the NW-SE cursor.
      const int32_t vx = (part & 1) ? c[(part + 1) % n] : c[part], vy = (part & 1) ? c[part] : c[part + 1];
      int32_t box[4] = {vx, vy, vx, vy};
      for (int32_t k = 0; k < n; ++k) {
        box[k & 1] = std::min<int32_t>(box[k & 1], c[k]);
        box[(k & 1) + 2] = std::max<int32_t>(box[(k & 1) + 2], c[k]);
      }
      cursor = ((vx == box[0]) == (vy == box[1])) ? '3' : '9';
    } else {
      // Handles from n upwards belong to edges: odd edges are vertical and take the cursor '4',
      // even ones are horizontal and take '8'.
      cursor = ((part - n) & 1) ? '4' : '8';
    }
    zone_host().cursor(window, cursor);
    g_drag = Drag::Reshape;
    g_drag_zone = zone;
    g_drag_part = part;
    return 0;
  }
  if (g_drag != Drag::Reshape) return -1;
  const int32_t zone = g_drag_zone, part = g_drag_part;
  int32_t n = ze_outline(g_zone_table, zone, c);
  if (step == 1) {
    if (part < n) {
      // Vertex 2k is (c[2k], c[2k+1]) and vertex 2k+1 takes its x from c[2k+2], so for an odd part
      // the y comes first. In the rectangle 0,0,10,10, vertex 3 sets c[3] to y and, through the
      // modulo, c[0] to x: the bottom-left corner.
      const bool odd = part & 1;
      c[part] = int16_t(odd ? py : px);
      c[(part + 1) % n] = int16_t(odd ? px : py);
    } else {
      // An edge moves across its own direction by changing its middle coordinate, c[o+1]. Its
      // neighbours share that value and stretch along, so the outline stays orthogonal.
      const int32_t o = part - n;
      c[(o + 1) % n] = int16_t((o & 1) ? px : py);
    }
    ze_set_outline(g_zone_table, zone, c);
    if (window) zone_host().draw(window, kDrawRubber, zone, c, n);
    return 0;
  }
  if (step != 2) return 0;
  g_drag = Drag::None;
  zone_host().cursor(window, 0);
  const int32_t type = ze_read(g_zone_table, zone).type;
  // Kept from before simplifying, orienting and fusing, to tell later whether the outline already
  // in the table is still the right one.
  std::vector<int16_t> dragged(c, c + n);
  n -= poly_simplify(c, n);
  ZoneRuleResult r;
  if (n < 4) {
    // A count of 0 makes the check return kRuleEmpty straight away and fill in the type for the
    // message.
    zed_rule_message(window, zed_check_zone(c, 0, type, zone, &r), &r);
    restore_undo(window);
    return 0;
  }
  poly_orient(c, n);
  // Unlike drawing, a reshape fuses before it is checked, so the relations are worked out
  // separately here, leaving out the zone itself.
  int8_t rel[kZoneMax];
  zed_same_type_relations(c, n, type, zone, rel);
  int32_t order = -1;
  if (zed_fuse_same_type(c, &n, rel, type, zone, zone, &order) < 0) {
    pv_message(window, 1, 32);
    restore_undo(window);
    return 0;
  }
  const bool any_merge = std::any_of(rel, rel + kZoneMax, [](int8_t v) { return v == kRelOverlap || v == kRelBInA; });
  const bool changed = int32_t(dragged.size()) != n || !std::equal(c, c + n, dragged.begin());
  // Deleting the merged zones moves the reshaped zone down by those before it.
  int32_t self = zone;
  // For example, zone 4 becomes zone 2 when zones 1 and 2 are merged into it.
  for (int32_t i = 0; i < zone; ++i) self -= rel[i] == kRelOverlap || rel[i] == kRelBInA;
  if (any_merge) zed_delete_merged(window, rel, true);
  // Must follow the deletion: `self` is the shifted index and would exclude the wrong zone from
  // the check while the merged ones were still in the table.
  const int32_t code = zed_check_zone(c, n, type, self, &r);
  if (code < 0) {
    zed_rule_message(window, code, &r);
    restore_undo(window);
    return 0;
  }
  // A changed outline may have another coordinate count, so the zone is deleted and added anew. An
  // unchanged one was already stored by the last drag step and just needs selecting.
  if (changed || any_merge) {
    pv_draw_zone_outlines(window, 0, self);
    zt_delete_zone(window, self);
    const int32_t added = zt_add_zone(window, c, n, type, -1, -1, 1);
    if (added < 0) {
      pv_message(window, 1, 24);
      restore_undo(window);
      return 0;
    }
    pv_draw_zone_outlines(window, 1, added);
    set_flag(added, kZfSelected, true);
  } else {
    set_flag(self, kZfSelected, true);
  }
  pv_draw_order_arrows(window, 1, -1);
  return 0;
}

// ---- move ----

int32_t zed_move_zones(void* window, int32_t step, int32_t x, int32_t y) {
  if (!g_zone_table) return -1;
  if (step == 0) {
    if (zone_at(x, y) < 0) return -1;
    zed_undo_save(window);
    pv_draw_order_arrows(window, 0, -1);
    for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
      const uint16_t f = ze_flags(g_zone_table, i);
      if (!(f & kZfSelected)) continue;
      if (f & kZfNoMove) {
        pv_message(window, 1, 43, {type_name(ze_read(g_zone_table, i).type)});
        pv_draw_selection(window, i, 0);
      } else {
        leave_engine(i);
      }
    }
    // Saved a second time, after the selection and the engine ids were dealt with, so that a
    // refused move returns to this state and not to the one before the grab.
    zed_undo_save(window);
    int32_t box[4];
    if (!bounding_box(g_zone_table, false, box)) return -1;
    g_anchor_x = image_x(x);
    g_anchor_y = image_y(y);
    set_range(box, g_anchor_x, g_anchor_y);
    zone_host().cursor(window, '5');
    g_drag = Drag::Move;
    return 0;
  }
  if (g_drag != Drag::Move) return -1;
  const int32_t px = clamp(image_x(x), g_range[0], g_range[2]), py = clamp(image_y(y), g_range[1], g_range[3]);
  if (step == 1) {
    // The shift is the distance since the last step, not since the grab: from anchor 150, pointer
    // positions 160 and 165 shift by 10 and then by 5. The anchor therefore has to follow the
    // limited pointer position.
    shift_table(g_zone_table, true, px - g_anchor_x, py - g_anchor_y);
    g_anchor_x = px;
    g_anchor_y = py;
    return 0;
  }
  if (step != 2) return 0;
  g_drag = Drag::None;
  zone_host().cursor(window, 0);
  // Merging comes before the rule check, so moved zones that now overlap zones of their own type
  // are judged as the fused outline.
  if (zed_merge_marked(window, kZfSelected) < 0) {
    pv_message(window, 1, 32);
    restore_undo(window);
    return 0;
  }
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    if (!(ze_flags(g_zone_table, i) & kZfSelected)) continue;
    int16_t c[kZoneVertexPool];
    const int32_t n = ze_outline(g_zone_table, i, c);
    ZoneRuleResult r;
    const int32_t code = zed_check_zone(c, n, ze_read(g_zone_table, i).type, i, &r);
    if (code < 0) {
      pv_draw_selection(window, -1, 0);
      zed_rule_message(window, code, &r);
      restore_undo(window);
      return 0;
    }
  }
  pv_draw_order_arrows(window, 1, -1);
  return 0;
}

// ---- select and details ----

int32_t zed_select_at(void* window, int32_t x, int32_t y, int32_t shift, int32_t control) {
  if (!g_zone_table) return -1;
  const int32_t zone = zone_at(x, y);
  if (zone < 0) return -1;
  const uint16_t f = ze_flags(g_zone_table, zone);
  if ((f & kZfSelected) && !shift && !control) return -2;
  if (!shift) pv_draw_selection(window, -1, 0);
  auto pick = [&](int32_t i) {
    const uint16_t fi = ze_flags(g_zone_table, i);
    if (fi & (kZfSelected | kZfNoSelect)) return;
    set_flag(i, kZfSelected, true);
    if (window) pv_draw_selection(window, i, 2);
  };
  // The flags are read afresh because the call above may have cleared the selection since `f` was
  // read.
  if (!(ze_flags(g_zone_table, zone) & kZfSelected)) {
    if (f & kZfNoSelect)
      pv_message(window, 1, 46, {type_name(ze_read(g_zone_table, zone).type)});
    else
      pick(zone);
  }
  // Adds the zones of the declared parent type that enclose the clicked one, then the zones lying
  // inside it, whatever their type. Equal outlines and mere overlaps are not picked.
  if (control) {
    int16_t a[kZoneVertexPool], b[kZoneVertexPool];
    const int32_t na = ze_outline(g_zone_table, zone, a);
    const ZoneType ty = ztype_read(ze_read(g_zone_table, zone).type);
    for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
      if (i == zone) continue;
      const int32_t nb = ze_outline(g_zone_table, i, b);
      const int32_t rel = poly_inclusion(a, na, b, nb);
      if ((ty.flags & kZtInParent) && ze_read(g_zone_table, i).type == ty.parent && rel == kRelAInB) pick(i);
    }
    for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
      if (i == zone) continue;
      const int32_t nb = ze_outline(g_zone_table, i, b);
      if (poly_inclusion(a, na, b, nb) == kRelBInA) pick(i);
    }
  }
  return 0;
}

namespace {

std::string pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace

int32_t zed_zone_info(void* window, int32_t x, int32_t y, int32_t alt) {
  if (!alt || !g_zone_table) return -1;
  const int32_t zone = zone_at(x, y);
  if (zone < 0) return -1;
  const ZoneEntry e = ze_read(g_zone_table, zone);
  const std::string start = ze_start_markup(g_zone_table, zone), end = ze_end_markup(g_zone_table, zone);
  const int32_t index = start.empty() && end.empty() ? 48 : 47;
  const std::string text = zone_host().text(index);
  const size_t colon = text.find(':');
  // Continuation lines are indented to two places past the first colon of the message text: a
  // colon at index 10 gives 12 spaces. Without a colon it is 16, and the limit is 32.
  const size_t column = colon == std::string::npos ? 16 : std::min<size_t>(colon + 2, 32);
  const std::string cont = "\n" + std::string(column, ' ');
  int16_t c[kZoneVertexPool];
  const int32_t n = ze_outline(g_zone_table, zone, c);
  std::string coords;
  for (int32_t k = 0; k < n; ++k) {
    if (k && k % 4 == 0) coords += cont;
    char v[16];
    std::snprintf(v, sizeof v, "%5d", int(c[k]));
    coords += v;
  }
  // The count is even, so an incomplete last row lacks exactly two values of width 5, hence 10
  // spaces.
  if (n % 4) coords += std::string(10, ' ');
  auto quoted = [&](const std::string& s) {
    std::string out = "\"";
    // Long markup is cut into pieces of 18 characters; each piece after the first starts on an
    // indented line.
    for (size_t k = 0; k < s.size(); k += 18) out += (k ? cont : "") + s.substr(k, 18);
    return out + "\"";
  };
  std::vector<std::string> args = {pad(type_name(e.type), 20), coords, pad(std::to_string(e.order), 20)};
  if (index == 47) {
    args.push_back(quoted(start));
    args.push_back(quoted(end));
  }
  pv_message(window, 1, index, args);
  return 0;
}

// ---- delete, clipboard, paste ----

int32_t zed_delete_zones(void* window, int32_t all) {
  if (!g_zone_table) return -1;
  zed_undo_save(window);
  const int32_t n = zt_count(g_zone_table);
  if (!all) {
    // The refusals are gathered and reported before anything is deleted, so one zone that may not
    // go keeps the whole selection. Deleting with `all` skips this test.
    bool refused = false;
    for (int32_t i = 0; i < n; ++i) {
      if (!(ze_flags(g_zone_table, i) & kZfSelected)) continue;
      const int32_t can = zt_can_delete(i);
      const std::string name = type_name(ze_read(g_zone_table, i).type);
      if (can == -2) pv_message(window, 1, 42, {name});
      if (can == -3) pv_message(window, 1, 41, {name});
      refused |= can < 0;
    }
    if (refused) return -1;
    // The zones that stay are numbered 1, 2, 3 ... in their old order; unnumbered ones stay 0.
    std::vector<int32_t> by_order(size_t(n) + 1, -1);
    // Files the staying zones by their old number: with 1, 2, 3, 4 and zone 2 leaving, slots 1, 3
    // and 4 are filled and become 1, 2, 3 below. A number above n finds no slot, and of two equal
    // numbers the later zone wins; the zones left over end at 0.
    for (int32_t i = 0; i < n; ++i) {
      const ZoneEntry e = ze_read(g_zone_table, i);
      if (!(e.flags & kZfSelected) && e.order > 0 && e.order <= n) by_order[size_t(e.order)] = i;
    }
    pv_draw_order_arrows(window, 0, -1);
    for (int32_t i = 0; i < n; ++i) {
      const ZoneEntry e = ze_read(g_zone_table, i);
      if (!(e.flags & kZfSelected)) set_order(i, 0);
    }
    int32_t next = 1;
    for (int32_t o = 1; o <= n; ++o)
      if (by_order[size_t(o)] >= 0) set_order(by_order[size_t(o)], next++);
  } else {
    for (int32_t i = 0; i < n; ++i) set_order(i, 0);
  }
  // Runs backwards because a deletion moves the later zones down by one, which would make a
  // forward loop skip zones.
  for (int32_t i = n - 1; i >= 0; --i) {
    if (!all && !(ze_flags(g_zone_table, i) & kZfSelected)) continue;
    pv_draw_selection(window, i, 0);
    pv_draw_zone_outlines(window, 0, i);
    zt_delete_zone(window, i);
  }
  if (!all) pv_draw_order_arrows(window, 1, -1);
  return 0;
}

// Fills the clipboard from the selected zones, or from the whole table with `all`, replacing what
// it held. With `copy` 0, zones that can't be deleted are left out silently; with `copy` set,
// those that can't be copied are reported.
int32_t zt_snapshot(void* window, int32_t all, int32_t copy) {
  if (!g_zone_clip || !g_zone_table) return -1;
  std::memset(g_zone_clip->bytes, 0, kZoneTableBytes);
  int16_t c[kZoneVertexPool];
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    if (!all && !(ze_flags(g_zone_table, i) & kZfSelected)) continue;
    if (!copy && zt_can_delete(i) < 0) continue;
    if (zt_can_copy(i) == 0) {
      ZoneEntry e = ze_read(g_zone_table, i);
      e.order = 0;
      e.engine_id = 0;
      const int32_t n = ze_outline(g_zone_table, i, c);
      zt_append(g_zone_clip, e, c, n, ze_start_markup(g_zone_table, i), ze_end_markup(g_zone_table, i));
    } else if (copy) {
      pv_message(window, 1, 44, {type_name(ze_read(g_zone_table, i).type)});
      pv_draw_selection(window, i, 0);
    }
  }
  int32_t box[4];
  if (!bounding_box(g_zone_clip, true, box)) return 0;
  // Moves the contents by one pixel, up and left if there is room, otherwise down or right. Pasted
  // without dragging, a copy then differs from its original, whereas an equal outline would be
  // skipped by the paste; a box filling the page stays put.
  const int32_t dx = box[0] > 0 ? -1 : box[2] < g_view_page_w - 1 ? 1 : 0;
  const int32_t dy = box[1] > 0 ? -1 : box[3] < g_view_page_h - 1 ? 1 : 0;
  shift_table(g_zone_clip, false, dx, dy);
  return 0;
}

// Step 0 starts, 1 drags the clipboard itself, 2 drops it into the table. Every way out of the
// drop moves the clipboard back, so the same contents can be pasted again.
int32_t zed_paste_zones(void* window, int32_t step, int32_t x, int32_t y) {
  if (!g_zone_table || !g_zone_clip) return -1;
  if (step == 0) {
    int32_t box[4];
    if (!bounding_box(g_zone_clip, true, box)) return -1;
    zed_undo_save(window);
    pv_draw_order_arrows(window, 0, -1);
    pv_draw_selection(window, -1, 0);
    g_anchor_x = image_x(x);
    g_anchor_y = image_y(y);
    g_moved_x = g_moved_y = 0;
    set_range(box, g_anchor_x, g_anchor_y);
    g_drag = Drag::Paste;
    return 0;
  }
  if (g_drag != Drag::Paste) return -1;
  if (step == 1) {
    const int32_t px = clamp(image_x(x), g_range[0], g_range[2]), py = clamp(image_y(y), g_range[1], g_range[3]);
    shift_table(g_zone_clip, false, px - g_anchor_x, py - g_anchor_y);
    // Sums the limited steps, so the exact opposite shift brings the clipboard back to where it
    // began.
    g_moved_x += px - g_anchor_x;
    g_moved_y += py - g_anchor_y;
    g_anchor_x = px;
    g_anchor_y = py;
    return 0;
  }
  if (step == 3) return 0;
  if (step != 2) return 0;
  g_drag = Drag::None;
  auto move_back = [&]() { shift_table(g_zone_clip, false, -g_moved_x, -g_moved_y); };
  int16_t* c = g_zone_work->scratch;
  for (int32_t k = 0; k < zt_count(g_zone_clip); ++k) {
    int32_t n = ze_outline(g_zone_clip, k, c);
    const int32_t type = ze_read(g_zone_clip, k).type;
    int8_t rel[kZoneMax];
    zed_same_type_relations(c, n, type, -1, rel);
    // Nothing is added when a zone of the same type already covers the pasted one.
    if (std::any_of(rel, rel + kZoneMax, [](int8_t v) { return v == kRelAInB || v == kRelEqual; })) continue;
    int32_t order = -1;
    if (zed_fuse_same_type(c, &n, rel, type, -1, -1, &order) < 0) {
      pv_message(window, 1, 32);
      restore_undo(window);
      move_back();
      return 0;
    }
    zed_delete_merged(window, rel, true);
    const int32_t added = zt_add_zone(window, c, n, type, -1, -1, 1);
    if (added < 0) {
      pv_message(window, 1, 29);
      restore_undo(window);
      move_back();
      return 0;
    }
    // Marks the zone for the check below. A flag stays with its zone, while an index noted here
    // could be shifted by the deletions of later merges.
    set_flag(added, kZfPasted, true);
    pv_draw_zone_outlines(window, 1, added);
  }
  // Checked only after the whole clipboard is in: a zone pasted together with its parent would be
  // refused if it were judged before the parent arrived.
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    if (!(ze_flags(g_zone_table, i) & kZfPasted)) continue;
    set_flag(i, kZfPasted, false);
    int16_t z[kZoneVertexPool];
    const int32_t n = ze_outline(g_zone_table, i, z);
    ZoneRuleResult r;
    const int32_t code = zed_check_zone(z, n, ze_read(g_zone_table, i).type, i, &r);
    if (code < 0) {
      zed_rule_message(window, code, &r);
      // The copy replaces the whole table, so the remaining marked zones are gone and the loop can
      // stop.
      restore_undo(window);
      break;
    }
  }
  move_back();
  pv_draw_order_arrows(window, 1, -1);
  return 0;
}

// ---- reading order ----

int32_t zed_sort_zones(void* window, int32_t step, int32_t x, int32_t y) {
  if (!g_zone_table) return -1;
  const int32_t n = zt_count(g_zone_table);
  if (step == 0) {
    pv_draw_order_arrows(window, 0, -1);
    for (int32_t i = 0; i < n; ++i) set_order(i, 0);
    if (n == 0) return -1;
    int32_t picked = 0, last = -1;
    pv_draw_selection(window, -1, 0);
    for (int32_t i = 0; i < n; ++i) {
      const ZoneEntry e = ze_read(g_zone_table, i);
      if (ztype_read(e.type).family != 0 && !(e.flags & kZfNoOrder)) {
        set_flag(i, kZfSelected, true);
        ++picked;
        last = i;
      }
    }
    if (picked == 0) return -1;
    // With one candidate there is nothing to choose: it gets number 1 and no gesture starts, hence
    // -1.
    if (picked == 1) {
      set_order(last, 1);
      set_flag(last, kZfSelected, false);
      return -1;
    }
    zone_host().cursor(window, 'n');
    g_sort_counter = 1;
    return 0;
  }
  if (step == 1) {
    if (g_sort_counter <= 0) return -1;
    const int32_t zone = pv_hit_handle(image_x(x), image_y(y), nullptr);
    if (zone < 0 || !(ze_flags(g_zone_table, zone) & kZfSelected)) return 0;
    pv_draw_selection(window, zone, 0);
    set_order(zone, g_sort_counter++);
    // The counter is 2 after the first zone is numbered, so arrows begin with the second one, when
    // there is a pair to join.
    if (g_sort_counter > 2) pv_draw_order_arrows(window, 1, zone);
    // The last waiting zone is numbered without a click: of three zones, clicking two gives 1 and
    // 2, and the third gets 3.
    if (pv_count_selected() == 1) {
      for (int32_t i = 0; i < n; ++i)
        if (ze_flags(g_zone_table, i) & kZfSelected) {
          pv_draw_selection(window, i, 0);
          set_order(i, g_sort_counter++);
          pv_draw_order_arrows(window, 1, i);
        }
      g_sort_counter = 0;
      zone_host().cursor(window, 0);
      return 1;
    }
    return 0;
  }
  if (step == 2) {
    // Ended early: the zones not yet numbered stay, unnumbered.
    g_sort_counter = 0;
    pv_draw_selection(window, -1, 0);
    zone_host().cursor(window, 0);
    return 0;
  }
  return 0;
}

// ---- minimum counts ----

int32_t zed_first_short_type(void* window, int32_t line) {
  for (int32_t t = 0; t < g_zone_type_count; ++t) {
    const ZoneType ty = ztype_read(t);
    if (ty.hidden) continue;
    if (ty.min_count && zt_type_zones(g_zone_table, t) < ty.min_count && t != line) {
      pv_message(window, 1, 35, {std::to_string(ty.min_count), ty.name});
      return t;
    }
  }
  return line >= 0 && line < g_zone_type_count ? line : zone_host().palette_type();
}

// Considers every visible type, selects the first short one on the palette and returns it; -1
// means the minimum counts are met.
int32_t zed_select_short_type(void* window) {
  for (int32_t t = 0; t < g_zone_type_count; ++t) {
    const ZoneType ty = ztype_read(t);
    if (!ty.hidden && ty.min_count && zt_type_zones(g_zone_table, t) < ty.min_count) {
      pv_message(window, 1, 35, {std::to_string(ty.min_count), ty.name});
      zone_host().palette_select(t);
      return t;
    }
  }
  return -1;
}

// Brings whichever gesture is running to an end. Drawing, reshape and move are finished as they
// stand, which may still commit or refuse them; ordering stops with the rest unnumbered; a paste
// is called off by moving the clipboard back.
void zed_end_gesture(void* window) {
  // Finishing uses the points already stored, not the pointer, so the starting point serves as a
  // position on the page. The zeros given to reshape and move below are unused for the same
  // reason.
  if (g_drawing) zed_draw_zone(window, 3, pv_image_to_view_x(g_zone_work->scratch[0]), pv_image_to_view_y(g_zone_work->scratch[1]));
  if (g_sort_counter > 0) zed_sort_zones(window, 2, 0, 0);
  if (g_drag == Drag::Paste) {
    shift_table(g_zone_clip, false, -g_moved_x, -g_moved_y);
    g_drag = Drag::None;
  }
  if (g_drag == Drag::Reshape) zed_reshape_zone(window, 2, 0, 0);
  if (g_drag == Drag::Move) zed_move_zones(window, 2, 0, 0);
  reset_drawing();
  g_drag = Drag::None;
}
