// The table of services that the recognition drivers reach in other subsystems (zone
// reader, decision stage, page analysis, classifier data, glyph banks). Each slot starts at
// the real routine where one exists and otherwise at a stand-in that fails cleanly; tests
// point slots at doubles and put the defaults back with run_seams_reset(). The page records
// the run hands on are in engine/records/page_image.h.
#pragma once
#include "engine/base/ucod.h"
#include "engine/frame/instance.h"
#include "engine/records/page_image.h"
#include "engine/bits/layout_settings.h"

struct RunSeams {
  // Zone reader: reads every zone; 0 done, 1 stopped by the progress callback, -1.
  int32_t (*zr_read_zones)(LayoutContext* ctx, SourceImage* grey, PageImage* page, PageImage* speck_free,
                           const uint8_t* mask, RecordPool* zones, RecordPool* edges, RecordPool* cells,
                           RecordPool* lines, RecordPool* components, RecordPool** out_words,
                           RecordPool** out_chars, int32_t* out_first_zone);
  // Line breaks between a line and the next one of its zone (1 or more; -1 on failure).
  int32_t (*zr_line_breaks_to_next)(RecordPool* lines, int16_t line);
  // Asian recognizer driver and its character alternatives (run mode 1).
  int32_t (*eng_recognize_asian)(EngineInstance* ins);
  int32_t (*res_char_asian_alt_count)(EngineInstance* ins, int16_t n);
  int32_t (*res_char_asian_alternative)(EngineInstance* ins, int16_t n, int32_t k, UCOD* text, uint8_t* score);
  // Decision stage.
  int32_t (*dec_control)(DecisionContext* ctx, int32_t command, intptr_t argument, int32_t zero);
  // Page analysis.
  int32_t (*bin_make_page_bitmap)(int32_t mode, int32_t threshold, int32_t smoothing, int32_t enlarge,
                                  int32_t light, EngMemAllocFn alloc, EngMemFreeFn free, RowReader read_row,
                                  void* source, int32_t kind, int32_t rows, int32_t columns, uint8_t** out_image,
                                  int32_t* out_scale);
  int32_t (*bm_despeckle)(const uint8_t* image, int32_t rows, int32_t columns, int32_t bytes_per_row,
                          uint8_t* out);
  // Classifier data.
  int32_t (*cd_apply_char_filter)(ClassifierData* data, uint8_t* filter);
  int32_t (*cd_lock)(ClassifierData* data);
  int32_t (*cd_unlock)(ClassifierData* data);
  // Glyph banks.
  int32_t (*bank_open_page)(GlyphBankSet* set);
  int32_t (*bank_close_page)(GlyphBankSet* set);
  int32_t (*bank_set_current)(GlyphBankSet* set);
  int32_t (*bank_class_alt_count)(GlyphBankSet* set, int16_t class_id, int32_t* out);
  int32_t (*bank_class_alt)(GlyphBankSet* set, int16_t class_id, int32_t n, UCOD* text, uint8_t* score);
  int32_t (*bank_add_second_bank)(GlyphBankSet* set);
  int32_t (*bank_lock_banks)(GlyphBankSet* set);
  int32_t (*bank_unlock_banks)(GlyphBankSet* set);
  // 0 split (per code: part class and offsets), 1 the class stays whole, -1 failure.
  int32_t (*bank_split_class_chars)(GlyphBankSet* set, DecisionContext* ctx, const UCOD* text, int16_t class_id,
                                    int16_t* out_class, int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1);
};

// The table in use (process-wide, like the instance).
RunSeams& run_seams();
// The defaults: page analysis (binarisation, despeckle), classifier data (filter, lock,
// unlock), the glyph bank calls (class split included), the decision stage, the zone reader
// and the Asian driver are the real routines.
const RunSeams& run_seams_defaults();
void run_seams_reset();
