// The classifier data's ties to the rest of the engine: the base's cell services and file
// channels, and the glyph-plane operators that derive a reference glyph's plane.
#include "engine/classifier/classdata.h"
#include "engine/base/host.h"
#include "engine/classifier/glyph_planes.h"

const AllocatorTable* cd_engine_cells() { return eng_cell_table(); }

CdPlaneFn cd_engine_plane(int32_t cross) { return cross ? cls_plane_cross : cls_plane_core; }

ClassifierData* cd_load_channel(const char* name) {
  return cd_load(name, eng_file_open, eng_file_close, eng_file_read);
}
