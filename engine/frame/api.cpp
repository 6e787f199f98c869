// The exports of the engine's lifecycle: init, shutdown, version.
#include "engine/frame/api.h"

#include "engine/base/err.h"
#include "engine/base/host.h"
#include "engine/frame/instance.h"
#include "engine/base/shim.h"
#include "engine/zelcore.h"

namespace {
constexpr int32_t kErrInitFailed = 81;
constexpr int32_t kErrDataFolder = 82;
constexpr int32_t kApiSeverity = 0x80;
}  // namespace

extern "C" {

// Repeated calls share one instance: the first creates it, and later ones return the same pointer
// with its progress and learn callbacks replaced.
EngineInstance* ZEL_CALL zel7_init(ProgressCallback progress, const char* data_folder, StringCallback strings,
                                   ErrorCallback errors, void* owner_window) {
  g_eng.owner_window = api_owner_window(owner_window);
  // Clearing first means that a null errors argument leaves no handler from an earlier init in
  // place.
  err_set_handler(nullptr);
  g_eng.string_callback = strings;
  if (errors) err_set_handler(errors);
  // A folder that does not fit is refused whole: a shortened name would be another folder.
  if (eng_set_data_folder(data_folder) != 0) {
    err_report(kModApi, kApiSeverity, kErrDataFolder);
    // The owner window, string callback and error handler set above stay in force, and an instance
    // from an earlier init remains in g_eng.
    return nullptr;
  }
  if (!g_eng.instance) {
    g_eng.instance = eng_create(shim_host_table());
    if (!g_eng.instance) {
      err_report(kModApi, kApiSeverity, kErrInitFailed);
      return nullptr;
    }
  }
  EngineInstance* ins = g_eng.instance;
  ins->progress = progress;
  // The value is copied here, so a callback stored later reaches the instance only at the next
  // init.
  ins->learn = api_learn_callback();
  return ins;
}

EngineInstance* ZEL_CALL zel6_init(ProgressCallback progress, const char* data_folder, StringCallback strings,
                                   ErrorCallback errors, void* owner_window) {
  return zel7_init(progress, data_folder, strings, errors, owner_window);
}

// The argument is ignored; shutdown acts on g_eng.instance. Without an instance the remaining
// state is still reset and the result is 0.
int32_t ZEL_CALL zel7_upset(EngineInstance*) {
  // A bound Asian recognizer is released by the language reset below.
  int32_t r = 0;
  if (g_eng.instance) {
    // Must precede eng_destroy, while g_eng.instance still points to a live instance.
    zel_reset_language();
    r = eng_destroy(g_eng.instance);
  }
  shim_close_all();
  g_eng.current_language = kNoLanguage;
  g_eng.instance = nullptr;
  return r;
}

int32_t ZEL_CALL zel6_upset(EngineInstance* ins) { return zel7_upset(ins); }

int32_t ZEL_CALL get_zel_version(void) { return kZelVersion; }

int32_t ZEL_CALL ZelaEditDico(void) { return 0; }

}  // extern "C"

#if !defined(_WIN32)
void* api_owner_window(void* given) { return given; }
#endif

LearnCallback api_learn_callback() { return g_api_learn_callback; }
LearnCallback g_api_learn_callback = nullptr;
