// The classifier data's ties to the engine frame: its cell services and file channels.
#include "engine/classifier/classdata.h"
#include "engine/frame/host.h"

const AllocatorTable* cd_engine_cells() { return eng_cell_table(); }

ClassifierData* cd_load_channel(const char* name) {
  return cd_load(name, eng_file_open, eng_file_close, eng_file_read);
}
