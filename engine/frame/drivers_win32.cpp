// The caller's global memory block, and the exports that take one.
#include <windows.h>

#include "engine/frame/drivers.h"

namespace {
uint32_t global_size(void* h) { return static_cast<uint32_t>(GlobalSize(static_cast<HGLOBAL>(h))); }
// A movable, unlocked block keeps its handle when it is resized; anything else is refused
// rather than handed back under a new handle the caller would not know.
int32_t global_resize(void* h, uint32_t bytes) {
  if (!h) return -1;
  if ((GlobalFlags(static_cast<HGLOBAL>(h)) & GMEM_LOCKCOUNT) != 0) return -1;
  HGLOBAL n = GlobalReAlloc(static_cast<HGLOBAL>(h), bytes ? bytes : 1, GMEM_MOVEABLE);
  return n == static_cast<HGLOBAL>(h) ? 0 : -1;
}
void* global_lock(void* h) { return h ? GlobalLock(static_cast<HGLOBAL>(h)) : nullptr; }
void global_unlock(void* h) { GlobalUnlock(static_cast<HGLOBAL>(h)); }
}  // namespace

const CallerBlockOps kGlobalBlockOps = {global_size, global_resize, global_lock, global_unlock};

extern "C" {
int32_t ZEL_CALL do_ocr(EngineInstance* ins, HGLOBAL block) { return eng_do_ocr(ins, &kGlobalBlockOps, block, false); }
int32_t ZEL_CALL do_ocr_separ(EngineInstance* ins, HGLOBAL block) {
  return eng_do_ocr(ins, &kGlobalBlockOps, block, true);
}
}
