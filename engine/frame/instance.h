// The lifecycle of the engine instance (engine/records/engine_instance.h) and of the
// process-wide state behind the exports (engine/base/globals.h): create, clone, destroy,
// and the instance's decision store.
#pragma once
#include "engine/base/engine_types.h"
#include "engine/base/globals.h"
#include "engine/records/engine_instance.h"

struct DecisionStore;
struct DecisionContext;
struct GlyphBankSet;
struct ClassifierData;

// Lifecycle. Errors are reported with module 0x1800.
EngineInstance* eng_create(const HostCallbackTable* host);
int32_t eng_destroy(EngineInstance* ins);
EngineInstance* eng_clone(EngineInstance* ins);
int32_t eng_free_clone(EngineInstance* clone);
int32_t eng_init_defaults(EngineInstance* ins);

// The decision store of the instance.
int32_t eng_decision_init(EngineInstance* ins);
int32_t eng_decision_free(EngineInstance* ins);
struct DecisionIo;
int32_t eng_fill_io_table(EngineInstance* ins, DecisionIo* io);

// Reads length bytes at offset of the decision control data (file channel 7); length, or -1.
int32_t ZEL_CALL eng_read_decision_ctl(void* buf, int32_t offset, int32_t length, int32_t flag);
