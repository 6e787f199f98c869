// The recognition drivers: do_ocr and do_ocr_separ around the alphabetic driver
// eng_recognize, the decision-stage commands of a run, and zel_get_image.
#pragma once
#include "engine/frame/seams.h"

// Error codes of a run (module 0x1800).
enum RunError : int32_t {
  kRunNoInstance = 0,
  kRunNoSource = 1,
  kRunNoClassifier = 2,
  kRunNoDecision = 3,
  kRunNoResultLocation = 4,
  kRunFilter = 5,
  kRunBanksOpen = 6,
  kRunLists = 7,
  kRunDecisionBracket = 8,
  kRunStream = 9,
  kRunOutputCell = 10,
  kRunDecision = 11,
  kRunBanksClose = 12,
  kRunImage = 13,
  kRunCallerBlock = 14,  // the caller's block cannot be resized or locked
  kRunGetImage = 1064,
};

// The caller's movable memory block: resize keeps the contents (0 or -1).
struct CallerBlockOps {
  uint32_t (*size)(void* h);
  int32_t (*resize)(void* h, uint32_t bytes);
  void* (*lock)(void* h);
  void (*unlock)(void* h);
};

// A portable stand-in for the caller's block: the handle is a HeapBlock*. A fixed block
// refuses to be resized; a locked one refuses too, like a locked movable global block.
struct HeapBlock {
  uint8_t* data;
  uint32_t size;
  int32_t locks;
  bool fixed;
};
extern const CallerBlockOps kHeapBlockOps;
void heap_block_free(HeapBlock* b);

// The caller's global memory block (Windows builds).
extern const CallerBlockOps kGlobalBlockOps;

// do_ocr (separ false) and do_ocr_separ (separ true) on a caller block: 0 (or the driver's
// result) when a stream was copied, -2 when the run made none (failure or stop), -1 for a
// null instance or a block that cannot take the stream.
int32_t eng_do_ocr(EngineInstance* ins, const CallerBlockOps* ops, void* block, bool separ);

int32_t eng_recognize(EngineInstance* ins);
// The layout values every run takes from the instance (run mode, zone layout option, size
// limit, largest line height, fixed level and level step); the caller adds its own.
LayoutInstanceValues eng_layout_values(const EngineInstance* ins);
// The page preparation shared by recognition and automatic zoning: the source record of a
// buffer page (set_param 5; zero for the other sources); the prepared 1-bit page binarised
// from the host's source (0, or -1 with nothing kept; the enlarged page must fit 16-bit
// coordinates); its speck-free copy, made once per page (0 or -1).
void eng_fill_source(const EngineInstance* ins, SourceImage* s);
int32_t eng_make_page_bitmap(EngineInstance* ins, SourceImage* source);
int32_t eng_make_speck_free(EngineInstance* ins, const PageImage* page);
// The host's buffer page as a run reads it: the source record is filled, and the instance's
// source points at it while this object lives (a run's own record, given back at its end).
struct RunSource {
  explicit RunSource(EngineInstance* run);
  ~RunSource();
  RunSource(const RunSource&) = delete;
  RunSource& operator=(const RunSource&) = delete;
  EngineInstance* ins;
  void* host_source;
  SourceImage record;
};
// The page of a run: binarised from the source when not made yet, its speck-free copy made
// once, both described in prepared-image pixels. 0, or -1.
int32_t eng_run_page(EngineInstance* ins, SourceImage* source, PageImage* page, PageImage* speck_free);
// Changes the instance's scale and moves the zone list to it, so that zones given in page
// pixels before a page is enlarged (or after an enlarged page is replaced) stay on the page.
int32_t eng_set_scale(EngineInstance* ins, int32_t scale);
int32_t eng_decision_begin(EngineInstance* ins);
int32_t eng_decision_end(EngineInstance* ins);
int32_t eng_decision_run(EngineInstance* ins, MemCell* first_stream, MemCell* output);

extern "C" {
int32_t ZEL_CALL zel_get_image(EngineInstance* ins, uint8_t** image, int32_t* width, int32_t* height,
                               int32_t* bytes_per_row);
}
