// The banks' default services: the engine frame's cell allocator, parameter override
// list and shape-file channel, with the platform's replace and remove for safe saves.
#include "engine/base/host.h"
#include "engine/banks/bank_host.h"

namespace {

const BankFileChannel kEngineFiles = {eng_shape_file_open,   eng_shape_file_read,  eng_shape_file_write,
                                      eng_shape_file_tell,   eng_shape_file_rewind, eng_shape_file_close,
                                      bank_platform_replace, bank_platform_remove};

}  // namespace

const AllocatorTable* bank_engine_cells() { return eng_cell_table(); }

int32_t bank_engine_param_overrides(int32_t bank, uint16_t* list) { return eng_bank_default_params(bank, list); }

const BankFileChannel* bank_engine_files() { return &kEngineFiles; }
