// The attach/detach protocol of an engine instance's lists: a list is absent, attached (its
// pool pointer valid) or detached (only its cell kept); the zone, run and result lists are
// attached and detached in their groups. Errors: module 0x1800.
#include "engine/records/engine_instance.h"

#include <initializer_list>

#include "engine/base/err.h"
#include "engine/records/zones.h"

namespace {

constexpr int32_t kErrAttachRunList = 1032;

int32_t report(int32_t code) { return err_report(kModFrame, kSevError, code); }

}  // namespace

// Takes a list from detached to attached and refuses an absent one. Pointer and state are written
// after pool_attach has succeeded, so a failed call leaves the list detached with its cell kept.
int32_t eng_list_attach(EngineInstance* ins, int32_t i) {
  if (ins->list_states[i] == kListAttached) return 0;
  if (ins->list_states[i] != kListDetached) return -1;
  RecordPool* p = pool_attach(&ins->alloc, ins->list_cells[i]);
  if (!p) return -1;
  ins->lists[i] = p;
  ins->list_states[i] = kListAttached;
  return 0;
}

int32_t eng_list_detach(EngineInstance* ins, int32_t i) {
  if (ins->list_states[i] != kListAttached) return ins->list_states[i] == kListDetached ? 0 : -1;
  // pool_detach fills the cell that a later eng_list_attach starts from, so the pointer is dropped
  // only once this has succeeded.
  if (pool_detach(ins->lists[i], &ins->list_cells[i]) != 0) return -1;
  ins->lists[i] = nullptr;
  ins->list_states[i] = kListDetached;
  return 0;
}

// A detached list is attached first because pool_destroy needs the pool pointer; if that fails,
// the list keeps its state and its cell.
int32_t eng_list_destroy(EngineInstance* ins, int32_t i) {
  if (ins->list_states[i] == kListNone) return 0;
  if (eng_list_attach(ins, i) != 0) return -1;
  pool_destroy(ins->lists[i]);
  ins->lists[i] = nullptr;
  ins->list_cells[i] = kEmptyCell;
  ins->list_states[i] = kListNone;
  return 0;
}

int32_t eng_create_zone_lists(EngineInstance* ins) {
  RecordPool* zones = zl_create_zone_list(&ins->alloc);
  RecordPool* edges = zones ? zl_create_edge_list(&ins->alloc) : nullptr;
  // edges is null when either creation failed, so one test covers both cases, and a zone list made
  // alone is destroyed again.
  if (!edges) {
    if (zones) pool_destroy(zones);
    return -1;
  }
  ins->lists[kListZones] = zones;
  ins->lists[kListEdges] = edges;
  // The states must say attached before the two detach calls below, because eng_list_detach
  // refuses an absent list.
  ins->list_states[kListZones] = kListAttached;
  ins->list_states[kListEdges] = kListAttached;
  eng_list_detach(ins, kListZones);
  eng_list_detach(ins, kListEdges);
  return 0;
}

int32_t eng_lock_zone_lists(EngineInstance* ins) {
  for (int32_t i : {kListZones, kListEdges})
    if (eng_list_attach(ins, i) != 0) return -1;
  return 0;
}

int32_t eng_unlock_zone_lists(EngineInstance* ins) {
  for (int32_t i : {kListZones, kListEdges})
    if (eng_list_detach(ins, i) != 0) return -1;
  return 0;
}

int32_t eng_free_zone_lists(EngineInstance* ins) {
  eng_list_destroy(ins, kListZones);
  eng_list_destroy(ins, kListEdges);
  return 0;
}

int32_t eng_attach_run_lists(EngineInstance* ins) {
  // An absent list is passed over here, unlike in eng_lock_zone_lists, so 0 does not promise that
  // all three lists are attached.
  for (int32_t i : {kListCells, kListLines, kListComponents}) {
    if (ins->list_states[i] == kListDetached && eng_list_attach(ins, i) != 0) {
      report(kErrAttachRunList);
      return -1;
    }
  }
  return 0;
}

int32_t eng_detach_run_lists(EngineInstance* ins) {
  int32_t r = 0;
  // A failure is remembered but does not end the loop, so the remaining lists are still detached.
  for (int32_t i : {kListCells, kListLines, kListComponents})
    if (ins->list_states[i] == kListAttached && eng_list_detach(ins, i) != 0) r = -1;
  return r;
}

int32_t eng_detach_lists(EngineInstance* ins) {
  for (int32_t i : {kListZones, kListEdges, kListCells, kListLines, kListComponents})
    if (ins->list_states[i] == kListAttached) eng_list_detach(ins, i);
  return 0;
}

EngineInstance* eng_attach_result_lists(EngineInstance* ins) {
  // An absent list is a failure here, since eng_list_attach refuses it. The component list is not
  // part of the result group.
  for (int32_t i : {kListZones, kListEdges, kListCells, kListLines, kListWords, kListChars})
    if (eng_list_attach(ins, i) != 0) return nullptr;
  return ins;
}

int32_t eng_detach_result_lists(EngineInstance* ins) {
  for (int32_t i : {kListZones, kListEdges, kListCells, kListLines, kListWords, kListChars})
    if (eng_list_detach(ins, i) != 0) return -1;
  return 0;
}

int32_t eng_free_run_lists(EngineInstance* ins) {
  int32_t r = 0;
  for (int32_t i : {kListCells, kListLines, kListWords, kListChars, kListComponents})
    if (eng_list_destroy(ins, i) != 0) r = -1;
  // The zones' first_child indexes point into the lists destroyed above. They are cleared so that
  // a later walk does not follow them into records of new lists.
  if (eng_lock_zone_lists(ins) == 0 && ins->list_states[kListZones] == kListAttached)
    zl_clear_zone_children(ins->lists[kListZones]);
  eng_unlock_zone_lists(ins);
  return r;
}
