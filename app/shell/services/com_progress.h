// The job state of an automation run and its progress to the client. A run of the engine
// object sets the job globals that the pipeline reads instead of the user's choices, and the
// pipeline's progress (the phase it enters, the step within it, repaints of the windowless
// progress dialog) becomes one percentage of the whole page, reported to the client's
// callback at most once a second, never falling, 100 only in the closing report. A non-zero
// answer of the client stops the run with the cancel code.
#pragma once
#include <cstdint>

#include "app/automation/folian_rules.h"
#include "glyphora.h"  // ICallBack_ForFNE (generated from app/idl)

// Job globals, written by a run and read by the pipeline.
extern int32_t g_job_rotation;           // PAGE_ROTATION
extern int32_t g_job_decomposition;      // PAGE_DECOMPOSITION
extern int32_t g_job_region;             // REGION_SELECTION
extern int32_t g_job_output_resolution;  // output image resolution
extern int32_t g_job_output_bitdepth;    // FOLIAN_BIT_DEPTH
extern int32_t g_job_text_direction;     // TEXT_DIRECTION
extern int32_t g_job_qfactor;
extern int32_t g_job_more_pages;         // the client has more pages for this document
extern int32_t g_job_page_index;         // pages run since the document's parameters were set
extern int32_t g_job_running;            // progress reports allowed
extern int32_t g_job_stopped;            // the client cancelled or a step failed: later steps are skipped
extern ICallBack_ForFNE* g_job_callback; // the client's callback for the current run

// The run's progress state and phase table (read by tests).
extern folian::Progress g_progress;
extern folian::PhaseTable g_progress_phases;

// The clock of the one-report-a-second rule (default GetTickCount); null restores it.
void com_set_clock(uint32_t (*now)());
// A new run: weights for its deskew and direction, the last value -1, the first report at once.
void com_progress_begin(bool auto_deskew, int32_t direction);
// The pipeline enters a phase (FOLIAN_PROGRESS_PHASE): it is reported at once. 0 or -1 (cancelled).
int32_t com_progress_phase(int32_t phase);
// The step within the phase, 0 to 100; reported in a job only. 0 or -1 (cancelled).
int32_t com_progress_step(int32_t percent);
// Sends the report when one is due: 0, or -1 when the client answered non-zero.
int32_t com_report_progress();
