// Job globals and the progress reports of an automation run: the arithmetic is folian_rules
// (percentage, never falling, throttle); this file keeps the state, reads the clock and calls
// the client's ReportProgressPercentage with a reference held for the call.
#include "app/shell/services/com_progress.h"

#include <windows.h>

#include "app/shell/services/shell_globals.h"

int32_t g_job_rotation = 1, g_job_decomposition = 0, g_job_region = 0, g_job_output_resolution = 300,
        g_job_output_bitdepth = 0, g_job_text_direction = 0, g_job_qfactor = 0, g_job_more_pages = 0,
        g_job_page_index = 0, g_job_running = 0, g_job_stopped = 0;
ICallBack_ForFNE* g_job_callback = nullptr;
folian::Progress g_progress;
folian::PhaseTable g_progress_phases;

namespace {
uint32_t system_ticks() { return GetTickCount(); }
uint32_t (*g_clock)() = system_ticks;
}  // namespace

void com_set_clock(uint32_t (*now)()) { g_clock = now ? now : system_ticks; }

void com_progress_begin(bool auto_deskew, int32_t direction) {
  g_progress_phases = folian::phase_weights(auto_deskew, direction);
  g_progress = folian::Progress();
}

int32_t com_progress_phase(int32_t phase) {
  g_progress.phase = phase;
  g_progress.last_tick = 0;
  return com_progress_step(0);
}

int32_t com_progress_step(int32_t percent) {
  g_progress.step = percent;
  return g_batch_mode ? com_report_progress() : 0;
}

int32_t com_report_progress() {
  if (!g_job_running) return 0;
  const int32_t percent = folian::report_due(&g_progress, g_progress_phases, g_clock());
  ICallBack_ForFNE* callback = g_job_callback;
  if (percent < 0 || !callback) return 0;
  callback->AddRef();
  ERROR_FOLIAN answer = Error_FOLIAN_None;
  callback->ReportProgressPercentage(FOLIAN_PROGRESS_PHASE(g_progress.phase), percent,
                                     g_progress.final ? FOLIAN_BOOLEAN_YES : FOLIAN_BOOLEAN_NO, &answer);
  callback->Release();
  if (answer == Error_FOLIAN_None) return 0;
  g_job_stopped = 1;
  if (g_last_error == 0) g_last_error = folian::kCancelled;
  return -1;
}
