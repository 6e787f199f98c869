// Zone editing: the operations behind the zone editor's commands and mouse gestures (draw a
// rectangle or an orthogonal polygon, reshape by a handle, move, select, details, delete, cut,
// copy, paste, manual reading order, minimum counts), the rule check that enforces the zone
// types' limits, and the one-level undo.
//
// Points handed in are canvas points (view pixels plus scroll offsets) and are converted to
// page pixels with the view's conversions. Every change runs the rule check; a refusal shows
// one catalog message and leaves the table as it was before the operation, through the undo
// copy where the operation had already changed it. The undo copy is a whole table taken
// before a change with the display bits cleared.
#pragma once
#include <cstdint>

#include "app/zones/zone_table.h"

// Refusal codes of the rule check.
enum : int32_t {
  kRuleSelfCrossing = -1,
  kRuleEmpty = -2,
  kRuleInsideSameType = -4,
  kRuleParentLost = -12,
  kRuleOverlapOtherType = -13,
  kRuleNotRectangle = -14,
  kRuleOutsideParent = -15,
};

struct ZoneRuleResult {
  int32_t type = -1;        // the checked type
  int32_t other_type = -1;  // the other type of a refusal
  int8_t relation[kZoneMax] = {};  // to each zone of the same type; -1 others and the excluded zone
};

extern ZoneTable* g_zone_undo;  // null: no undo copy
extern ZoneTable* g_zone_clip;  // the clipboard table while the editor is open

// The editor opens (clipboard made and cleared, undo dropped) and closes (undo dropped).
void zed_editor_open();
void zed_editor_close();

int32_t zed_check_zone(const int16_t* c, int32_t n, int32_t type, int32_t excluded, ZoneRuleResult* result);
void zed_rule_message(void* window, int32_t code, const ZoneRuleResult* result);

int32_t zed_undo_save(void* window);
int32_t zed_undo_restore(void* window);
void zed_undo_drop();

int32_t zed_draw_zone(void* window, int32_t step, int32_t x, int32_t y);
int32_t zed_reshape_zone(void* window, int32_t step, int32_t x, int32_t y);
int32_t zed_move_zones(void* window, int32_t step, int32_t x, int32_t y);
int32_t zed_select_at(void* window, int32_t x, int32_t y, int32_t shift, int32_t control);
int32_t zed_zone_info(void* window, int32_t x, int32_t y, int32_t alt);
int32_t zed_delete_zones(void* window, int32_t all);
int32_t zt_snapshot(void* window, int32_t all, int32_t copy);
int32_t zed_paste_zones(void* window, int32_t step, int32_t x, int32_t y);
int32_t zed_sort_zones(void* window, int32_t step, int32_t x, int32_t y);
int32_t zed_first_short_type(void* window, int32_t line);
int32_t zed_select_short_type(void* window);
// Ends whatever gesture is under way: a drawing is finished, numbering ended (the zones not yet
// numbered keep order 0), a paste dropped, a reshape or move finished as at its release.
void zed_end_gesture(void* window);
