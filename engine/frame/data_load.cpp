// The data loading exports. A handle that is unloaded is forgotten wherever the engine
// keeps it (the instance's installed handle and the process-wide current one), so no
// later run, language switch or reset can use or free it again.
#include "engine/frame/data_load.h"

#include "engine/classifier/classdata.h"
#include "engine/base/err.h"
#include "engine/base/host.h"
#include "engine/base/shim.h"
#include "engine/decision/decision_store.h"
#include "engine/zelcore.h"

namespace {

constexpr int32_t kCtlChannel = 7;

int32_t report(int32_t code) { return err_report(kModFrame, kSevError, code); }

// Names from the host are joined to the data folder: refuse any that would leave it
// before anything is opened.
bool name_ok(const char* name) {
  if (shim_plain_file_name(name)) return true;
  report(kErrDataName);
  return false;
}

}  // namespace

DecisionContext* eng_load_decision_lang(EngineInstance* ins, int32_t language) {
  DecisionIo io;
  eng_fill_io_table(ins, &io);
  return dec_load(&io, language);
}

DecisionContext* eng_load_decision_block(EngineInstance* ins, const char* lexicon_file) {
  DecisionIo io;
  eng_fill_io_table(ins, &io);
  return dec_load_named(&io, lexicon_file);
}

int32_t eng_unload_decision_data(DecisionContext* ctx) {
  dec_close(ctx);
  return 0;
}

int32_t ZEL_CALL eng_read_decision_ctl(void* buf, int32_t offset, int32_t length, int32_t flag) {
  if (!buf) {
    report(kErrCtlNullBuffer);
    return -1;
  }
  if (flag != 0) {
    report(kErrCtlFlag);
    return -1;
  }
  const int32_t h = eng_file_open(kCtlChannel, 0, "decision.ctl");
  if (!h) {
    report(kErrCtlOpen);
    return -1;
  }
  if (eng_file_seek(h, offset, 0) != 0) {
    report(kErrCtlSeek);
    eng_file_close(h);
    return -1;
  }
  if (eng_file_read(h, buf, length) != length) {
    report(kErrCtlRead);
    eng_file_close(h);
    return -1;
  }
  eng_file_close(h);
  return length;
}

extern "C" {

ClassifierData* ZEL_CALL zel_load_ocr(EngineInstance* ins, const char* script) {
  if (!ins || !name_ok(script)) return nullptr;
  return cd_load(script, ins->file_open, ins->file_close, ins->file_read);
}

int32_t ZEL_CALL zel_unload_ocr(EngineInstance* ins, ClassifierData* data) {
  if (!ins) return -1;
  if (ins->classifier_data == data) ins->classifier_data = nullptr;
  if (g_eng.current_ocr == data) g_eng.current_ocr = nullptr;
  return cd_free(data);
}

DecisionContext* ZEL_CALL zel_load_decision(EngineInstance* ins, int32_t language) {
  if (!ins) return nullptr;
  DecisionContext* ctx = eng_load_decision_lang(ins, language);
  if (!ctx) report(kErrDecisionLoad);
  return ctx;
}

DecisionContext* ZEL_CALL zel_load_decision_s(EngineInstance* ins, const char* lexicon_file) {
  if (!ins || !name_ok(lexicon_file)) return nullptr;
  DecisionContext* ctx = eng_load_decision_block(ins, lexicon_file);
  if (!ctx) report(kErrDecisionLoad);
  return ctx;
}

int32_t ZEL_CALL zel_unload_decision(EngineInstance* ins, DecisionContext* ctx) {
  if (!ins) return -1;
  if (ins->decision_data == ctx) ins->decision_data = nullptr;
  if (g_eng.current_decision == ctx) g_eng.current_decision = nullptr;
  return eng_unload_decision_data(ctx);
}

}  // extern "C"
