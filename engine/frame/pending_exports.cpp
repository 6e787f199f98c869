// Exports (and one internal service) whose work is built elsewhere later. Each answers a
// clean failure: a negative value or null, without touching anything. Whoever builds the
// real one deletes its block here.
#include "engine/frame/err.h"
#include "engine/frame/instance.h"
#include "engine/zelcore.h"

extern "C" {

// Waits for the Learn dialog.
intptr_t ZEL_DLGCALL LearnDlgProc(void*, uint32_t, uintptr_t, intptr_t) { return 0; }

// Waits for automatic zoning (page analysis).
int32_t ZEL_CALL do_zones(EngineInstance*) { return -1; }

// Waits for language switching.
int32_t ZEL_CALL set_external_func(EngineInstance*, int32_t, int32_t) { return -1; }

// Waits for the Asian recognizer binding.
int32_t ZEL_CALL zel_load_asianocr(const char*, const char*, const char*, const char*) { return -1; }

// Waits for the decision data loading.
DecisionContext* ZEL_CALL zel_load_decision(EngineInstance*, int32_t) { return nullptr; }

// Waits for the decision data loading.
DecisionContext* ZEL_CALL zel_load_decision_s(EngineInstance*, const char*) { return nullptr; }

// Waits for the classifier data loading.
ClassifierData* ZEL_CALL zel_load_ocr(EngineInstance*, const char*) { return nullptr; }

// Waits for language switching.
int32_t ZEL_CALL zel_reset_language(void) { return -1; }

// Waits for the decision data loading.
int32_t ZEL_CALL zel_unload_decision(EngineInstance*, DecisionContext*) { return -1; }

// Waits for the classifier data loading.
int32_t ZEL_CALL zel_unload_ocr(EngineInstance*, ClassifierData*) { return -1; }

// Waits for language switching.
int32_t ZEL_CALL set_zel_language(EngineInstance*, int32_t) { return -1; }

}  // extern "C"

// Waits for the data loading exports (the decision control block reader).
int32_t ZEL_CALL eng_read_decision_ctl(void*, int32_t, int32_t, int32_t) {
  err_report(kModFrame, kSevError, 374);
  return -1;
}
