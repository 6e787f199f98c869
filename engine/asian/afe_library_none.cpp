// Outside Windows there is no Asian recognizer library: opening always fails.
#include "engine/asian/afe_binding.h"

namespace {

void* open_none() { return nullptr; }
AfeProc symbol_none(void*, const char*) { return nullptr; }
void close_none(void*) {}

const AfeLibraryOps kNone = {open_none, symbol_none, close_none};

}  // namespace

const AfeLibraryOps* afe_platform_library_ops() { return &kNone; }
