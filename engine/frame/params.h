// The parameter interface: set_param, the character filter, the built-in row reader of
// host buffers, and zel_rotate_zones.
//
// Calling convention (the exports and every host callback are cdecl): set_param takes the
// instance, then a list of (id, arguments...) ended by id 0. Every argument is one slot:
// numbers are passed as int (32 bits; a 16-bit argument uses the low 16 bits), addresses
// as pointers (32 bits in the shipped build). Each id reads exactly the slots listed in
// params.cpp; ids 37 and 40 read one more slot only for mode 1 and spacing type 0, id 41
// reads one slot that it ignores, id 42 reads the switch and the value, id 104 none.
#pragma once
#include <cstdarg>

#include "engine/frame/seams.h"

// Error codes of the parameter interface (module 0x1800).
enum ParamError : int32_t {
  kParBadValue = 1024,
  kParUnknownId = 1025,
  kParZoneRead = 1026,
  kParFirstEdge = 1027,
  kParNextEdge = 1028,
  kParAddZone = 1029,
  kParZoneOrder = 1030,
  kParAddEdge = 1031,
  kParDeleteZone = 1032,
  kParDeleteAll = 1033,
  kParZoneCount = 1034,
  kParLayoutValue = 1035,
  kParOrientationOut = 1036,
  kParResultLocation = 1039,
  kParNoDecision = 1040,
  kParNoHandle = 1041,
  kParSpacing = 1052,
  kParDecisionValue = 1059,
  kParFilterList = 1060,
  kParRunMode = 1062,
  kParScores = 1063,
};

// The list form behind set_param: 0, -1 at the first failure, -2 for a null handle or
// callback of ids 10, 53, 54.
int32_t eng_set_param_list(EngineInstance* ins, va_list ap);

// filter := exactly the codes of the zero-terminated list (8364 sets flag 12); a null list
// gives the default (33-126 and 192-255).
void eng_set_char_filter(uint8_t* filter, const UCOD* list);

// Reads the next row of a SourceImage (restart 0 starts over): 0, or -1 after the last row.
int32_t ZEL_CALL sp_memory_row_reader(void* record, int32_t restart, void* row);

extern "C" {
int32_t ZEL_CALL set_param(EngineInstance* ins, ...);
int32_t ZEL_CALL zel_rotate_zones(EngineInstance* ins, int32_t turn);
}
