// Exports (and one internal service) whose work is built elsewhere later. Each answers a
// clean failure: a negative value or null, without touching anything. Whoever builds the
// real one deletes its block here.
#include "engine/base/err.h"
#include "engine/frame/instance.h"
#include "engine/zelcore.h"

extern "C" {

// The Learn dialog is a window: elsewhere than Windows its procedure has nothing to do.
#if !defined(_WIN32)
intptr_t ZEL_DLGCALL LearnDlgProc(void*, uint32_t, uintptr_t, intptr_t) { return 0; }
#endif

}  // extern "C"
