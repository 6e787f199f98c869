// The main program's road to the recognition engine: one table of entries through which every
// engine call goes. By default it holds zelcore.dll's exports as the import table binds them
// (zel6_init, set_param, zel6_upset, set_external_func and get_zel_version by ordinal, the rest
// by name); tests put a table of their own in its place, such as a double that logs each call.
#pragma once
#include <cstdint>

#include "engine/zelcore.h"

struct ZelTable {
  int32_t(ZEL_CALL* get_zel_version)();
  EngineInstance*(ZEL_CALL* zel6_init)(ProgressCallback progress, const char* data_folder, StringCallback strings,
                                       ErrorCallback errors, void* owner_window);
  int32_t(ZEL_CALL* zel6_upset)(EngineInstance* ins);
  int32_t(ZEL_CALL* set_param)(EngineInstance* ins, ...);
  int32_t(ZEL_CALL* set_external_func)(EngineInstance* ins, int32_t code, int32_t value);
  int32_t(ZEL_CALL* set_zel_language)(EngineInstance* ins, int32_t language);
  int32_t(ZEL_CALL* do_ocr_separ)(EngineInstance* ins, void* global_block);
  int32_t(ZEL_CALL* do_zones)(EngineInstance* ins);
  int32_t(ZEL_CALL* zel_new_shapes)(EngineInstance* ins);
  int32_t(ZEL_CALL* zel_load_shapes)(EngineInstance* ins, const char* file);
  int32_t(ZEL_CALL* zel_save_shapes)(EngineInstance* ins, const char* file);
  int32_t(ZEL_CALL* zel_rotate_zones)(EngineInstance* ins, int32_t turn);
  int32_t(ZEL_CALL* zel6_prep_coords)();
  int32_t(ZEL_CALL* zel6_free_coords)();
  int32_t(ZEL_CALL* zel6_read_one)(int32_t item, UCOD* text);
  int32_t(ZEL_CALL* zel6_read_coordinates)(int32_t item, int16_t* box);
  int32_t(ZEL_CALL* zel7_free_coords)();
  // Handed to the outside format converter, never called by the program itself.
  int32_t(ZEL_CALL* zel7_read_one)(int32_t item, UCOD* text);
  int32_t(ZEL_CALL* zel7_read_coordinates)(int32_t item, int16_t* box);
  int32_t(ZEL_CALL* zel7_read_nbr_alternatives)(int32_t item);
  int32_t(ZEL_CALL* zel7_read_alternative)(int32_t item, int32_t k, UCOD* text, uint8_t* score);
};

// The table in force, and the one bound to zelcore.dll.
extern const ZelTable* g_zel;
const ZelTable& zel_linked_table();
// Puts a table in force; null puts the linked one back.
void zel_use_table(const ZelTable* table);

// The single engine instance of the process (zel6_init's answer, kept unchecked).
extern EngineInstance* g_engine;
