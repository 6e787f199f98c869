/*
 * Builds, copies and tears down engine instances and gives each one the host functions it works
 * through. Creation goes in a fixed order: host callbacks, instance block, defaults, function
 * slots, zone lists, decision store, bank set. Destruction releases what the instance holds and
 * its block last. A clone is a shorter copy with lists and a bank set of its own, while its
 * decision store pointer stays that of the source. g_eng.instance_count lets one created instance
 * live at a time; clones are not counted.
 */
#include "engine/frame/instance.h"

#include <cstring>
#include <initializer_list>

#include "engine/base/err.h"
#include "engine/base/host.h"
#include "engine/records/zones.h"
#include "engine/decision/decision_store.h"
#include "engine/zonereader/bank_entries.h"
#include "engine/banks/bank_set.h"
#include "engine/frame/wiring.h"

namespace {

constexpr int32_t kErrInstanceExists = 768;
constexpr int32_t kErrInstanceAlloc = 770;
constexpr int32_t kErrInstanceLock = 771;
constexpr int32_t kErrZoneLists = 773;
constexpr int32_t kErrDecisionStore = 774;
constexpr int32_t kErrBankSet = 775;
constexpr int32_t kErrDestroyNull = 880;
constexpr int32_t kErrDestroyNotLive = 881;
constexpr int32_t kErrNullInstance = 0;

int32_t report(int32_t code) { return err_report(kModFrame, kSevError, code); }

// Frees the instance block through its own cell (the block holds the cell: copy it first).
void free_instance_block(EngineInstance* ins) {
  MemCell own = ins->own_cell;
  eng_mem_cell_unlock(&own);
  eng_mem_cell_free(&own);
}

// Has to run before eng_decision_init and bank_set_create, which take their file and cell
// functions from these slots.
void fill_slots(EngineInstance* ins) {
  ins->alloc = *eng_cell_table();
  ins->mem_alloc = eng_mem_alloc;
  ins->mem_realloc = eng_mem_realloc;
  ins->mem_free = eng_mem_free;
  ins->file_open = eng_file_open;
  ins->file_close = eng_file_close;
  ins->file_read = eng_file_read;
  ins->file_write = eng_file_write;
  ins->file_seek = eng_file_seek;
  ins->file_tell = eng_file_tell;
  ins->read_decision_ctl = eng_read_decision_ctl;
}

}  // namespace

int32_t eng_init_defaults(EngineInstance* ins) {
  std::memset(ins, 0, kInstanceSettingsSize);
  ins->bin_level = 128;
  ins->smoothing_margin = 4;
  ins->scale = 1;
  ins->resolution = 300;
  ins->layout_values[0] = 0;
  ins->layout_values[1] = 256;
  ins->layout_values[2] = 324;
  ins->spacing_type = 2;
  ins->score_limit = 255;
  ins->score_margin = 0;
  // The pointer leads into this very block, so a byte copy of the instance still points at the
  // source's char_filter.
  ins->filter = ins->char_filter;
  // Codes 33 to 126 and 192 to 255 get 1; the space (32) and 127 to 191 stay 0.
  for (int32_t c = 0; c < kCharFilterSize; ++c)
    ins->char_filter[c] = ((c >= 33 && c <= 126) || (c >= 192 && c <= 255)) ? 1 : 0;
  return 0;
}

EngineInstance* eng_create(const HostCallbackTable* host) {
  eng_wire_layers();
  // Refused before the host table is replaced, so the live instance keeps the callbacks it was
  // made with.
  if (g_eng.instance_count > 0) {
    report(kErrInstanceExists);
    return nullptr;
  }
  if (!host) {
    report(kErrInstanceAlloc);
    return nullptr;
  }
  eng_set_host_callbacks(host);
  MemCell cell = kEmptyCell;
  const int32_t size = static_cast<int32_t>(sizeof(EngineInstance));
  // Only a return equal to the requested size counts as success; a cell that was filled all the
  // same is given back.
  if (eng_mem_cell_alloc(&cell, size) != size) {
    if (cell != kEmptyCell) eng_mem_cell_free(&cell);
    report(kErrInstanceAlloc);
    return nullptr;
  }
  auto* ins = static_cast<EngineInstance*>(eng_mem_cell_lock(&cell));
  if (!ins) {
    eng_mem_cell_free(&cell);
    report(kErrInstanceLock);
    return nullptr;
  }
  // The order matters: the defaults zero the settings area, which includes the function slots and
  // own_cell, so both are set after it.
  eng_init_defaults(ins);
  fill_slots(ins);
  ins->own_cell = cell;
  if (eng_create_zone_lists(ins) != 0) {
    report(kErrZoneLists);
    free_instance_block(ins);
    return nullptr;
  }
  // Each later failure also frees what the earlier steps made: no half-built instance.
  if (eng_decision_init(ins) != 0) {
    eng_free_zone_lists(ins);
    report(kErrDecisionStore);
    free_instance_block(ins);
    return nullptr;
  }
  ins->bank_set = bank_set_create(&ins->alloc);
  if (!ins->bank_set) {
    eng_decision_free(ins);
    eng_free_zone_lists(ins);
    report(kErrBankSet);
    free_instance_block(ins);
    return nullptr;
  }
  bank_precheck_install();  // the classifier looks glyphs up in the banks first
  // Set only once every step has succeeded, so a failed creation leaves the count at 0 and can be
  // tried again.
  g_eng.instance_count = 1;
  return ins;
}

int32_t eng_destroy(EngineInstance* ins) {
  if (!ins) {
    report(kErrDestroyNull);
    return -1;
  }
  // Tested before anything is read through ins, so destroying the same instance twice ends here
  // with 881 and never reaches the freed block.
  if (g_eng.instance_count == 0) {
    report(kErrDestroyNotLive);
    return -1;
  }
  if (ins->image_owned && ins->prepared_image) ins->mem_free(ins->prepared_image);
  ins->prepared_image = nullptr;
  if (ins->despeckle_buffer) ins->mem_free(ins->despeckle_buffer);
  ins->despeckle_buffer = nullptr;
  if (ins->bank_set) bank_set_destroy(&ins->alloc, ins->bank_set);
  ins->bank_set = nullptr;
  eng_decision_free(ins);
  eng_free_run_lists(ins);
  eng_free_zone_lists(ins);
  // The final stream of the last run, when the host never took it.
  if (ins->output_cell != kEmptyCell) ins->alloc.free(&ins->output_cell);
  // Comes last because the mem_free and alloc slots used above are stored in the block itself.
  free_instance_block(ins);
  g_eng.instance_count = 0;
  return 0;
}

// The result must go to eng_free_clone, not eng_destroy. Its block comes from mem_alloc and is
// only kInstanceSettingsSize bytes long, so members beyond that size must not be touched in a
// clone.
EngineInstance* eng_clone(EngineInstance* ins) {
  if (!ins) {
    report(kErrNullInstance);
    return nullptr;
  }
  auto* c = static_cast<EngineInstance*>(ins->mem_alloc(static_cast<uint32_t>(kInstanceSettingsSize)));
  if (!c) return nullptr;
  std::memcpy(c, ins, kInstanceSettingsSize);
  // The clone reads the source's filter, image and despeckle buffer and never frees them;
  // it has no block cell of its own and no stream of the source.
  c->own_cell = kEmptyCell;
  c->output_cell = kEmptyCell;
  c->bank_set = nullptr;
  c->result_location = nullptr;
  c->run_mode = 0;
  c->decision_switch = 0;
  c->field_mode = 0;
  c->orientation_switch = 0;
  c->image_owned = 0;
  // The copied cells and pointers are the source's lists. They are blanked before the clone makes
  // its own, so that freeing the clone cannot release them.
  for (int32_t i = 0; i < kListCount; ++i) {
    c->list_cells[i] = kEmptyCell;
    c->lists[i] = nullptr;
    c->list_states[i] = kListNone;
  }
  if (eng_create_zone_lists(c) != 0) {
    ins->mem_free(c);
    return nullptr;
  }
  c->bank_set = bank_set_create(&c->alloc);
  if (!c->bank_set) {
    eng_free_zone_lists(c);
    ins->mem_free(c);
    return nullptr;
  }
  return c;
}

// Leaves decision_store, prepared_image and despeckle_buffer alone, since they belong to the
// source, and does not change instance_count.
int32_t eng_free_clone(EngineInstance* clone) {
  if (!clone) {
    report(kErrNullInstance);
    return -1;
  }
  if (clone->bank_set) bank_set_destroy(&clone->alloc, clone->bank_set);
  clone->bank_set = nullptr;
  eng_free_run_lists(clone);
  eng_free_zone_lists(clone);
  if (clone->output_cell != kEmptyCell) clone->alloc.free(&clone->output_cell);
  clone->mem_free(clone);
  return 0;
}

// The decision store.

int32_t eng_fill_io_table(EngineInstance* ins, DecisionIo* io) {
  std::memset(io, 0, sizeof *io);
  io->open = ins->file_open;
  io->close = ins->file_close;
  io->cell_alloc = ins->alloc.alloc;
  io->cell_lock = ins->alloc.lock;
  io->cell_unlock = ins->alloc.unlock;
  io->cell_free = ins->alloc.free;
  io->cell_realloc = ins->alloc.realloc;
  io->cell_realloc2 = ins->alloc.realloc;
  io->cell_lock2 = ins->alloc.lock;
  io->cell_unlock2 = ins->alloc.unlock;
  io->cell_free2 = ins->alloc.free;
  io->cell_realloc3 = ins->alloc.realloc;
  io->read_decision_ctl = ins->read_decision_ctl;
  io->read = ins->file_read;
  io->seek = ins->file_seek;
  // Still null when eng_create gets to eng_decision_init; for dec_store_free this field is what
  // names the store to release.
  io->store = ins->decision_store;
  return 0;
}

int32_t eng_decision_init(EngineInstance* ins) {
  DecisionIo io;
  eng_fill_io_table(ins, &io);
  ins->decision_store = dec_store_new(&io);
  return ins->decision_store ? 0 : -1;
}

int32_t eng_decision_free(EngineInstance* ins) {
  if (!ins->decision_store) return 0;
  DecisionIo io;
  eng_fill_io_table(ins, &io);
  dec_store_free(&io);
  ins->decision_store = nullptr;
  return 0;
}
